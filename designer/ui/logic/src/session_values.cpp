/*
 * Implements the window-free half of the session values dialog. SessionValuesCycle records only
 * the first flags answer and the first values answer that names its session, and its 64-bit mask
 * is what the dialog's check boxes read and change. sessionValueText turns a slot's code into its
 * vocabulary name. overridePayload and setFlagProblem build the "SETFLAG" text and check it before
 * sending. The remaining functions describe the one-row live list: its fixed columns, the colours
 * of a changed cell and which hedge columns turn white.
 */
#include "designer/ui/session_values.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "designer/text_util.h"
#include "designer/ui/value_controls.h"
#include "designer/vocabulary.h"
#include "panel/panel_command.h"

namespace meridan::designer::ui {

namespace {

namespace slot = panel::slot;

// The order of this table fixes the column positions that LiveColumnIndex names, so both must
// change together; "HH" has no slot (-1).
constexpr std::array<LiveColumn, 16> kLiveColumns = {{
    {"SesNbr", 15, slot::kSession},
    {"Start Rule", 20, slot::kStartRule},
    {"Operation", 55, slot::kOperation},
    {"B NbrLot", 50, slot::kBuyLots},
    {"S NbrLot", 50, slot::kSellLots},
    {"B NbrTrade", 30, slot::kBuyTrades},
    {"S NbrTrade", 30, slot::kSellTrades},
    {"B Profit", 70, slot::kBuyProfit},
    {"S Profit", 70, slot::kSellProfit},
    {"B HProfit", 55, slot::kBuyHedgeProfit},
    {"S HProfit", 55, slot::kSellHedgeProfit},
    {"Profit", 70, slot::kProfit},
    {"Total Profit", 95, slot::kTotalProfit},
    {"HH", 20, -1},
    {"Exit Buy", 20, slot::kExitBuyFlag},
    {"Exit Sell", 20, slot::kExitSellFlag},
}};

// Positions in kLiveColumns: 3 is "B NbrLot" and the values count up from there to 12, "Total
// Profit".
enum LiveColumnIndex {
    kBuyLotsColumn = 3,
    kSellLotsColumn,
    kBuyTradesColumn,
    kSellTradesColumn,
    kBuyProfitColumn,
    kSellProfitColumn,
    kBuyHedgeColumn,
    kSellHedgeColumn,
    kProfitColumn,
    kTotalProfitColumn,
};

constexpr panel::Rgb kFigures{240, 255, 255};
constexpr panel::Rgb kBuyHedge{153, 217, 234};
constexpr panel::Rgb kSellHedge{255, 128, 128};
constexpr panel::Rgb kGain{0, 64, 0};
constexpr panel::Rgb kLoss{128, 0, 0};

// Callers keep property within 0..63, because shifting a 64-bit value by 64 or more is undefined.
std::uint64_t bit(int property) {
    return std::uint64_t{1} << property;
}

bool isSessionProperty(int property) {
    return property >= kFirstSessionProperty && property <= kLastSessionProperty;
}

// Skips leading spaces only and ignores anything after the digits: " 1x" gives 1, while "" or "x"
// give nothing.
std::optional<int> wholeNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data())
        return std::nullopt;
    return value;
}

}  // namespace

// The high word fills bits 32..63; for example high 1 and low 0 set only bit 32, so property 32
// follows the engine.
bool SessionValuesCycle::takeFlags(std::uint32_t low, std::uint32_t high) {
    if (flagsReceived_)
        return false;
    flagsReceived_ = true;
    mask_ = (std::uint64_t{high} << 32) | low;
    return true;
}

// A "SESSION" text that wrote only other sessions is refused, so the values still count as
// missing.
bool SessionValuesCycle::takeValues(std::span<const std::string> sessions) {
    if (valuesReceived_ || std::find(sessions.begin(), sessions.end(), session_) == sessions.end())
        return false;
    valuesReceived_ = true;
    return true;
}

