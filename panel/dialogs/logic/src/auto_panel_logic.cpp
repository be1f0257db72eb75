/*
 * Turns the automatic-switch panel's table into plain data: fixed column specs, lookups between
 * switches and columns, one switch bit read from an engine mask, and the Auto or Manual text and
 * background of a cell. autoPanelRuleCell works in two private steps: ruleTarget picks a column, a
 * row filter and a colour from the rule kind and start flag, then rowMatches tests the row's
 * Operation text against that filter. switchCellText and switchCellBackground depend on the same
 * exact strings, so changing one without the other leaves cells without a background.
 */
#include "panel/dialogs/auto_panel_logic.h"

#include <array>

#include "designer/vocabulary.h"

namespace meridan::panel {

namespace {

// Entry k describes the column whose autocolumn index is k; only Operation is not centred.
constexpr std::array<AutoPanelColumn, kAutoPanelColumnCount> kColumns{{
    {"Name", 55, true},
    {"Operation", 60, false},
    {"Start", 55, true},
    {"Exit", 55, true},
    {"Buy/Sell", 55, true},
    {"Hedge", 55, true},
    {"DeHedge", 55, true},
}};

// Which engine rows a rule flag applies to, matched on the exact, case-sensitive Operation text;
// "buy" matches only Any.
enum class Rows { Buy, Sell, BuySell, BuyOrBuySell, SellOrBuySell, Any };

bool rowMatches(Rows rows, std::string_view operation) {
    switch (rows) {
        case Rows::Buy:
            return operation == "BUY";
        case Rows::Sell:
            return operation == "SELL";
        case Rows::BuySell:
            return operation == "BUYSELL";
        case Rows::BuyOrBuySell:
            return operation == "BUY" || operation == "BUYSELL";
        case Rows::SellOrBuySell:
            return operation == "SELL" || operation == "BUYSELL";
        case Rows::Any:
            return true;
    }
    // Reached only for a value outside the enum.
    return false;
}

struct RuleTarget {
    int column;
    Rows rows;
    Rgb colour;
};

// With startFlag set, the Buy and Sell flags colour Start on rows of exactly their own operation;
// without it they colour Buy/Sell on their own operation's rows and on BUYSELL rows. Exit, HExit,
// and BuySell without startFlag colour nothing. For example, ExitSell on a SELL row gives column 3
// in green.
std::optional<RuleTarget> ruleTarget(RuleKind kind, bool startFlag) {
    using namespace autocolumn;
    switch (kind) {
        case RuleKind::Buy:
            return startFlag ? RuleTarget{kStart, Rows::Buy, colour::kGreen}
                             : RuleTarget{kBuySell, Rows::BuyOrBuySell, colour::kGreen};
        case RuleKind::Sell:
            return startFlag ? RuleTarget{kStart, Rows::Sell, colour::kVioletRed}
                             : RuleTarget{kBuySell, Rows::SellOrBuySell, colour::kVioletRed};
        case RuleKind::BuySell:
            if (startFlag)
                return RuleTarget{kStart, Rows::BuySell, dialogcolour::kBuySellStart};
            return std::nullopt;
        case RuleKind::ExitBuy:
            return RuleTarget{kExit, Rows::BuyOrBuySell, colour::kVioletRed};
        case RuleKind::ExitSell:
            return RuleTarget{kExit, Rows::SellOrBuySell, colour::kGreen};
        case RuleKind::HBuy:
            return RuleTarget{kHedge, Rows::Any, colour::kVioletRed};
        case RuleKind::HSell:
            return RuleTarget{kHedge, Rows::Any, colour::kGreen};
        case RuleKind::HExitBuy:
            return RuleTarget{kDeHedge, Rows::Any, colour::kGreen};
        case RuleKind::HExitSell:
            return RuleTarget{kDeHedge, Rows::Any, colour::kVioletRed};
        case RuleKind::Exit:
        case RuleKind::HExit:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::span<const AutoPanelColumn> autoPanelColumns() {
    return kColumns;
}

// Columns 0 and 1, and anything outside 2 to 6, give nothing.
std::optional<Switch> switchOfAutoColumn(int column) {
    switch (column) {
        case autocolumn::kStart:
            return Switch::Start;
        case autocolumn::kExit:
            return Switch::Exit;
        case autocolumn::kBuySell:
            return Switch::BuySell;
        case autocolumn::kHedge:
            return Switch::Hedge;
        case autocolumn::kDeHedge:
            return Switch::DeHedge;
        default:
            return std::nullopt;
    }
}

int autoColumnOfSwitch(Switch which) {
    switch (which) {
        case Switch::Start:
            return autocolumn::kStart;
        case Switch::Exit:
            return autocolumn::kExit;
        case Switch::BuySell:
            return autocolumn::kBuySell;
        case Switch::Hedge:
            return autocolumn::kHedge;
        case Switch::DeHedge:
            return autocolumn::kDeHedge;
    }
    // Reached only for a value outside the enum.
    return -1;
}

// The bit number comes from the designer constants, and the shift needs it below 64. If
// kExitSwitch is 2, a mask of 5 (binary 101) reads Exit as automatic.
bool switchIsAutomatic(std::uint64_t mask, Switch which) {
    int bit = 0;
    switch (which) {
        case Switch::Start:
            bit = designer::kStartSwitch;
            break;
        case Switch::BuySell:
            bit = designer::kBuySellSwitch;
            break;
        case Switch::Exit:
            bit = designer::kExitSwitch;
            break;
        case Switch::Hedge:
            bit = designer::kHedgeSwitch;
            break;
        case Switch::DeHedge:
            bit = designer::kDeHedgeSwitch;
            break;
    }
    return ((mask >> bit) & 1U) != 0;
}

std::string_view switchCellText(bool automatic) {
    return automatic ? "Auto" : "Manual";
}

std::optional<Rgb> switchCellBackground(std::string_view text) {
    if (text == "Auto")
        return colour::kGrey;
    if (text == "Manual")
        return colour::kLightGrey;
    return std::nullopt;
}

// A clear bit gives black, so the cell loses a colour set earlier. A kind with no target, or a row
// whose operation it does not name, gives nothing.
std::optional<RuleCell> autoPanelRuleCell(RuleKind kind, bool startFlag, bool bitSet,
                                          std::string_view operation) {
    const auto target = ruleTarget(kind, startFlag);
    if (!target || !rowMatches(target->rows, operation))
        return std::nullopt;
    return RuleCell{target->column, bitSet ? target->colour : dialogcolour::kBlack};
}

// The start-rule field is looked up in the rule-letter vocabulary. An unknown letter gives no code
// and so false, and a negative rule never matches.
bool engineStartsWithRule(const designer::EngineRecord& engine, int rule) {
    const auto code =
        designer::codeOfName(designer::Vocabulary::RuleLetter, engine.field(designer::B_STARTRULE));
    return code && *code == rule && rule >= 0;
}

}  // namespace meridan::panel
