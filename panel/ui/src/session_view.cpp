/*
 * Turns a session record's slot texts into what the session list shows and offers: cell colours,
 * the whitened hedge columns, the right-click menu, and the commands sent by menu entries and
 * switch-cell edits. Every function here is free and keeps no state. Slots come in as text and are
 * read with the designer's number readers, except the hedge type used for whitening, which must
 * parse as a whole number. The ids that sessionMenu puts in its entries are the ones
 * sessionMenuAction turns back into commands.
 */
#include "panel/ui/session_view.h"

#include <charconv>

#include "designer/text_util.h"
#include "panel/panel_command.h"
#include "panel/ui/ids.h"

namespace meridan::panel::ui {

namespace {

bool isNegative(std::string_view text) {
    return designer::readDouble(text) < 0.0;
}

// A whole number written with at least one digit; nothing otherwise.
std::optional<int> wholeNumber(std::string_view text) {
    // Only leading spaces are skipped, and from_chars refuses a leading plus sign and stops at the
    // first non-digit. So "1x" reads as 1, while "" or "x1" read as nothing, and a value beyond
    // int range comes back as an error and so as nothing.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data())
        return std::nullopt;
    return value;
}

constexpr MenuEntry kSeparator{0, {}};
constexpr MenuEntry kManual{ids::kMenuManual, "Manual"};
constexpr MenuEntry kOrders{ids::kMenuOrders, "Orders"};
constexpr MenuEntry kEnd{ids::kMenuEnd, "End"};
constexpr MenuEntry kSuspend{ids::kMenuSuspend, "Suspend"};
constexpr MenuEntry kRestart{ids::kMenuRestart, "Restart"};
constexpr MenuEntry kKeepBuySell{ids::kMenuKeepBuySell, "KeepBuySell"};
constexpr MenuEntry kRelease{ids::kMenuRelease, "Release"};
constexpr MenuEntry kExitBuy{ids::kMenuExitBuy, "Exit Buy"};
constexpr MenuEntry kExitSell{ids::kMenuExitSell, "Exit Sell"};
constexpr MenuEntry kHedgeBuy{ids::kMenuHedgeBuy, "Hedge Buy"};
constexpr MenuEntry kDeHedgeBuy{ids::kMenuDeHedgeBuy, "DeHedge Buy"};
constexpr MenuEntry kHedgeSell{ids::kMenuHedgeSell, "Hedge Sell"};
constexpr MenuEntry kDeHedgeSell{ids::kMenuDeHedgeSell, "DeHedge Sell"};
constexpr MenuEntry kCloseBuy{ids::kMenuCloseBuy, "Close Buy"};
constexpr MenuEntry kCloseSell{ids::kMenuCloseSell, "Close Sell"};

}  // namespace

// Columns without a case, such as 9 and those from 20 on, keep the list's default look. Example:
// column 15 with "-3.25" gets an ivory background and dark red text, and with "0" dark green text.
std::optional<CellLook> redrawCellLook(int column, std::string_view text) {
    const bool negative = isNegative(text);
    switch (column) {
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            // Grey for "Auto" and light grey for any other text, the same rule switchTextColour
            // keeps.
            return CellLook{text == "Auto" ? panel::colour::kGrey : panel::colour::kLightGrey, std::nullopt};
        case 10:
        case 11:
        case 12:
        case 13:
            return CellLook{look::kIvory, std::nullopt};
        case 14:
        case 15:
            // Columns 14, 15 and 17 always set a text colour, dark green when the value is not
            // negative; columns 16, 18 and 19 set one only for negative values.
            return CellLook{look::kIvory, negative ? look::kDarkRed : look::kDarkGreen};
        case 18:
        case 19:
            return CellLook{panel::colour::kWhite, negative ? std::optional{look::kDarkRed} : std::nullopt};
        case 16:
            return CellLook{look::kBuyHedge, negative ? std::optional{look::kDarkRed} : std::nullopt};
        case 17:
            return CellLook{look::kSellHedge, negative ? look::kDarkRed : look::kDarkGreen};
        default:
            return std::nullopt;
    }
}

std::vector<int> hedgeWhiteColumns(std::string_view hedgeType) {
    // Hedge type 1 whitens column 16 and type 0 column 17; any other text, including 2, empty or
    // unreadable, whitens both.
    const auto type = wholeNumber(hedgeType);
    if (type == 1)
        return {16};
    if (type == 0)
        return {17};
    return {16, 17};
}

std::vector<MenuEntry> sessionMenu(const SessionRecord& record) {
    // Start rule S drops Manual, Suspend and Restart, and in BUYSELL also KeepBuySell and Release.
    const bool manualStart = record.slot(slot::kStartRule) == "S";
    const std::string& operation = record.slot(slot::kOperation);
    const bool buyTrades = designer::readInt(record.slot(slot::kBuyTrades)) != 0;
    const bool sellTrades = designer::readInt(record.slot(slot::kSellTrades)) != 0;
    const int hedgeType = designer::readInt(record.slot(slot::kHedgeType));
    // Hedge type 2 counts as hedged on both sides.
    const bool buyHedged = hedgeType == 1 || hedgeType == 2;
    const bool sellHedged = hedgeType == 0 || hedgeType == 2;
    const std::string& exitBuy = record.slot(slot::kExitBuyFlag);
    const std::string& exitSell = record.slot(slot::kExitSellFlag);

    std::vector<MenuEntry> menu;
    const auto add = [&menu](std::initializer_list<MenuEntry> entries) {
        menu.insert(menu.end(), entries.begin(), entries.end());
    };
    if (!manualStart)
        add({kManual, kSeparator});
    // Orders and End are offered for every session.
    add({kOrders, kSeparator, kEnd, kSeparator});
    if (!manualStart)
        add({kSuspend, kRestart, kSeparator});

    // An operation other than these three leaves only the common entries, ending on a separator.
    if (operation == "BUY") {
        if (buyTrades)
            add({kCloseBuy, kSeparator, kHedgeBuy});
        if (buyHedged)
            add({kDeHedgeBuy});
    } else if (operation == "SELL") {
        if (sellTrades)
            add({kCloseSell, kSeparator, kHedgeSell});
        if (sellHedged)
            add({kDeHedgeSell});
    } else if (operation == "BUYSELL") {
        if (buyTrades)
            add({kCloseBuy});
        if (sellTrades)
            add({kCloseSell});
        if (buyTrades || sellTrades)
            add({kSeparator});
        // Example: BUYSELL, start rule A, 2 buy trades, 0 sell trades, hedge type 1 and both exit
        // flags 0 add Close Buy, separator, KeepBuySell, Release, separator, Exit Buy, Exit Sell,
        // separator, Hedge Buy, DeHedge Buy after the common part.
        if (exitBuy == "0" && exitSell == "0") {
            if (!manualStart)
                add({kKeepBuySell, kRelease, kSeparator});
            add({kExitBuy, kExitSell, kSeparator});
            if (buyTrades)
                add({kHedgeBuy});
            if (buyHedged)
                add({kDeHedgeBuy});
            if (sellTrades)
                add({kHedgeSell});
            if (sellHedged)
                add({kDeHedgeSell});
        } else if (exitBuy == "1") {
            // With the buy side exiting, only the sell side's hedge entries remain. Both flags at
            // 1 also take this branch, and flag values other than 0 and 1 add nothing.
            if (sellTrades)
                add({kHedgeSell});
            if (sellHedged)
                add({kDeHedgeSell});
        } else if (exitSell == "1") {
            if (buyTrades)
                add({kHedgeBuy});
            if (buyHedged)
                add({kDeHedgeBuy});
        }
    }
    return menu;
}

MenuAction sessionMenuAction(int menuCommand, std::string_view session, std::string_view hedgeMagnitude) {
    // A hedge magnitude of 4 or more blocks Hedge Buy and Hedge Sell, which then give an action
    // with no command; DeHedge is never blocked.
    const bool hedgeAllowed = designer::readInt(hedgeMagnitude) < 4;
    switch (menuCommand) {
        case ids::kMenuManual:
            // Manual and Orders also name the window the caller should open for the session.
            return {valuesSessionCommand(session), MenuWindow::SessionValues};
        case ids::kMenuOrders:
            return {dataSessionCommand(session), MenuWindow::TradeDialog};
        case ids::kMenuSuspend:
            return {suspendSessionCommand(session, true)};
        case ids::kMenuRestart:
            return {suspendSessionCommand(session, false)};
        case ids::kMenuKeepBuySell:
            return {keepBuySellCommand(session, true)};
        case ids::kMenuRelease:
            return {keepBuySellCommand(session, false)};
        case ids::kMenuEnd:
            return {exitSessionCommand(session, SessionExit::End)};
        case ids::kMenuExitBuy:
            return {exitSessionCommand(session, SessionExit::ExitBuy)};
        case ids::kMenuExitSell:
            return {exitSessionCommand(session, SessionExit::ExitSell)};
        case ids::kMenuCloseBuy:
            return {closeSessionCommand(session, Side::Buy)};
        case ids::kMenuCloseSell:
            return {closeSessionCommand(session, Side::Sell)};
        case ids::kMenuHedgeBuy:
            return {hedgeAllowed ? std::optional{hedgeSessionCommand(session, Side::Buy, true)}
                                 : std::nullopt};
        case ids::kMenuDeHedgeBuy:
            return {hedgeSessionCommand(session, Side::Buy, false)};
        case ids::kMenuHedgeSell:
            return {hedgeAllowed ? std::optional{hedgeSessionCommand(session, Side::Sell, true)}
                                 : std::nullopt};
        case ids::kMenuDeHedgeSell:
            return {hedgeSessionCommand(session, Side::Sell, false)};
        // Unknown ids, including the separator's 0, give an empty action.
        default:
            return {};
    }
}

bool isSwitchColumn(int column) {
    // Every column in the closed range from the Start to the DeHedge switch counts, so the switch
    // column constants must stay contiguous in that order.
    return column >= column::kStartAutomatic && column <= column::kDehedgeAutomatic;
}

bool switchEditAllowed(std::string_view startRule) {
    // Rows whose start rule is S take no switch edits.
    return startRule != "S";
}

std::optional<std::string> switchEditCommand(int column, std::string_view engine, std::string_view session,
                                             bool automatic) {
    switch (column) {
        case column::kStartAutomatic:
            // Only the Start switch is addressed to the engine; the other switches go to the
            // session.
            return sessionSwitchCommand(Switch::Start, engine, automatic);
        case column::kExitAutomatic:
            return sessionSwitchCommand(Switch::Exit, session, automatic);
        case column::kBuySellAutomatic:
            return sessionSwitchCommand(Switch::BuySell, session, automatic);
        case column::kHedgeAutomatic:
            return sessionSwitchCommand(Switch::Hedge, session, automatic);
        case column::kDehedgeAutomatic:
            return sessionSwitchCommand(Switch::DeHedge, session, automatic);
        default:
            return std::nullopt;
    }
}

Rgb switchTextColour(std::string_view text) {
    return text == "Auto" ? panel::colour::kGrey : panel::colour::kLightGrey;
}

}  // namespace meridan::panel::ui
