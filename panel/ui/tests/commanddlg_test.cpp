/*
 * Drives one terminal page of the main window through a fake link. Snapshots and other framed
 * messages go in as text, and the tests check what the session list, rule strip and status line
 * show and which commands go out. Session describes one row of an ENGINE snapshot, and property
 * and snapshot turn it into message text. The fixture opens two terminals, connects the first, and
 * formats dates as D plus seconds so cell texts are predictable. Mouse and keyboard input go
 * through QTest on the list's viewport, as a user's would.
 */
#include "panel/ui/commanddlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "panel/dialogs/autodlg.h"
#include "panel/dialogs/ids.h"
#include "panel/ui/ids.h"
#include "ui_test_support.h"

namespace {

using namespace meridan::panel;
using namespace meridan::panel::ui;
using namespace meridan::panel::ui::testing_support;
using meridan::controls::CListCtrlEx;
using meridan::controls::findControl;
namespace ids = meridan::panel::ui::ids;
namespace dialog_ids = meridan::panel::ids;

// A session of an "ENGINE" snapshot.
struct Session {
    std::string number;
    long startDate;
    int rule;  // 0 "A" .. 18 "S"
    // 0 is a buy session, 1 a sell session and 2 buy and sell, going by the rows and menus the
    // tests expect.
    int operation;
    std::string engine = "2";
    std::string hedgeType = "2";
    // One digit read as the hedge magnitude; 4 or more blocks hedging.
    char magnitude = '2';
    const char* switchMask = "06";  // Buy/Sell and Exit automatic
    char exitBuy = '0';
    char exitSell = '0';
    std::string buyTrades = "1";
    std::string sellTrades = "1";
};

// Builds the fixed-width Property text one character per field after the two-digit rule: the
// operation, fixed fields, the magnitude, fixed fields, the exit flags and the switch mask. An
// operation above 9 would shift every field after it.
std::string property(const Session& s) {
    char rule[3];
    // Rule 0 gives "00" and rule 18 gives "18"; the buffer holds two digits and the terminator.
    std::snprintf(rule, sizeof rule, "%02d", s.rule);
    std::string text = "0000000000";
    text += rule;
    text += std::to_string(s.operation);
    text += "0020050000";  // direction, pip step, max count, recovery mode and value
    text += s.magnitude;
    text += "00";  // order type, keep buy/sell
    text += '1';   // exit mode
    text += s.exitBuy;
    text += s.exitSell;
    text += s.switchMask;
    return text;
}

// Example: item("Number", "2") gives "Number = [2] ".
std::string item(const std::string& key, const std::string& value) {
    return key + " = [" + value + "] ";
}

std::string snapshot(const std::vector<Session>& sessions, const std::string& accountProfit = "5") {
    // The Number item carries the session count, and each session then adds its items in the order
    // below.
    std::string text = "*ENGINE " + item("Number", std::to_string(sessions.size()));
    for (const Session& s : sessions) {
        text += item("Session", s.number) + item("StartDate", std::to_string(s.startDate)) +
                item("Engine", s.engine) + item("Start", "Auto") + item("BuyLot", "0.20") +
                item("SellLot", "0.10") + item("NbrBuy", s.buyTrades) + item("NbrSell", s.sellTrades) +
                item("BProfit", "12.5") + item("SProfit", "-3.25") + item("HedgeBuyProfit", "-1.5") +
                item("HedgeSellProfit", "4") + item("HedgeType", s.hedgeType) + item("Profit", "9.25") +
                item("TotalProfit", "-0.75") + item("Property", property(s));
    }
    // The closing group with engine -1 carries the account's profit and equity, and the final star
    // ends the message.
    text += item("Engine", "-1") + item("Profit", accountProfit) + item("Equity", "10250.00") + "*";
    return text;
}

class TerminalPageTest : public ::testing::Test {
  protected:
    TerminalPageTest() : panel({"T1,5001", "T2,5002"}) {
        // Dates become D plus the seconds, so start date 100 shows as D100.
        panel.model().setDateFormatter([](std::int64_t s) { return "D" + std::to_string(s); });
        panel.window->show();
        // Port 5001 is terminal T1, shown on page 0.
        connection = panel.link->connect(5001);
        page = panel.window->page(0);
        list = page->sessionList();
    }

