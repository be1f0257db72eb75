/*
 * Holds fixed name lists for the engine fields that take a choice, and converts between a name and
 * its code, which is the name's position in its list. vocabularyOfProperty tells which list a
 * designer property uses by going through its engine field. periodNames gives the chart periods
 * used by the filters and the keywords. The rule letter list also accepts kNotSet ("-1") as code
 * -1.
 */
#include "designer/vocabulary.h"

#include <array>

#include "designer/engine_record.h"

namespace meridan::designer {

namespace {

// Codes are list positions, so reordering any of these lists changes what each code means.
constexpr std::array<std::string_view, 19> kRuleLetters = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                                                           "K", "L", "M", "N", "O", "P", "Q", "R", "S"};
constexpr std::array<std::string_view, 15> kOperations = {
    "BUY",        "SELL",        "BUYSELL", "EXIT BUY",  "EXIT SELL",  "EXIT", "H BUY", "H SELL",
    "H EXIT BUY", "H EXIT SELL", "H EXIT",  "CLOSE BUY", "CLOSE SELL", "WAIT", "HOLD"};
constexpr std::array<std::string_view, 3> kDirections = {"BACKWARD", "FORWARD", "ANY"};
constexpr std::array<std::string_view, 2> kDirectionTypes = {"MINMAX", "LEVEL"};
constexpr std::array<std::string_view, 12> kRecoveryModes = {"F", "D", "H", "S", "I", "M",
                                                             "N", "J", "C", "O", "P", "Q"};
constexpr std::array<std::string_view, 2> kOrderTypes = {"MONO", "HEDGE"};
constexpr std::array<std::string_view, 3> kExitModes = {"EXITBUYFIRST", "EXITSELLFIRST", "EXITANY"};
constexpr std::array<std::string_view, 2> kKeepBuySell = {"FALSE", "TRUE"};
constexpr std::array<std::string_view, 9> kPeriods = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN"};

constexpr std::string_view kNotSet = "-1";

}  // namespace

// Returns the whole list; a Vocabulary value not handled in the switch gets an empty span.
std::span<const std::string_view> vocabularyNames(Vocabulary vocabulary) {
    switch (vocabulary) {
        case Vocabulary::RuleLetter:
            return kRuleLetters;
        case Vocabulary::Operation:
            return kOperations;
        case Vocabulary::Direction:
            return kDirections;
        case Vocabulary::DirectionType:
            return kDirectionTypes;
        case Vocabulary::RecoveryMode:
            return kRecoveryModes;
        case Vocabulary::OrderType:
            return kOrderTypes;
        case Vocabulary::ExitMode:
            return kExitModes;
        case Vocabulary::KeepBuySell:
            return kKeepBuySell;
    }
    return {};
}

std::optional<std::string_view> nameOfCode(Vocabulary vocabulary, int code) {
    // This check comes first because the range test below rejects every negative code.
    if (vocabulary == Vocabulary::RuleLetter && code == -1)
        return kNotSet;
    const auto names = vocabularyNames(vocabulary);
    if (code < 0 || static_cast<std::size_t>(code) >= names.size())
        return std::nullopt;
    return names[static_cast<std::size_t>(code)];
}

std::optional<int> codeOfName(Vocabulary vocabulary, std::string_view name) {
    // Matching is exact and case-sensitive, and the first match wins.
    if (vocabulary == Vocabulary::RuleLetter && name == kNotSet)
        return -1;
    const auto names = vocabularyNames(vocabulary);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// Only a property that maps to an engine field can have a vocabulary; all six rule fields,
// B_STARTRULE included, share the letter list.
std::optional<Vocabulary> vocabularyOfProperty(int property) {
    const auto field = engineFieldOfProperty(property);
    if (!field)
        return std::nullopt;
    switch (*field) {
        case B_OPERATION:
            return Vocabulary::Operation;
        case B_STARTRULE:
        case B_BUYRULE:
        case B_SELLRULE:
        case B_EXITBUYRULE:
        case B_EXITSELLRULE:
        case B_EXITRULE:
            return Vocabulary::RuleLetter;
        case B_DIRECTION:
            return Vocabulary::Direction;
        case B_DIRECTIONTYPE:
            return Vocabulary::DirectionType;
        case B_RECOVERYMODE:
            return Vocabulary::RecoveryMode;
        case B_ORDERTYPE:
            return Vocabulary::OrderType;
        case B_KEEPBUYSELL:
            return Vocabulary::KeepBuySell;
        case B_EXITMODE:
            return Vocabulary::ExitMode;
        // Free-text and numeric fields, such as B_NAME or B_ILOT, have no vocabulary.
        default:
            return std::nullopt;
    }
}

std::span<const std::string_view> periodNames() {
    return kPeriods;
}

}  // namespace meridan::designer
