#pragma once
// Rules of the automatic-switch panel that need no window: its columns, the switch texts an engine's mask
// gives, the command a switch sends and how rule flags colour the switch cells.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "designer/engine_record.h"
#include "panel/dialogs/dialog_colours.h"
#include "panel/panel_command.h"
#include "panel/rule_flags.h"

namespace meridan::panel {

// Engine list: row k is engine k of the terminal's engines file.
struct AutoPanelColumn {
    std::string_view title;
    int width;
    bool centred;
};
inline constexpr int kAutoPanelColumnCount = 7;
std::span<const AutoPanelColumn> autoPanelColumns();

namespace autocolumn {
inline constexpr int kName = 0;
inline constexpr int kOperation = 1;
inline constexpr int kStart = 2;
inline constexpr int kExit = 3;
inline constexpr int kBuySell = 4;
inline constexpr int kHedge = 5;
inline constexpr int kDeHedge = 6;
}  // namespace autocolumn

// Columns 2 to 6 are the switches Start, Exit, Buy/Sell, Hedge, DeHedge.
std::optional<Switch> switchOfAutoColumn(int column);
int autoColumnOfSwitch(Switch which);
inline constexpr Switch kAllSwitches[] = {Switch::Start, Switch::Exit, Switch::BuySell, Switch::Hedge,
                                          Switch::DeHedge};

// Bits of an engine's switch mask: 0 Start, 1 Buy/Sell, 2 Exit, 3 Hedge, 4 DeHedge (set: automatic).
bool switchIsAutomatic(std::uint64_t mask, Switch which);
std::string_view switchCellText(bool automatic);  // "Auto" or "Manual"
// Background of a switch cell by its text: grey for "Auto", light grey for "Manual", none for any other text
// (the engine's own value shown before the terminal has reported the switches).
std::optional<Rgb> switchCellBackground(std::string_view text);

// A rule flag's effect on one switch cell of an engine row: the cell and its text colour.
struct RuleCell {
    int column;
    Rgb text;
    friend bool operator==(const RuleCell&, const RuleCell&) = default;
};

// The cell a rule flag of `kind` colours in a row whose "Operation" is `operation`: its colour when the
// rule's bit is set, black when clear. Nothing when the flag does not concern such rows (operations other
// than the ones the kind names are left alone, whatever the bit).
std::optional<RuleCell> autoPanelRuleCell(RuleKind kind, bool startFlag, bool bitSet,
                                          std::string_view operation);

// Whether the engine's start rule, read as a rule number (A = 0), is `rule`.
bool engineStartsWithRule(const designer::EngineRecord& engine, int rule);

}  // namespace meridan::panel
