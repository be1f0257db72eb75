/*
 * Tests the free functions of session_view: sessionMenu builds a context menu from a record's
 * slots, sessionMenuAction turns a chosen menu command into the text sent to the terminal plus a
 * window to open, and redrawCellLook picks a cell's look from its column and text.
 * hedgeWhiteColumns, switchEditCommand and switchEditAllowed are checked directly. The menu,
 * action and look tests are tables of gtest value parameters; each case's name field becomes its
 * gtest name, so a failure reports which case broke.
 */
#include "panel/ui/session_view.h"

#include <gtest/gtest.h>

#include <map>

#include "panel/ui/ids.h"

namespace {

using namespace meridan::panel;
using namespace meridan::panel::ui;

// Slots missing from the map stay unset on the record.
SessionRecord recordOf(const std::map<int, std::string>& slots) {
    SessionRecord record;
    for (const auto& [n, text] : slots)
        record.setSlot(n, text);
    return record;
}

// The menu as one line: texts joined by "|", a separator as "-".
std::string menuLine(const std::vector<MenuEntry>& menu) {
    std::string line;
    for (const auto& entry : menu)
        line += (line.empty() ? "" : "|") + (entry.command == 0 ? std::string("-") : std::string(entry.text));
    return line;
}

// name becomes the gtest case name, so it must contain only letters, digits and underscores.
struct MenuCase {
    const char* name;
    std::map<int, std::string> slots;
    std::string expected;
};

class SessionMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(SessionMenu, OffersTheEntriesOfTheSessionState) {
    EXPECT_EQ(menuLine(sessionMenu(recordOf(GetParam().slots))), GetParam().expected);
}

// The entries a start rule other than "S" begins with; the "S" case lacks Manual, Suspend and
// Restart.
const std::string kHead = "Manual|-|Orders|-|End|-|Suspend|Restart|-";

// Traced cases: BUYSELL with both exit flags 0 adds KeepBuySell, Release, Exit Buy and Exit Sell;
// a Close entry appears only for a side whose trade count is above 0 (two buys, no sells gives
// only Close Buy); setting one exit flag to 1 drops that side's entries and leaves one Hedge entry
// for the other side; operation "WAIT" gives only kHead even with 5 buy trades.
INSTANTIATE_TEST_SUITE_P(
    ByOperation, SessionMenu,
    ::testing::Values(
        MenuCase{"BuySellBothOpenTwoBuysHedgeTypeOne",
                 {{slot::kStartRule, "A"},
                  {slot::kOperation, "BUYSELL"},
                  {slot::kExitBuyFlag, "0"},
                  {slot::kExitSellFlag, "0"},
                  {slot::kBuyTrades, "2"},
                  {slot::kSellTrades, "0"},
                  {slot::kHedgeType, "1"}},
                 kHead + "|Close Buy|-|KeepBuySell|Release|-|Exit Buy|Exit Sell|-|Hedge Buy|DeHedge Buy"},
        MenuCase{"ManualStartRuleHasNoSwitchEntries",
                 {{slot::kStartRule, "S"},
                  {slot::kOperation, "BUYSELL"},
                  {slot::kExitBuyFlag, "0"},
                  {slot::kExitSellFlag, "0"},
                  {slot::kBuyTrades, "0"},
                  {slot::kSellTrades, "1"},
                  {slot::kHedgeType, "2"}},
                 "Orders|-|End|-|Close Sell|-|Exit Buy|Exit Sell|-|DeHedge Buy|Hedge Sell|DeHedge Sell"},
        MenuCase{"BuyWithTrades",
                 {{slot::kStartRule, "B"},
                  {slot::kOperation, "BUY"},
                  {slot::kBuyTrades, "3"},
                  {slot::kHedgeType, "2"}},
                 kHead + "|Close Buy|-|Hedge Buy|DeHedge Buy"},
        MenuCase{"BuyWithoutTradesNotHedged",
                 {{slot::kStartRule, "B"},
                  {slot::kOperation, "BUY"},
                  {slot::kBuyTrades, "0"},
                  {slot::kHedgeType, "0"}},
                 kHead},
        MenuCase{"SellWithTradesHedgeTypeZero",
                 {{slot::kStartRule, "C"},
                  {slot::kOperation, "SELL"},
                  {slot::kSellTrades, "1"},
                  {slot::kHedgeType, "0"}},
                 kHead + "|Close Sell|-|Hedge Sell|DeHedge Sell"},
        MenuCase{"SellSideOnlyAfterBuyExit",
                 {{slot::kStartRule, "C"},
                  {slot::kOperation, "BUYSELL"},
                  {slot::kExitBuyFlag, "1"},
                  {slot::kExitSellFlag, "0"},
                  {slot::kBuyTrades, "0"},
                  {slot::kSellTrades, "4"},
                  {slot::kHedgeType, "1"}},
                 kHead + "|Close Sell|-|Hedge Sell"},
        MenuCase{"BuySideOnlyAfterSellExit",
                 {{slot::kStartRule, "C"},
                  {slot::kOperation, "BUYSELL"},
                  {slot::kExitBuyFlag, "0"},
                  {slot::kExitSellFlag, "1"},
                  {slot::kBuyTrades, "1"},
                  {slot::kSellTrades, "0"},
                  {slot::kHedgeType, "0"}},
                 kHead + "|Close Buy|-|Hedge Buy"},
        MenuCase{"OtherOperationOnlyTheCommonEntries",
                 {{slot::kStartRule, "D"}, {slot::kOperation, "WAIT"}, {slot::kBuyTrades, "5"}},
                 kHead}),
    [](const auto& info) { return std::string(info.param.name); });

// sent is nullopt when nothing is sent to the terminal; opens is the window the action asks for.
struct ActionCase {
    const char* name;
    int command;
    std::string magnitude;
    std::optional<std::string> sent;
    MenuWindow opens;
};

class SessionMenuAction : public ::testing::TestWithParam<ActionCase> {};

TEST_P(SessionMenuAction, SendsTheSessionCommand) {
    // Every case uses session "7", and each expected text ends in a space after the closing
    // bracket.
    const MenuAction action = sessionMenuAction(GetParam().command, "7", GetParam().magnitude);
    EXPECT_EQ(action.command, GetParam().sent);
    EXPECT_EQ(action.opens, GetParam().opens);
}

// Hedge arguments are side (0 buy, 1 sell) then 1 to hedge or 0 to dehedge. The magnitude matters
// only when hedging: "3" and "" send, "4" and "9" send nothing, while DeHedge sends whatever it
// is. Command 4711 yields neither a command nor a window.
INSTANTIATE_TEST_SUITE_P(
    Commands, SessionMenuAction,
    ::testing::Values(
        ActionCase{"Manual", ids::kMenuManual, "", "VALUESSESSION 7 = [1] ", MenuWindow::SessionValues},
        ActionCase{"Orders", ids::kMenuOrders, "", "DATASESSION 7 = [-1] ", MenuWindow::TradeDialog},
        ActionCase{"Suspend", ids::kMenuSuspend, "", "SUSPENDSESSION 7 = [1] ", MenuWindow::None},
        ActionCase{"Restart", ids::kMenuRestart, "", "SUSPENDSESSION 7 = [0] ", MenuWindow::None},
        ActionCase{"KeepBuySell", ids::kMenuKeepBuySell, "", "KBSSESSION 7 = [1] ", MenuWindow::None},
        ActionCase{"Release", ids::kMenuRelease, "", "KBSSESSION 7 = [0] ", MenuWindow::None},
        ActionCase{"End", ids::kMenuEnd, "", "EXITSESSION 7 = [-1] ", MenuWindow::None},
        ActionCase{"ExitBuy", ids::kMenuExitBuy, "", "EXITSESSION 7 = [0] ", MenuWindow::None},
        ActionCase{"ExitSell", ids::kMenuExitSell, "", "EXITSESSION 7 = [1] ", MenuWindow::None},
        ActionCase{"CloseBuy", ids::kMenuCloseBuy, "", "CLOSESESSION 7 = [0] ", MenuWindow::None},
        ActionCase{"CloseSell", ids::kMenuCloseSell, "", "CLOSESESSION 7 = [1] ", MenuWindow::None},
        ActionCase{"HedgeBuyBelowFour", ids::kMenuHedgeBuy, "3", "HEDGESESSION 7 = [0 1] ", MenuWindow::None},
        ActionCase{"HedgeBuyAtFourSendsNothing", ids::kMenuHedgeBuy, "4", std::nullopt, MenuWindow::None},
        ActionCase{"HedgeSellEmptyMagnitude", ids::kMenuHedgeSell, "", "HEDGESESSION 7 = [1 1] ",
                   MenuWindow::None},
        ActionCase{"HedgeSellAboveFourSendsNothing", ids::kMenuHedgeSell, "9", std::nullopt,
                   MenuWindow::None},
        ActionCase{"DeHedgeBuyWhateverTheMagnitude", ids::kMenuDeHedgeBuy, "9", "HEDGESESSION 7 = [0 0] ",
                   MenuWindow::None},
        ActionCase{"DeHedgeSell", ids::kMenuDeHedgeSell, "", "HEDGESESSION 7 = [1 0] ", MenuWindow::None},
        ActionCase{"UnknownCommand", 4711, "", std::nullopt, MenuWindow::None}),
    [](const auto& info) { return std::string(info.param.name); });

struct LookCase {
    const char* name;
    int column;
    std::string text;
    // nullopt means the column gets no look at all.
    std::optional<CellLook> look;
};

class RedrawLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(RedrawLook, ColoursTheChangedCell) {
    EXPECT_EQ(redrawCellLook(GetParam().column, GetParam().text), GetParam().look);
}

constexpr Rgb kGrey{169, 169, 169};
constexpr Rgb kLightGrey{220, 220, 220};
constexpr Rgb kWhite{255, 255, 255};

// Switch columns 4, 6 and 8 are grey for "Auto" and light grey for anything else, empty included.
// Columns 10 and 13 are ivory whatever the text. Columns 14 and 15 pair dark green with zero or
// positive values and dark red with negative ones. Column 16 pairs negative values with dark red
// but leaves positive ones without a second part, while 17 gives "4" dark green. Columns 0, 9 and
// 26 get no look.
INSTANTIATE_TEST_SUITE_P(
    Columns, RedrawLook,
    ::testing::Values(LookCase{"AutoSwitchGrey", 4, "Auto", CellLook{kGrey, std::nullopt}},
                      LookCase{"ManualSwitchLightGrey", 8, "Manual", CellLook{kLightGrey, std::nullopt}},
                      LookCase{"EmptySwitchLightGrey", 6, "", CellLook{kLightGrey, std::nullopt}},
                      LookCase{"LotsIvory", 10, "0.10", CellLook{look::kIvory, std::nullopt}},
                      LookCase{"TradesIvory", 13, "-", CellLook{look::kIvory, std::nullopt}},
                      LookCase{"BuyProfitGain", 14, "12.5", CellLook{look::kIvory, look::kDarkGreen}},
                      LookCase{"SellProfitZeroIsGain", 15, "0", CellLook{look::kIvory, look::kDarkGreen}},
                      LookCase{"SellProfitLoss", 15, "-3.20", CellLook{look::kIvory, look::kDarkRed}},
                      LookCase{"BuyHedgeLoss", 16, "-1", CellLook{look::kBuyHedge, look::kDarkRed}},
                      LookCase{"BuyHedgeGainKeepsDefaultText", 16, "4",
                               CellLook{look::kBuyHedge, std::nullopt}},
                      LookCase{"SellHedgeGain", 17, "4", CellLook{look::kSellHedge, look::kDarkGreen}},
                      LookCase{"ProfitLoss", 18, "-0.01", CellLook{kWhite, look::kDarkRed}},
                      LookCase{"TotalProfitGain", 19, "100", CellLook{kWhite, std::nullopt}},
                      LookCase{"SessionNumberUncoloured", 0, "7", std::nullopt},
                      LookCase{"HedgeMagnitudeUncoloured", 9, "2", std::nullopt},
                      LookCase{"EngineUncoloured", 26, "-5", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Only "1" and "0" narrow to one column; empty or non-numeric text falls back to both.
TEST(HedgeWhitening, ByHedgeType) {
    EXPECT_EQ(hedgeWhiteColumns("1"), (std::vector<int>{16}));
    EXPECT_EQ(hedgeWhiteColumns("0"), (std::vector<int>{17}));
    EXPECT_EQ(hedgeWhiteColumns("2"), (std::vector<int>{16, 17}));
    EXPECT_EQ(hedgeWhiteColumns(""), (std::vector<int>{16, 17}));
    EXPECT_EQ(hedgeWhiteColumns("x"), (std::vector<int>{16, 17}));
}

// Column 4 addresses engine "2" and the others session "7"; the flag becomes the bracket value, 1
// for true, except column 6, where true sends 0 and false sends 1. Column 9 has no command.
TEST(SwitchEdit, StartGoesToTheEngineTheOthersToTheSession) {
    EXPECT_EQ(switchEditCommand(4, "2", "7", true), "STARTAENGINE 2 = [1] ");
    EXPECT_EQ(switchEditCommand(5, "2", "7", false), "EXITASESSION 7 = [0] ");
    EXPECT_EQ(switchEditCommand(6, "2", "7", true), "SUSPENDSESSION 7 = [0] ");
    EXPECT_EQ(switchEditCommand(6, "2", "7", false), "SUSPENDSESSION 7 = [1] ");
    EXPECT_EQ(switchEditCommand(7, "2", "7", true), "HEDGEASESSION 7 = [1] ");
    EXPECT_EQ(switchEditCommand(8, "2", "7", true), "DEHEDGEASESSION 7 = [1] ");
    EXPECT_EQ(switchEditCommand(9, "2", "7", true), std::nullopt);
    EXPECT_FALSE(switchEditAllowed("S"));
    EXPECT_TRUE(switchEditAllowed("R"));
}

}  // namespace
