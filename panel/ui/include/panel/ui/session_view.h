#pragma once
// What the terminal page's session list shows and offers for a session, decided without widgets: the cell
// colours of a redraw, the hedge-type whitening, the session menu and what its commands send, and the
// command of an in-place switch edit. Standard C++ only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/colour.h"
#include "panel/session_record.h"

namespace meridan::panel::ui {

namespace look {
inline constexpr Rgb kIvory{255, 255, 240};      // lot and trade-count cells
inline constexpr Rgb kDarkGreen{0, 64, 0};       // a profit of 0 or more
inline constexpr Rgb kDarkRed{128, 0, 0};        // a loss
inline constexpr Rgb kBuyHedge{153, 216, 234};   // "B HProfit"
inline constexpr Rgb kSellHedge{255, 128, 128};  // "S HProfit"
inline constexpr Rgb kNewsText{255, 0, 0};       // status line while it shows news
}  // namespace look

// The colours a redraw gives a cell whose text changed. An empty colour means the list's default.
struct CellLook {
    std::optional<Rgb> background;
    std::optional<Rgb> text;
    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// Nothing for columns whose colours a redraw leaves alone.
std::optional<CellLook> redrawCellLook(int column, std::string_view text);

// Columns whose background a redraw sets back to white by the session's hedge type: "1" column 16, "0"
// column 17, anything else (2, or no number) both.
std::vector<int> hedgeWhiteColumns(std::string_view hedgeType);

// One entry of the session menu; command 0 is a separator.
struct MenuEntry {
    int command = 0;
    std::string_view text;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The menu for the session of a row, in order, by its start rule, operation, trade counts, hedge type and
// exit flags.
std::vector<MenuEntry> sessionMenu(const SessionRecord& record);

enum class MenuWindow { None, SessionValues, TradeDialog };

// What one menu command does for session number `session`: the command to send (nothing when it sends
// none) and the window it opens. hedgeMagnitude is the row's "Hedge Magnitude" cell: a hedge is only asked
// for below 4.
struct MenuAction {
    std::optional<std::string> command;
    MenuWindow opens = MenuWindow::None;
};
MenuAction sessionMenuAction(int menuCommand, std::string_view session, std::string_view hedgeMagnitude);

// Switch columns 4 to 8 are edited in place, except on rows whose start rule is "S".
bool isSwitchColumn(int column);
bool switchEditAllowed(std::string_view startRule);

// The command of an in-place switch edit: the Start column goes to the row's engine, the others to its
// session. Nothing for a column that is not a switch column.
std::optional<std::string> switchEditCommand(int column, std::string_view engine, std::string_view session,
                                             bool automatic);

// Background of a switch cell showing text: grey for "Auto", light grey otherwise.
Rgb switchTextColour(std::string_view text);

}  // namespace meridan::panel::ui