    // Opens the editor of a cell as the user does; double clicks are kept apart so that none is read as the
    // second click of the one before.
    void doubleClick(int row, int column) {
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        const QPoint at = cellCentre(row, column);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    QPoint cellCentre(int row, int column) {
        // Scrolling first keeps the cell inside the viewport, so its rectangle is a real on-screen
        // position.
        list->scrollTo(list->model()->index(row, column));
        return list->visualRect(list->model()->index(row, column)).center();
    }
    void selectRow(int row) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCentre(row, 0)); }
    QColor background(int row, int column) { return list->backgroundAt(row, column); }
    QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        // Separators read as "-", so a whole menu compares as one list.
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }
    QAction* action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    PanelFixture panel;
    ConnectionHandle connection;
    CCommandDlg* page = nullptr;
    CListCtrlEx* list = nullptr;
};

TEST_F(TerminalPageTest, SessionListHasTheTwentySevenColumns) {
    ASSERT_EQ(list->columnCount(), kSessionColumnCount);
    // The range-for keeps its own counter c, starting at 0 and stepped at the end of each pass.
    for (int c = 0; const SessionColumn& column : sessionColumns()) {
        EXPECT_EQ(list->columnTitle(c).toStdString(), column.title) << c;
        // Sized for the font in use: every title whole, at most in two lines.
        EXPECT_GE(list->columnWidth(c), list->titleWidth(c)) << c;
        const auto* info = list->columnInfo(c);
        // A column without info is expected to have sort type 0.
        EXPECT_EQ(info != nullptr ? info->sortType : 0, column.sort) << c;
        ++c;
    }
    EXPECT_EQ(list->verticalHeader()->defaultSectionSize(), 20);
    EXPECT_EQ(findControl<CListCtrlEx>(page, ids::kSessionList), list);
    EXPECT_EQ(page->property("templateId").toInt(), CCommandDlg::IDD);
}

TEST_F(TerminalPageTest, SnapshotRowsFollowTheRecordsWithTheirColours) {
    Session sell{"7", 100, 0, 1};
    sell.hedgeType = "1";
    ASSERT_EQ(panel.link->receive(connection, snapshot({sell})), 1);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->text(0, 0), "7");
    EXPECT_EQ(list->text(0, 1), "D100");
    // Rule 0 shows as A and operation 1 as SELL.
    EXPECT_EQ(list->text(0, 2), "A");
    EXPECT_EQ(list->text(0, 3), "SELL");
    // A sell session has no buy side.
    for (int column : {10, 12, 14, 17})
        EXPECT_EQ(list->text(0, column), "-") << column;
    EXPECT_EQ(list->text(0, 11), "0.10");
    EXPECT_EQ(list->text(0, 26), "2");

    EXPECT_EQ(background(0, 4), QColor(169, 169, 169));  // Start "Auto"
    EXPECT_EQ(background(0, 7), QColor(220, 220, 220));  // Hedge "Manual"
    EXPECT_EQ(background(0, 11), QColor(255, 255, 240));
    EXPECT_EQ(list->textColorAt(0, 15), QColor(128, 0, 0));  // S Profit -3.25
    EXPECT_EQ(list->textColorAt(0, 19), QColor(128, 0, 0));  // Total Profit -0.75
    EXPECT_EQ(background(0, 19), QColor(255, 255, 255));
    // Hedge type 1: the buy-hedge column is whitened, the sell-hedge one keeps its colour.
    EXPECT_EQ(background(0, 16), QColor(255, 255, 255));
    EXPECT_EQ(background(0, 17), QColor(255, 128, 128));

    // The next snapshot names two other sessions: they get rows at the top, the old row goes.
    ASSERT_EQ(panel.link->receive(connection, snapshot({{"8", 200, 1, 0}, {"9", 300, 2, 2}})), 1);
    ASSERT_EQ(list->rowCount(), 2);
    // Each new row goes in at the top, so 9, inserted after 8, ends up first.
    EXPECT_EQ(list->text(0, 0), "9");
    EXPECT_EQ(list->text(1, 0), "8");
    EXPECT_EQ(list->text(1, 11), "-");  // a buy session has no sell side
    // Hedge type 2 whitens both hedge columns.
    EXPECT_EQ(background(1, 16), QColor(255, 255, 255));
    EXPECT_EQ(background(1, 17), QColor(255, 255, 255));
}

