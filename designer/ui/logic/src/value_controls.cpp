/*
 * Holds the value rows of two screens as constant tables and answers lookups on them. Each
 * ValueControl entry starts with its property number, then a group, a caption and a kind; numeric
 * rows also carry one of the shared edit formats and a further brace of values. The session table
 * covers properties 7 to 44 and the engine-editor table 5 to 44, both in ascending property order
 * with no gaps. propertyLabel turns a property into a caption through its engine field, and
 * listItems builds the sorted choices for a list row from the vocabulary tied to that property.
 */
#include "designer/ui/value_controls.h"

#include <algorithm>
#include <array>

#include "designer/engine_record.h"
#include "designer/vocabulary.h"

namespace meridan::designer::ui {

namespace {

using controls::NumericEditFormat;
using G = ValueGroup;
using K = ValueKind;

// Each format is shared by every row of its kind in both tables, so changing one constant changes
// those rows in the session table and the engine editor together.
constexpr NumericEditFormat kLot{5, 2, 0.01, 10, true};
constexpr NumericEditFormat kMaxCount{2, 0, 1, 30, true};
constexpr NumericEditFormat kPipStep{3, 0, -1, 600, false};
constexpr NumericEditFormat kSteps{6, 0, -1, 6000, false};
constexpr NumericEditFormat kHedgeMagnitude{1, 0, 1, 5, true};
constexpr NumericEditFormat kSessionMinProfit{6, 0, -500, 200000, false};
constexpr NumericEditFormat kSideMinProfit{6, 0, -500, 100000, false};
constexpr NumericEditFormat kTarget{6, 0, 0, 2000, true};
constexpr NumericEditFormat kSessionStopLoss{6, 0, -1000, 20000, false};
constexpr NumericEditFormat kSideStopLoss{6, 0, -500, 20000, false};
constexpr NumericEditFormat kPips{3, 0, 0, 300, true};
constexpr NumericEditFormat kRecoveryValue{4, 2, 0.5, 10, true};

// Session rows start at property 7 and have no Operation or Start Rule row. The properties run 7
// to 44 without gaps, matching the declared count of 38. List and Time rows give no numeric
// format, and Time rows pass an empty one.
constexpr std::array<ValueControl, 38> kSessionValues = {{
    {7, G::Rules, 1017, "Buy Rule", 1105, K::List},
    {8, G::Rules, 1023, "Sell Rule", 1148, K::List},
    {9, G::Rules, 1019, "Exit BuyRule", 1107, K::List},
    {10, G::Rules, 1020, "Exit Sell Rule", 1108, K::List},
    {11, G::Rules, 1018, "Exit Rule", 1106, K::List},
    {12, G::Property, 1022, "Initial Lot", 1109, K::Numeric, kLot, {1111, 0.1, 10, 0.1}},
    {13, G::Property, 1049, "Max Lot", 1154, K::Numeric, kLot, {1155, 1, 6.4, 1}},
    {14, G::Property, 1021, "Max Count", 1149, K::Numeric, kMaxCount, {1150, 1, 30, 1}},
    {15, G::Property, 1025, "Direction", 1096, K::List},
    {16, G::Property, 1053, "Direction Type", 1100, K::List},
    {17, G::Property, 1016, "Recovery Mode", 1093, K::List},
    {18, G::Property, 1052, "Recovery Value", 1099, K::Numeric, kRecoveryValue, {1147, 0.5, 10, 1}},
    {19, G::Property, 1026, "Pip Step", 1094, K::Numeric, kPipStep, {1113, 5, 200, 5}},
    {20, G::Property, 1027, "Time Step", 1114, K::Numeric, kSteps, {1115, 0, 12000, 5}},
    {21, G::Property, 1024, "Order Type", 1095, K::List},
    {22, G::Property, 1028, "Keep Buy/Sell", 1151, K::List},
    {23, G::Property, 1051, "Exit Mode", 1104, K::List},
    {24, G::Property, 1041, "Max Time", 1116, K::Numeric, kSteps, {1117, -1, 120000, 60}},
    {25, G::Property, 1048, "Start Time", 1152, K::Time, {}, {1153, 0, 100, 1}},
    {26, G::Property, 1050, "Hedge Magnitude", 1157, K::Numeric, kHedgeMagnitude, {1158, 1, 5, 1, true}},
    {27,
     G::MinimumProfit,
     1031,
     "SESSION MinProfit",
     1125,
     K::Numeric,
     kSessionMinProfit,
     {1126, 0, 200000, 50}},
    {28, G::MinimumProfit, 1029, "BUY MinProfit", 1097, K::Numeric, kSideMinProfit, {1118, 0, 100000, 50}},
    {29, G::MinimumProfit, 1030, "SELL MinProfit", 1103, K::Numeric, kSideMinProfit, {1122, 0, 100000, 50}},
    {30,
     G::SessionProfitLoss,
     1037,
     "SESSION Take Profit",
     1141,
     K::Numeric,
     kTarget,
     {1142, 50, 200000, 50}},
    {31,
     G::SessionProfitLoss,
     1036,
     "SESSION Trailing Stop",
     1139,
     K::Numeric,
     kTarget,
     {1140, 50, 200000, 50}},
    {32,
     G::SessionProfitLoss,
     1040,
     "SESSION Stop Loss",
     1143,
     K::Numeric,
     kSessionStopLoss,
     {1144, -2000, 200000, 50}},
    {33, G::SessionProfitLoss, 1033, "BUY Take Profit", 1101, K::Numeric, kTarget, {1120, 50, 200000, 50}},
    {34, G::SessionProfitLoss, 1032, "BUY Trailing Stop", 1098, K::Numeric, kTarget, {1119, 0, 200000, 50}},
    {35,
     G::SessionProfitLoss,
     1038,
     "BUY Stop Loss",
     1102,
     K::Numeric,
     kSideStopLoss,
     {1121, -500, 200000, 50}},
    {36, G::SessionProfitLoss, 1035, "SELLTake Profit", 1112, K::Numeric, kTarget, {1124, 50, 200000, 50}},
    {37, G::SessionProfitLoss, 1034, "SELL Trailing Stop", 1110, K::Numeric, kTarget, {1123, 50, 200000, 50}},
    {38,
     G::SessionProfitLoss,
     1039,
     "SELL Stop Loss",
     1145,
     K::Numeric,
     kSideStopLoss,
     {1146, -500, 200000, 50}},
    {39, G::LotProfitLoss, 1043, "BUY Take Profit", 1129, K::Numeric, kPips, {1130, 0, 300, 10}},
    {40, G::LotProfitLoss, 1042, "BUY Trailing Stop", 1127, K::Numeric, kPips, {1128, 0, 300, 10, true}},
    {41, G::LotProfitLoss, 1046, "BUY Stop Loss", 1131, K::Numeric, kPips, {1132, 0, 200, 10}},
    {42, G::LotProfitLoss, 1045, "SELLTake Profit", 1137, K::Numeric, kPips, {1138, 0, 300, 10}},
    {43, G::LotProfitLoss, 1044, "SELL Trailing Stop", 1135, K::Numeric, kPips, {1136, 0, 300, 10}},
    {44, G::LotProfitLoss, 1047, "SELL Stop Loss", 1133, K::Numeric, kPips, {1134, 0, 200, 10}},
}};

// Rows of the engine editor, in property order 5 to 44 (40 entries). CEngineDialog creates one
// ValueRow per entry in this order and finds a row by subtracting kFirstFieldProperty from its
// property, so inserting, removing or reordering entries breaks that lookup. Unlike the session
// table, Recovery Value is a Plain row here with no numeric format.
constexpr std::array<ValueControl, 40> kEngineEditor = {{
    {5, G::Property, 1016, "Operation", 1091, K::List},
    {6, G::Property, 1023, "Start Rule", 1092, K::List},
    {7, G::Rules, 1053, "Buy Rule", 1105, K::List},
    {8, G::Rules, 1058, "Sell Rule", 1158, K::List},
    {9, G::Rules, 1055, "Exit BuyRule", 1107, K::List},
    {10, G::Rules, 1056, "Exit Sell Rule", 1108, K::List},
    {11, G::Rules, 1054, "Exit Rule", 1106, K::List},
    {12, G::Property, 1026, "Initial Lot", 1109, K::Numeric, kLot, {1111, 0.1, 10, 0.1}},
    {13, G::Property, 1061, "Max Lot", 1163, K::Numeric, kLot, {1164, 1, 6.4, 1}},
    {14, G::Property, 1025, "Max Count", 1155, K::Numeric, kMaxCount, {1156, 1, 30, 1}},
    {15, G::Property, 1028, "Direction", 1096, K::List},
    {16, G::Property, 1063, "Direction Type", 1100, K::List},
    {17, G::Property, 1024, "Recovery Mode", 1093, K::List},
    {18, G::Property, 1065, "Recovery Value", 1099, K::Plain, {}, {1157, 0, 100, 1}},
    {19, G::Property, 1029, "Pip Step", 1094, K::Numeric, kPipStep, {1113, 5, 200, 5}},
    {20, G::Property, 1030, "Time Step", 1114, K::Numeric, kSteps, {1115, 0, 12000, 5}},
    {21, G::Property, 1027, "Order Type", 1095, K::List},
    {22, G::Property, 1059, "Keep Buy/Sell", 1159, K::List},
    {23, G::Property, 1064, "Exit Mode", 1104, K::List},
    {24, G::Property, 1046, "Max Time", 1116, K::Numeric, kSteps, {1119, -1, 120000, 60}},
    {25, G::Property, 1060, "Start Time", 1160, K::Time, {}, {1161, 0, 100, 1}},
    {26, G::Property, 1062, "Hedge Magnitude", 1165, K::Numeric, kHedgeMagnitude, {1166, 1, 5, 1, true}},
    {27, G::MinimumProfit, 1037, "SESSION ", 1133, K::Numeric, kSessionMinProfit, {1134, 0, 200000, 50}},
    {28, G::MinimumProfit, 1035, "BUY ", 1097, K::Numeric, kSideMinProfit, {1126, 0, 100000, 50}},
    {29, G::MinimumProfit, 1036, "SELL ", 1103, K::Numeric, kSideMinProfit, {1130, 0, 100000, 50}},
    {30,
     G::SessionProfitLoss,
     1043,
     "SESSION Take Profit",
     1149,
     K::Numeric,
     kTarget,
     {1150, 50, 200000, 50}},
    {31,
     G::SessionProfitLoss,
     1042,
     "SESSION Trailing Stop",
     1147,
     K::Numeric,
     kTarget,
     {1148, 50, 200000, 50}},
    {32,
     G::SessionProfitLoss,
     1045,
     "SESSION Stop Loss",
     1151,
     K::Numeric,
     kSessionStopLoss,
     {1152, -2000, 200000, 50}},
    {33, G::SessionProfitLoss, 1039, "BUY Take Profit", 1101, K::Numeric, kTarget, {1128, 50, 200000, 50}},
    {34, G::SessionProfitLoss, 1038, "BUY Trailing Stop", 1098, K::Numeric, kTarget, {1127, 0, 200000, 50}},
    {35,
     G::SessionProfitLoss,
     1044,
     "BUY Stop Loss",
     1102,
     K::Numeric,
     kSideStopLoss,
     {1129, -500, 200000, 50}},
    {36, G::SessionProfitLoss, 1041, "SELLTake Profit", 1112, K::Numeric, kTarget, {1132, 50, 200000, 50}},
    {37, G::SessionProfitLoss, 1040, "SELL Trailing Stop", 1110, K::Numeric, kTarget, {1131, 50, 200000, 50}},
    {38,
     G::SessionProfitLoss,
     1057,
     "SELL Stop Loss",
     1153,
     K::Numeric,
     kSideStopLoss,
     {1154, -500, 200000, 50}},
    {39, G::LotProfitLoss, 1048, "BUY Take Profit", 1137, K::Numeric, kPips, {1138, 0, 300, 10}},
    {40, G::LotProfitLoss, 1047, "BUY Trailing Stop", 1135, K::Numeric, kPips, {1136, 0, 300, 10, true}},
    {41, G::LotProfitLoss, 1051, "BUY Stop Loss", 1139, K::Numeric, kPips, {1140, 0, 200, 10}},
    {42, G::LotProfitLoss, 1050, "SELLTake Profit", 1145, K::Numeric, kPips, {1146, 0, 300, 10}},
    {43, G::LotProfitLoss, 1049, "SELL Trailing Stop", 1143, K::Numeric, kPips, {1144, 0, 300, 10}},
    {44, G::LotProfitLoss, 1052, "SELL Stop Loss", 1141, K::Numeric, kPips, {1142, 0, 200, 10}},
}};

// By engine field 1..40 (property 5..44).
constexpr std::array<std::string_view, kEngineFieldCount> kLabels = {
    "Name",
    "Operation",
    "Start Rule",
    "Buy Rule",
    "Sell Rule",
    "Exit BuyRule",
    "Exit Sell Rule",
    "Exit Rule",
    "Initial Lot",
    "Max Lot",
    "Max Count",
    "Direction",
    "Direction Type",
    "Recovery Mode",
    "Recovery Value",
    "Pip Step",
    "Time Step",
    "Order Type",
    "Keep Buy/Sell",
    "Exit Mode",
    "Max Time",
    "Start Time",
    "Hedge Magnitude",
    "SESSION MinProfit (amount)",
    "BUY MinProfit (amount)",
    "SELL MinProfit (amount)",
    "SESSION Take Profit (amount)",
    "SESSION Trailing Stop (amount)",
    "SESSION Stop Loss (amount)",
    "BUY Take Profit (amount)",
    "BUY Trailing Stop (amount)",
    "BUY Stop Loss (amount)",
    "SELL Take Profit (amount)",
    "SELL Trailing Stop (amount)",
    "SELL Stop Loss (amount)",
    "BUY Take Profit per lot (pips)",
    "BUY Trailing Stop per lot (pips)",
    "BUY Stop Loss per lot (pips)",
    "SELL Take Profit per lot (pips)",
    "SELL Trailing Stop per lot (pips)",
    "SELL Stop Loss per lot (pips)",
};

}  // namespace

// The span refers to namespace-scope constant storage, so it stays valid for the whole run of the
// program.
std::span<const ValueControl> sessionValueControls() {
    return kSessionValues;
}

// Same storage rule as sessionValueControls. This is the table whose order the engine editor's row
// lookup depends on.
std::span<const ValueControl> engineEditorControls() {
    return kEngineEditor;
}

// A linear search that returns the first entry whose property matches, or nullptr when none does.
// For example, property 5 gives nullptr on the session table, which starts at 7. The pointer
// refers into the table behind the span.
const ValueControl* findValueControl(std::span<const ValueControl> table, int property) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [property](const auto& c) { return c.property == property; });
    return found == table.end() ? nullptr : &*found;
}