// A clear bit means overridden, so before any flags arrive (mask 0) every property 0..63 reads as
// overridden; numbers outside 0..63 never do.
bool SessionValuesCycle::overrides(int property) const {
    return property >= 0 && property < 64 && (mask_ & bit(property)) == 0;
}

void SessionValuesCycle::setOverrides(int property, bool overrides) {
    if (property < 0 || property >= 64)
        return;
    if (overrides) {
        mask_ &= ~bit(property);
    } else {
        mask_ |= bit(property);
    }
}

// A code whose name is "-1" counts as no start rule, just like an unknown code.
std::optional<std::string> sessionStartRule(const panel::SessionRecord& record) {
    const auto name = nameOfCode(Vocabulary::RuleLetter, readInt(record.slot(slot::kStartRule)));
    if (!name || *name == "-1")
        return std::nullopt;
    return std::string(*name);
}

// Properties without a vocabulary show the slot's text unchanged.
std::optional<std::string> sessionValueText(int property, const panel::SessionRecord& record) {
    if (!isSessionProperty(property))
        return std::nullopt;
    const std::string& text = record.slot(property);
    const auto vocabulary = vocabularyOfProperty(property);
    if (!vocabulary)
        return text;
    // A slot without a number reads as code 0, as the terminal's own readers do.
    const auto name = nameOfCode(*vocabulary, readInt(text));
    if (!name)
        return std::nullopt;
    return std::string(*name);
}

std::string overridePayload(std::span<const PropertyValue> values) {
    std::string payload;
    for (const auto& [property, value] : values) {
        payload += std::to_string(property);
        payload += ' ';
        payload += value;
        payload += ' ';
    }
    return payload;
}

// The first value that cannot be sent ends the check, and its label names it in the text; the
// length is measured on the full command built by setFlagCommand.
std::optional<std::string> setFlagProblem(std::string_view session, std::span<const PropertyValue> values) {
    for (const auto& [property, value] : values) {
        if (value.empty() || value.find_first_of(" []") != std::string::npos)
            return "Not sent: " + std::string(propertyLabel(property)) + " holds no value that can be sent";
    }
    const std::size_t length = panel::setFlagCommand(session, overridePayload(values)).size();
    if (length > panel::kMaxCommandLength) {
        return "Not sent: " + std::to_string(values.size()) + " values make " + std::to_string(length) +
               " characters, the terminal takes " + std::to_string(panel::kMaxCommandLength) +
               "; clear some check boxes";
    }
    return std::nullopt;
}

std::span<const LiveColumn> liveRowColumns() {
    return kLiveColumns;
}

// The sign is read for every column, and zero counts as a gain: "-3.5" gets the loss colour, "0"
// the gain colour.
std::optional<LiveCellLook> liveCellLook(int column, std::string_view text) {
    const panel::Rgb sign = readDouble(text) >= 0 ? kGain : kLoss;
    switch (column) {
        case kBuyLotsColumn:
        case kSellLotsColumn:
        case kBuyTradesColumn:
        case kSellTradesColumn:
            return LiveCellLook{std::nullopt, kFigures};
        case kBuyProfitColumn:
        case kSellProfitColumn:
            return LiveCellLook{sign, kFigures};
        case kProfitColumn:
        case kTotalProfitColumn:
            return LiveCellLook{sign, panel::colour::kWhite};
        case kBuyHedgeColumn:
            return LiveCellLook{sign, kBuyHedge};
        case kSellHedgeColumn:
            return LiveCellLook{sign, kSellHedge};
        default:
            return std::nullopt;
    }
}

// "1" whitens only "B HProfit" and "0" only "S HProfit"; an empty or non-numeric type whitens
// both.
std::vector<int> liveWhiteColumns(std::string_view hedgeType) {
    const auto type = wholeNumber(hedgeType);
    if (type == 1)
        return {kBuyHedgeColumn};
    if (type == 0)
        return {kSellHedgeColumn};
    return {kBuyHedgeColumn, kSellHedgeColumn};
}

}  // namespace meridan::designer::ui
