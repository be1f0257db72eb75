#include "panel/dialogs/trade_logic.h"

#include <gtest/gtest.h>

#include <string>

using namespace meridan::panel;

namespace {

struct FigureCase {
    const char* label;
    const char* lots;
    const char* average;
    const char* price;
    const char* distance;
    const char* target;
    const char* volume;  // nullptr: not compared
    bool enabled;
};

void PrintTo(const FigureCase& c, std::ostream* os) {
    *os << c.label;
}

// Each case is run on the buy side (ask, buy lots and average) and mirrored on the sell side (bid, sell lots
// and average): a sell average below the bid by the same amount gives the same volume.
class TradeFigureCase : public testing::TestWithParam<FigureCase> {};

TEST_P(TradeFigureCase, BuySide) {
    const auto& c = GetParam();
    SessionRecord session;
    session.setSlot(slot::kBuyLots, c.lots);
    session.setSlot(slot::kBuyAverage, c.average);
    const TradeFigures figures = computeTradeFigures(session, c.price, c.price, c.distance, "10");
    EXPECT_EQ(figures.buy.target, c.target);
    if (c.volume != nullptr) {
        EXPECT_EQ(figures.buy.volume, c.volume);
    }
    EXPECT_EQ(figures.buy.orderEnabled, c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, TradeFigureCase,
    testing::Values(
        // Buying 4 lots at 1.3000 moves an average of 1.3050 on 1 lot to the target 1.3010.
        FigureCase{"averaging_down", "1", "1.3050", "1.30000", "10", "1.30100", "4.000000", true},
        FigureCase{"wider_distance", "2", "1.3100", "1.30000", "50", "1.30500", "2.000000", true},
        FigureCase{"winning_side_gives_negative_volume", "2", "1.2900", "1.30000", "10", "1.30100",
                   "-22.000000", false},
        // Floating-point noise around an average at the target must neither show "-0.000000" nor decide.
        FigureCase{"average_at_the_target", "1", "1.3010", "1.30000", "10", "1.30100", "0.000000", false},
        FigureCase{"no_lots_on_this_side", "-", "-", "1.30000", "10", "1.30100", "0.000000", false},
        FigureCase{"distance_zero_has_no_volume", "1", "1.3050", "1.30000", "0", "1.30000", "", false},
        FigureCase{"distance_not_typed", "1", "1.3050", "1.30000", "", "1.30000", "", false},
        FigureCase{"price_unknown", "1", "1.3050", "", "10", "", "", false},
        FigureCase{"volume_too_big_for_an_order", "1000000000", "1.3050", "1.30000", "10", "1.30100", nullptr,
                   false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TradeFigures, SellSideAimsBelowTheBid) {
    SessionRecord session;
    session.setSlot(slot::kSellLots, "1");
    session.setSlot(slot::kSellAverage, "1.2950");
    // Selling 4 lots at 1.3000 moves an average of 1.2950 on 1 lot to the target 1.2990.
    const TradeFigures figures = computeTradeFigures(session, "1.30020", "1.30000", "10", "10");
    EXPECT_EQ(figures.sell.target, "1.29900");
    EXPECT_EQ(figures.sell.volume, "4.000000");
    EXPECT_TRUE(figures.sell.orderEnabled);
    // A sell average above the target cannot be reached by selling lower.
    session.setSlot(slot::kSellAverage, "1.3050");
    const TradeFigures winning = computeTradeFigures(session, "1.30020", "1.30000", "10", "10");
    EXPECT_EQ(winning.sell.volume, "-6.000000");
    EXPECT_FALSE(winning.sell.orderEnabled);
    // The buy side has no lots here.
    EXPECT_FALSE(figures.buy.orderEnabled);
}

// A pip follows the quote: the same averaging question asked of a five-decimal pair and of yen pairs quoted
// with three and with two decimals gives the same volume, the targets a pip away in the quote's own format.
struct QuoteCase {
    const char* label;
    const char* ask;
    const char* bid;
    const char* buyAverage;
    const char* sellAverage;
    const char* buyTarget;
    const char* sellTarget;
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.label;
}

class PipFromQuote : public testing::TestWithParam<QuoteCase> {};

TEST_P(PipFromQuote, TargetsAndVolumesOnBothSides) {
    const auto& c = GetParam();
    SessionRecord session;
    session.setSlot(slot::kBuyLots, "1");
    session.setSlot(slot::kBuyAverage, c.buyAverage);
    session.setSlot(slot::kSellLots, "1");
    session.setSlot(slot::kSellAverage, c.sellAverage);
    const TradeFigures figures = computeTradeFigures(session, c.ask, c.bid, "10", "10");
    EXPECT_EQ(figures.buy.target, c.buyTarget);
    EXPECT_EQ(figures.sell.target, c.sellTarget);
    // Averages 50 pips against the position, 10 pips to go: 4 lots on each side.
    EXPECT_EQ(figures.buy.volume, "4.000000");
    EXPECT_EQ(figures.sell.volume, "4.000000");
    EXPECT_TRUE(figures.buy.orderEnabled);
    EXPECT_TRUE(figures.sell.orderEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Quotes, PipFromQuote,
    testing::Values(
        QuoteCase{"five_decimals", "1.30000", "1.29980", "1.3050", "1.2948", "1.30100", "1.29880"},
        QuoteCase{"four_decimals", "1.3000", "1.2998", "1.3050", "1.2948", "1.3010", "1.2988"},
        QuoteCase{"yen_three_decimals", "150.000", "149.980", "150.50", "149.48", "150.100", "149.880"},
        QuoteCase{"yen_two_decimals", "150.00", "149.98", "150.50", "149.48", "150.10", "149.88"},
        // A quote that dropped its trailing zero keeps the pip and the format of the other side.
        QuoteCase{"trailing_zero_dropped", "150.1", "150.080", "150.60", "149.58", "150.200", "149.980"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PipFromQuote, DecimalsAndPipSizes) {
    struct Case {
        const char* price;
        int decimals;
        double pip;
    };
    for (const auto& c : {Case{"1.30005", 5, 0.0001}, Case{"1.3000", 4, 0.0001}, Case{"150.123", 3, 0.01},
                          Case{"150.12", 2, 0.01}, Case{"35000.5", 1, 1.0}, Case{"35000", 0, 1.0},
                          Case{"0.000123", 6, 1e-6}, Case{"", 0, 1.0}, Case{"1.23 ", 2, 0.01}}) {
        EXPECT_EQ(quoteDecimals(c.price), c.decimals) << c.price;
        EXPECT_EQ(pipSize(quoteDecimals(c.price)), c.pip) << c.price;
    }
}

struct ProfitCase {
    const char* text;
    Rgb expected;
};

TEST(TradeLabels, ProfitColourFollowsTheSignOfTheWholePart) {
    constexpr Rgb kGreen{0, 255, 0};
    constexpr Rgb kRed{255, 0, 0};
    constexpr Rgb kBlack{0, 0, 0};
    for (const auto& c : {ProfitCase{"12.50", kGreen}, ProfitCase{"1", kGreen}, ProfitCase{"0.99", kBlack},
                          ProfitCase{"-0.50", kBlack}, ProfitCase{"-1.20", kRed}, ProfitCase{"", kBlack},
                          ProfitCase{"-", kBlack}}) {
        EXPECT_EQ(sessionProfitColour(c.text), c.expected) << c.text;
    }
}

TEST(TradeOrder, CarriesTheSessionNumberAndNoStops) {
    SessionRecord session;
    session.setSlot(slot::kSession, "7");
    EXPECT_EQ(tradeOrderCommand(Side::Buy, session, "4.000000"), "BUY 7 = [4.000000 0 0 ]");
    EXPECT_EQ(tradeOrderCommand(Side::Sell, session, "123.4567891"), "SELL 7 = [123.45678 0 0 ]");
}

OrderRecord record(std::initializer_list<const char*> fields) {
    OrderRecord r;
    for (const char* f : fields)
        r.emplace_back(f);
    return r;
}

struct RowCase {
    const char* label;
    OrderRecord record;
    std::vector<std::string> texts;
    bool closed;
    bool hedge;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.label;
}

class OrderRowCase : public testing::TestWithParam<RowCase> {};

TEST_P(OrderRowCase, ShowsEachFieldInItsColumn) {
    const auto& c = GetParam();
    const OrderRow row = presentOrder(c.record, [](std::int64_t s) { return "t" + std::to_string(s); });
    EXPECT_EQ(row.texts, c.texts);
    EXPECT_EQ(row.closed, c.closed);
    EXPECT_EQ(row.hedge, c.hedge);
}

INSTANTIATE_TEST_SUITE_P(
    Records, OrderRowCase,
    testing::Values(
        RowCase{"open_normal_buy",
                record({"7", "0", "71", "1001", "1700000000", "0", "0.10", "EURUSD", "1.30000", "0", "0",
                        "1.30100", "-0.70", "0.00", "10.00"}),
                {"7", "open", "normal", "1001", "t1700000000", "buy", "0.10", "EURUSD", "1.30000", "0", "0",
                 "1.30100", "-0.70", "0.00", "10.00"},
                false,
                false},
        RowCase{"closed_hedge_sell",
                record({"7", "1", "111", "1002", "1700000060", "1", "0.20"}),
                {"7", "closed", "hedge", "1002", "t1700000060", "sell", "0.20"},
                true,
                true},
        RowCase{
            "other_magic_is_protected", record({"7", "2", "5"}), {"7", "open", "protected"}, false, false},
        // Session numbers and magic numbers beyond 32 bits still compare.
        RowCase{"large_numbers",
                record({"5000000000", "0", "5000000104"}),
                {"5000000000", "open", "hedge"},
                false,
                true},
        RowCase{"time_not_a_number_is_shown_as_sent",
                record({"7", "0", "71", "1", "soon", ""}),
                {"7", "open", "normal", "1", "soon", "buy"},
                false,
                false},
        RowCase{"empty_record", record({}), {}, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
