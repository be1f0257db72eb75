#pragma once
// What the terminal's source files share: the numbers of a session's properties, the news it reports, and
// small helpers on sides, rule letters and switch values. Not part of the simulator's interface.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "designer/vocabulary.h"
#include "termsim/rules_host.h"
#include "termsim/session.h"

namespace meridan::termsim::detail {

using designer::Vocabulary;

inline constexpr std::array<std::string_view, 12> kHeadlines = {
    "Central bank keeps its main rate unchanged",
    "Retail sales beat expectations for the third month",
    "Manufacturing index falls below fifty",
    "Unemployment claims rise more than forecast",
    "Inflation slows to its lowest level this year",
    "Trade balance deficit narrows",
    "Consumer confidence improves in the euro area",
    "Bond yields climb ahead of the policy meeting",
    "Services activity expands at a faster pace",
    "Housing starts drop after a strong quarter",
    "Finance ministers meet to discuss currency moves",
    "Industrial production edges higher",
};

// Properties of a session (PropertyIndex).
inline constexpr int kBuyRule = 7, kSellRule = 8, kExitBuyRule = 9, kExitSellRule = 10, kExitRule = 11;
inline constexpr int kIlot = 12, kMaxLot = 13, kMaxCount = 14, kDirection = 15;
inline constexpr int kRecoveryMode = 17, kRecoveryValue = 18, kPipStep = 19, kTimeStep = 20, kOrderType = 21;
inline constexpr int kKeepBuySell = 22, kExitMode = 23, kMaxTime = 24, kStartTime = 25, kHedgeMagnitude = 26;
inline constexpr int kMinProfit = 27, kBuyMinProfit = 28, kSellMinProfit = 29, kTp = 30, kSl = 32;
inline constexpr int kBuyTp = 33, kBuySl = 35, kSellTp = 36, kSellSl = 38;
inline constexpr int kFirstSessionValue = 7, kLastSessionValue = 44;

inline int opOfSide(Side side) {
    return side == Side::Buy ? op::kBuy : op::kSell;
}

inline std::string_view sideName(Side side) {
    return side == Side::Buy ? "BUY" : "SELL";
}

inline Side other(Side side) {
    return side == Side::Buy ? Side::Sell : Side::Buy;
}

inline bool bitSet(std::uint32_t word, int rule) {
    return rule >= 0 && rule < kEntryRules && ((word >> rule) & 1u) != 0;
}

inline std::optional<int> code(Vocabulary vocabulary, std::string_view name) {
    return designer::codeOfName(vocabulary, name);
}

// Code of a rule letter that names an entry rule ("A".."R"); -1 for "-1" and anything else.
inline int entryRule(std::string_view letter) {
    const auto c = code(Vocabulary::RuleLetter, letter);
    return c && *c >= 0 && *c < kEntryRules ? *c : -1;
}

inline double roundLots(double lots) {
    return std::round(lots * 100.0) / 100.0;
}

// A "0"/"1" switch value, exactly.
inline std::optional<bool> flagValue(std::string_view value) {
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

}  // namespace meridan::termsim::detail
