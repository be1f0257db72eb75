#pragma once
// Names and numeric codes of the enumerated engine properties. The engines file carries names; the terminal
// reports the same properties as codes, a code being the name's position in its table.
#include <optional>
#include <span>
#include <string_view>

namespace meridan::designer {

enum class Vocabulary {
    RuleLetter,     // "A" .. "S"; code -1 is "-1" (not set)
    Operation,      // "BUY" .. "HOLD" (15 names)
    Direction,      // "BACKWARD" "FORWARD" "ANY"
    DirectionType,  // "MINMAX" "LEVEL"
    RecoveryMode,   // "F" "D" "H" "S" "I" "M" "N" "J" "C" "O" "P" "Q"
    OrderType,      // "MONO" "HEDGE"
    ExitMode,       // "EXITBUYFIRST" "EXITSELLFIRST" "EXITANY"
    KeepBuySell,    // "FALSE" "TRUE"
};

// Entry rules that exist: letters "A" to "R", codes 0 to 17. "S" (18) is a start rule without an entry rule.
inline constexpr int kEntryRuleCount = 18;

// Names in code order.
std::span<const std::string_view> vocabularyNames(Vocabulary vocabulary);

// Name of a code; nothing for a code outside the table. For rule letters, -1 gives "-1".
std::optional<std::string_view> nameOfCode(Vocabulary vocabulary, int code);

// Code of a name (exact, case-sensitive); nothing for an unknown name. For rule letters, "-1" gives -1.
std::optional<int> codeOfName(Vocabulary vocabulary, std::string_view name);

// The vocabulary of an enumerated property (PropertyIndex 5 operation, 6..11 rule letters, 15, 16, 17, 21,
// 22, 23); nothing for free texts, numbers and the switches.
std::optional<Vocabulary> vocabularyOfProperty(int property);

// Chart periods of the rules library, numbers 0 to 8: "M1" "M5" "M15" "M30" "H1" "H4" "D1" "W1" "MN".
std::span<const std::string_view> periodNames();

}  // namespace meridan::designer