// Gives the caption stored for the property's engine field in kLabels. Unlike the tables, every
// property maps to a single caption here, for example "BUY MinProfit (amount)".
std::string_view propertyLabel(int property) {
    const auto field = engineFieldOfProperty(property);
    // A property with no engine field gets an empty view, not an error. Callers must treat an
    // empty label as "no caption".
    return field ? kLabels[static_cast<std::size_t>(*field)] : std::string_view{};
}

// Builds the choices for a list row. It returns an empty vector when the property has no
// vocabulary, which lets callers pass any property.
std::vector<std::string> listItems(int property, std::string_view startRule) {
    std::vector<std::string> items;
    const auto vocabulary = vocabularyOfProperty(property);
    if (!vocabulary)
        return items;
    // A rule row other than Start Rule offers only the engine's start-rule letter and "-1", the
    // value the Rules group caption calls "not set".
    if (*vocabulary == Vocabulary::RuleLetter && property != kFirstFieldProperty + 1) {
        // After the sort at the end, startRule "B" gives {"-1", "B"}, because '-' orders before
        // the letters.
        items = {std::string(startRule), "-1"};
    } else if (*vocabulary == Vocabulary::RuleLetter) {
        // The Start Rule row offers only the first kEntryRuleCount letters of the vocabulary. The
        // cut follows vocabulary order, and sorting happens afterwards.
        for (const auto letter : vocabularyNames(Vocabulary::RuleLetter).first(kEntryRuleCount))
            items.emplace_back(letter);
    } else if (*vocabulary == Vocabulary::Operation) {
        // An engine runs one of the first three operations; the others are states of running sessions.
        for (const auto name : vocabularyNames(Vocabulary::Operation).first(3))
            items.emplace_back(name);
    } else {
        // Every other vocabulary is offered in full.
        for (const auto name : vocabularyNames(*vocabulary))
            items.emplace_back(name);
    }
    // Plain lexicographic order on the strings, so the order of any vocabulary is not kept in the
    // result.
    std::sort(items.begin(), items.end());
    return items;
}

}  // namespace meridan::designer::ui