TEST_F(TerminalPageTest, RuleFlagsColourTheStripAndTheRows) {
    ASSERT_EQ(panel.link->receive(connection, snapshot({{"7", 100, 0, 0}, {"8", 200, 1, 1}})), 1);
    // The row is looked up from the record because new rows go on top, so list order is not
    // snapshot order.
    const int buyRow = page->rowOfRecord(*panel.model().page(0).info.sessions[0]);
    ASSERT_GE(buyRow, 0);
    ASSERT_EQ(list->text(buyRow, 0), "7");
    // Start flag BUY for rule A; state flags: 3 buy rules, 1 sell, 0 exit buy, 2 exit sell.
    panel.link->receive(connection,
                        "*RULEFLAGS BUY = [1] SELL = [0] BUYSELL = [0] BUY = [7] SELL = [1] EXIT BUY = [0] "
                        "EXIT SELL = [3] *");
    EXPECT_EQ(background(buyRow, 4), QColor(0, 255, 0));  // Start Automatic: rule A would start a buy
    EXPECT_EQ(background(buyRow, 6), QColor(0, 255, 0));  // Buy/Sell Automatic: rule A says buy

    const auto label = [&](int id) { return findControl<QLabel>(page, id); };
    EXPECT_EQ(label(ids::kStripBuy)->text(), "3");
    EXPECT_EQ(label(ids::kStripSell)->text(), "1");
    EXPECT_EQ(label(ids::kStripExitBuy)->text(), "0");
    EXPECT_EQ(label(ids::kStripExitSell)->text(), "2");
    EXPECT_EQ(label(ids::kStripOrientation)->text(), "SIDEWAY");
    QLabel* rules = label(ids::kStripRules);
    EXPECT_EQ(rules->text(), "5/1");
    EXPECT_TRUE(rules->autoFillBackground());
    EXPECT_EQ(rules->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(rules->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_FALSE(label(ids::kStripSell)->autoFillBackground());
    EXPECT_EQ(label(ids::kStripOrientation)->palette().color(QPalette::Window), QColor(169, 169, 169));

    // Rule Q as a sell state flag turns the market down; the cleared start flag gives the cell back its grey.
    panel.link->receive(connection, "*RULEFLAGS BUY = [0] SELL = [0] BUYSELL = [0] SELL = [65536] *");
    EXPECT_EQ(label(ids::kStripOrientation)->text(), "DOWN");
    EXPECT_EQ(label(ids::kStripOrientation)->palette().color(QPalette::Window), QColor(199, 21, 133));
    EXPECT_EQ(background(buyRow, 4), QColor(169, 169, 169));
}

TEST_F(TerminalPageTest, AnnouncementsGoToTheStatusLineAndAreSpokenWhenSwitchedOn) {
    QLabel* status = page->statusLine();
    // The status line is also reachable by its object name.
    ASSERT_EQ(status, page->findChild<QLabel*>(ids::kStatusLineName));
    EXPECT_EQ(status->text(), "T1 Connected");

    panel.link->receive(connection, "*NEWS Description = [ECB holds rates] *");
    EXPECT_EQ(status->text(), "ECB holds rates");
    // NEWS text is shown in red; the SYSTEM text below is not.
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(panel.sounds.spoken.empty());  // the News sound switch is off

    panel.link->receive(connection, "*SET_PROPERTIES Sound = [9] *");  // News and System
    panel.link->receive(connection, "*SYSTEM Code = [Trade context busy] *");
    EXPECT_EQ(status->text(), "Trade context busy");
    EXPECT_NE(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    panel.link->receive(connection, "*OPERATION Code = [Order opened] *");  // Operations is off
    panel.link->receive(connection, "*NEWS Description = [NFP beats] *");
    // Only texts whose switch is on are spoken, in arrival order, so the OPERATION text is not
    // among them.
    EXPECT_EQ(panel.sounds.spoken, (std::vector<std::string>{"Trade context busy", "NFP beats"}));

    panel.link->receive(connection, "*SOUND File = [alert.wav] *");
    EXPECT_EQ(panel.sounds.played, (std::vector<std::string>{".//sounds/alert.wav"}));
}

TEST_F(TerminalPageTest, SwitchCellsAreEditedInPlaceExceptOnManualStartRows) {
    Session manualStart{"8", 200, 18, 0};  // start rule S
    ASSERT_EQ(panel.link->receive(connection, snapshot({{"7", 100, 0, 2}, manualStart})), 1);
    // Session 8 is on top as the newer row.
    ASSERT_EQ(list->text(0, 0), "8");
    ASSERT_EQ(list->text(1, 0), "7");

    doubleClick(0, 6);
    EXPECT_FALSE(list->isEditing()) << "no switch editing on a start rule S row";

    // Buy/Sell Automatic of session 7 shows "Auto"; switch it to manual with the editor.
    ASSERT_EQ(list->text(1, 6), "Auto");
    doubleClick(1, 6);
    ASSERT_TRUE(list->isEditing());
    auto* editor = qobject_cast<CAutoDlg*>(list->activeEditor());
    ASSERT_NE(editor, nullptr);
    // The editor opens on the cell's current value, Automatic for "Auto".
    EXPECT_EQ(editor->choice(), CAutoDlg::Automatic);
    QTest::mouseClick(findControl<QRadioButton>(editor, dialog_ids::kAutoDlgManual), Qt::LeftButton);
    // Return commits the choice: the command is sent, the cell text changes, and its colour
    // follows the switch colour rule.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_FALSE(list->isEditing());
    EXPECT_EQ(panel.link->texts(), (std::vector<std::string>{"SUSPENDSESSION 7 = [1] "}));
    EXPECT_EQ(list->text(1, 6), "Manual");
    EXPECT_EQ(background(1, 6), QColor(220, 220, 220));

    // Start Automatic goes to the session's engine; Escape sends nothing.
    doubleClick(1, 4);
    ASSERT_TRUE(list->isEditing());
    QTest::keyClick(list->activeEditor(), Qt::Key_Escape);
    // Still one command: Escape closed the editor without sending.
    EXPECT_EQ(panel.link->sent.size(), 1u);
    doubleClick(1, 4);
    QTest::mouseClick(findControl<QRadioButton>(list->activeEditor(), dialog_ids::kAutoDlgManual),
                      Qt::LeftButton);
    QTest::keyClick(list->activeEditor(), Qt::Key_Return);
    // Start Automatic names engine 2, the Session default, not session 7.
    EXPECT_EQ(panel.link->texts().back(), "STARTAENGINE 2 = [0] ");
    // Every command went to this page's terminal, framed.
    for (const Sent& s : panel.link->sent)
        EXPECT_EQ(s.connection, connection);
}

TEST_F(TerminalPageTest, SessionMenuNeedsAConnectionAndASelectedRow) {
    Session s{"7", 100, 0, 2};
    s.buyTrades = "2";
    s.sellTrades = "0";
    s.hedgeType = "1";
    s.magnitude = '4';
    ASSERT_EQ(panel.link->receive(connection, snapshot({s})), 1);
    // Without a selected row there is no menu.
    EXPECT_EQ(page->makeSessionMenu(), nullptr) << "no row selected";
    selectRow(0);
    auto menu = page->makeSessionMenu();
    ASSERT_NE(menu, nullptr);
    // Operation 2 with 2 buy trades, 0 sell trades and hedge type 1 gives Close Buy alone. Then
    // come the entries for both exit flags at 0, with Hedge Buy and DeHedge Buy but no sell hedge
    // entries.
    EXPECT_EQ(menuTexts(menu.get()),
              QStringList({"Manual", "-", "Orders", "-", "End", "-", "Suspend", "Restart", "-", "Close Buy",
                           "-", "KeepBuySell", "Release", "-", "Exit Buy", "Exit Sell", "-", "Hedge Buy",
                           "DeHedge Buy"}));
    // Without the windows they open, "Manual" and "Orders" are offered disabled.
    EXPECT_FALSE(action(menu.get(), "Manual")->isEnabled());
    EXPECT_FALSE(action(menu.get(), "Orders")->isEnabled());

    action(menu.get(), "Hedge Buy")->trigger();  // hedge magnitude 4: nothing is sent
    EXPECT_TRUE(panel.link->sent.empty());
    action(menu.get(), "End")->trigger();
    action(menu.get(), "DeHedge Buy")->trigger();
    // DeHedge Buy is sent even though Hedge Buy was blocked by the magnitude.
    EXPECT_EQ(panel.link->texts(),
              (std::vector<std::string>{"EXITSESSION 7 = [-1] ", "HEDGESESSION 7 = [0 0] "}));

    panel.link->disconnect(connection);
    // Disconnecting keeps the rows in the list.
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(page->makeSessionMenu(), nullptr) << "no menu without a connection";
}

TEST_F(TerminalPageTest, RightClickShowsTheMenuOfTheClickedRow) {
    ASSERT_EQ(panel.link->receive(connection, snapshot({{"7", 100, 0, 0}, {"8", 200, 1, 1}})), 1);
    // Row 1 is session 7, the older row below 8.
    const QPoint at = cellCentre(1, 2);
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
    QStringList shown;
    // QMenu runs its own event loop while shown. A zero timer fires inside that loop, reads the
    // popup, triggers Suspend, and closes the menu so that sendEvent returns.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        shown = menuTexts(menu);
        if (QAction* suspend = action(menu, "Suspend"))
            suspend->trigger();
        menu->close();
    });
    // The context menu event is sent directly, so the test does not depend on how the platform
    // turns a right click into one.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    ASSERT_FALSE(shown.isEmpty()) << "no menu popped up";
    EXPECT_EQ(shown.front(), "Manual");
    EXPECT_EQ(panel.link->texts(), (std::vector<std::string>{"SUSPENDSESSION 7 = [1] "}));
}

TEST(TerminalPageWindows, OrdersAndManualOpenTheirWindowsOnce) {
    // Only the trade dialog, retarget and session values factories are set; the others are not
    // used by this test.
    WindowFactories windows;
    int tradeDialogs = 0;
    int valueDialogs = 0;
    std::vector<std::string> retargets;
    windows.tradeDialog = [&](CMainDialog& owner, std::size_t, std::shared_ptr<SessionRecord>) {
        ++tradeDialogs;
        auto* dialog = new QWidget(&owner, Qt::Window);
        // Delete-on-close lets the main window's pointer to the dialog return to nullptr once the
        // dialog is closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    };
    windows.retargetTradeDialog = [&](QWidget*, std::size_t page, std::shared_ptr<SessionRecord> session) {
        retargets.push_back(std::to_string(page) + ":" + session->slot(slot::kSession));
    };
    windows.sessionValues = [&](CMainDialog& owner, std::size_t, std::shared_ptr<SessionRecord>) {
        ++valueDialogs;
        auto* dialog = new QWidget(&owner, Qt::Window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    };
    PanelFixture panel({"T1,5001"}, windows);
    panel.window->show();
    const auto connection = panel.link->connect(5001);
    CCommandDlg* page = panel.window->page(0);
    ASSERT_EQ(panel.link->receive(connection, snapshot({{"7", 100, 0, 0}, {"8", 200, 1, 1}})), 1);
    // Row 1 is session 7 because session 8 is newer and on top.
    page->sessionList()->selectRow(1);  // session 7
    page->runMenuCommand(ids::kMenuOrders);
    ASSERT_NE(panel.window->tradeDialog(), nullptr);
    EXPECT_EQ(panel.window->tradeSession()->slot(slot::kSession), "7");
    page->sessionList()->selectRow(0);  // "Orders" on session 8 points the open dialog at it
    // A second Orders reuses the open trade dialog through retargetTradeDialog instead of building
    // another.
    page->runMenuCommand(ids::kMenuOrders);
    EXPECT_EQ(tradeDialogs, 1);
    EXPECT_EQ(panel.window->tradeSession()->slot(slot::kSession), "8");
    EXPECT_EQ(retargets, (std::vector<std::string>{"0:8"}));

    page->runMenuCommand(ids::kMenuManual);
    page->runMenuCommand(ids::kMenuManual);  // one session values dialog at a time
    EXPECT_EQ(valueDialogs, 1);
    // Each Orders sends DATASESSION, but the second Manual sent nothing while its dialog was open.
    EXPECT_EQ(panel.link->texts(), (std::vector<std::string>{"DATASESSION 7 = [-1] ", "DATASESSION 8 = [-1] ",
                                                             "VALUESSESSION 8 = [1] "}));
    panel.window->sessionValuesDialog()->close();
    // Qt deletes a closed delete-on-close widget later in the event loop, so the test waits for
    // the pointer to clear.
    WAIT_TRUE(panel.window->sessionValuesDialog() == nullptr, 5000);
    page->runMenuCommand(ids::kMenuManual);
    // With the dialog gone, Manual builds a new one.
    EXPECT_EQ(valueDialogs, 2);
}

}  // namespace
