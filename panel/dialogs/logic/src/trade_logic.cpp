#include "panel/dialogs/trade_logic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "designer/text_util.h"
#include "panel/dialogs/order_logic.h"

namespace meridan::panel {

namespace {

constexpr std::array<OrderColumn, kOrderColumnCount> kOrderColumns{{
    {"Session Number", 50, 1},
    {"Mode", 50, 5},
    {"Type", 50, 5},
    {"Order", 70, 1},
    {"Time", 150, 7},
    {"Type", 70, 5},
    {"Size", 70, 5},
    {"Symbol", 70, 1},
    {"Price", 70, 1},
    {"S/L", 70, 1},
    {"T/P", 70, 6},
    {"Price", 70, 6},
    {"Commission", 70, 6},
    {"Swap", 50, 1},
    {"Profit", 50, 1},
}};

constexpr std::array<std::string_view, 11> kPipDistances{"10", "20", "30", "40",  "50", "60",
                                                         "70", "80", "90", "100", "150"};

// The magic number of a session's own orders is the session number plus 64, of its hedge orders plus 104.
constexpr std::int64_t kNormalMagic = 64;
constexpr std::int64_t kHedgeMagic = 104;

// Volumes from 10^9 lots up would lose their whole part when cut to the 9 characters of an order.
constexpr double kVolumeLimit = 1e9;

bool isWholeNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view orderField(std::string_view text) {
    return text.substr(0, std::min(text.size(), kOrderFieldMaxLength));
}

// Quotes carry at most a handful of decimals; a longer run is not a price the pip can be read from.
constexpr int kMaxQuoteDecimals = 10;

// The price of one side as the terminal quotes it.
struct Quote {
    std::string_view text;
    int decimals;
};

// One side: price and lots from the terminal, d the signed distance in price units.
SideFigures sideFigures(Quote quote, std::string_view lotsText, std::string_view averageText, int distance,
                        double sign) {
    SideFigures side;
    const double price = designer::readDouble(quote.text);
    if (!(price > 0.0))
        return side;  // no price yet: nothing to aim at
    const double d = sign * distance * pipSize(quote.decimals);
    side.target = designer::formatFixed(price + d, quote.decimals);
    if (distance == 0)
        return side;  // the volume divides by the distance
    const double lots = designer::readDouble(lotsText);
    const double average = designer::readDouble(averageText);
    double volume = lots * (average - price - d) / d;
    if (!std::isfinite(volume))
        return side;
    volume = std::round(volume * 1e6) / 1e6;
    if (volume == 0.0)
        volume = 0.0;  // no "-0.000000"
    side.volume = designer::formatFixed(volume, 6);
    side.orderEnabled = volume > 0.0 && volume < kVolumeLimit;
    return side;
}

}  // namespace

std::span<const OrderColumn> orderColumns() {
    return kOrderColumns;
}

OrderRow presentOrder(const OrderRecord& record, const OrderTimeFormatter& formatTime) {
    OrderRow row;
    row.texts.reserve(record.size());
    const std::int64_t session = record.empty() ? 0 : designer::readInt64(record[0]);
    for (std::size_t k = 0; k < record.size() && k < kOrderColumnCount; ++k) {
        const std::string& field = record[k];
        switch (k) {
            case 1:
                row.closed = field == "1";
                row.texts.emplace_back(row.closed ? "closed" : "open");
                break;
            case 2: {
                const std::int64_t magic = designer::readInt64(field);
                if (magic == session + kNormalMagic) {
                    row.texts.emplace_back("normal");
                } else if (magic == session + kHedgeMagic) {
                    row.hedge = true;
                    row.texts.emplace_back("hedge");
                } else {
                    row.texts.emplace_back("protected");
                }
                break;
            }
            case 4:
                // A time that is not a number is shown as it came rather than as 1970.
                row.texts.push_back(isWholeNumber(field) ? formatTime(designer::readInt64(field)) : field);
                break;
            case 5:
                row.texts.emplace_back(field == "1" ? "sell" : "buy");
                break;
            default:
                row.texts.push_back(field);
                break;
        }
    }
    return row;
}

std::span<const std::string_view> pipDistances() {
    return kPipDistances;
}

int quoteDecimals(std::string_view price) {
    const std::size_t point = price.find('.');
    if (point == std::string_view::npos)
        return 0;
    int decimals = 0;
    for (std::size_t i = point + 1; i < price.size() && price[i] >= '0' && price[i] <= '9'; ++i)
        ++decimals;
    return std::min(decimals, kMaxQuoteDecimals);
}

double pipSize(int decimals) {
    // Literal powers of ten, so that four- and five-decimal quotes use exactly 0.0001.
    constexpr std::array<double, kMaxQuoteDecimals / 2 + 1> kPips{1.0, 0.01, 0.0001, 1e-6, 1e-8, 1e-10};
    return kPips[static_cast<std::size_t>(std::clamp(decimals, 0, kMaxQuoteDecimals) / 2)];
}

TradeFigures computeTradeFigures(const SessionRecord& session, std::string_view ask, std::string_view bid,
                                 std::string_view buyDistance, std::string_view sellDistance) {
    const int decimals = std::max(quoteDecimals(ask), quoteDecimals(bid));
    return {sideFigures({ask, decimals}, session.slot(slot::kBuyLots), session.slot(slot::kBuyAverage),
                        designer::readInt(buyDistance), 1.0),
            sideFigures({bid, decimals}, session.slot(slot::kSellLots), session.slot(slot::kSellAverage),
                        designer::readInt(sellDistance), -1.0)};
}

Rgb sessionProfitColour(std::string_view text) {
    const int whole = designer::readInt(text);
    if (whole > 0)
        return colour::kGreen;
    if (whole < 0)
        return dialogcolour::kRed;
    return dialogcolour::kBlack;
}

std::string tradeOrderCommand(Side side, const SessionRecord& session, std::string_view volume) {
    return orderCommand(side, session.slot(slot::kSession), orderField(volume), "0", "0");
}

}  // namespace meridan::panel
