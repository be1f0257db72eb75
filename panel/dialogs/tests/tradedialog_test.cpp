/*
 * Drives CTradeDialog through its widgets as a trader would, and checks the labels it shows, its
 * order list and the bytes it sends. Each TradeDialogTest puts session 7 and ask and bid prices on
 * page 0, then opens a dialog on that page and session. Tests change session slots or page prices,
 * then call updateFigures or wait for the dialog's own timer. They click buttons and read the
 * labels, the list rows and what the fixture's link recorded. Controls are looked up by the ids in
 * the trade id namespace.
 */
#include "panel/dialogs/tradedialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "accessibility.h"
#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "controls/listlogic.h"
#include "dialog_test_support.h"
#include "panel/dialogs/ids.h"

using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::CListCtrlEx;
using meridan::controls::findControl;
namespace trade = meridan::panel::ids::trade;

namespace {

// A fresh record whose only slot set is its session number, so every other figure must be set by
// the test.
std::shared_ptr<SessionRecord> makeSession(const char* number) {
    auto session = std::make_shared<SessionRecord>();
    session->setSlot(slot::kSession, number);
    return session;
}

class TradeDialogTest : public PanelFixture {
  protected:
    // Buy side: one lot at 1.3050. Sell side: "-" for lots and profit, so only Buy can offer an
    // order at first. The time formatter turns seconds into "t<seconds>", so order times compare
    // exactly whatever the machine's zone.
    TradeDialogTest() {
        session->setSlot(slot::kBuyLots, "1");
        session->setSlot(slot::kBuyAverage, "1.3050");
        session->setSlot(slot::kBuyProfit, "-50.00");
        session->setSlot(slot::kSellLots, "-");
        session->setSlot(slot::kSellProfit, "-");
        model.page(0).info.sessions.push_back(session);
        model.page(0).ask = "1.30000";
        model.page(0).bid = "1.29980";
        dialog = new CTradeDialog(model, 0, session);
        dialog->setTimeFormatter([](std::int64_t s) { return "t" + std::to_string(s); });
        dialog->show();
    }
    // The QPointer is null once the dialog has deleted itself on closing, and deleting null does
    // nothing.
    ~TradeDialogTest() override { delete dialog.data(); }

    template <class T = QWidget>
    T* control(int id) {
        // EXPECT rather than ASSERT: a missing control is recorded with its id and null is
        // returned.
        T* widget = findControl<T>(dialog.data(), id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QString text(int id) { return control<QLabel>(id)->text(); }
    bool enabled(int id) { return control<QPushButton>(id)->isEnabled(); }
    // Clears the editable combo with select-all and backspace, then types key by key, so the text
    // passes through the combo's input handling.
    void typeDistance(int id, const QString& distance) {
        QLineEdit* edit = control<QComboBox>(id)->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, distance);
    }
    CListCtrlEx* list() { return control<CListCtrlEx>(trade::kOrderList); }

    // Built by the member initializer, so it exists before the constructor body reads it.
    std::shared_ptr<SessionRecord> session = makeSession("7");
    // The dialog deletes itself when closed.
    QPointer<CTradeDialog> dialog;
};

TEST_F(TradeDialogTest, BuyPlacesTheVolumeThatMovesTheAverageToTheTarget) {
    EXPECT_EQ(control<QComboBox>(trade::kBuyDistance)->currentText(), "10");
    EXPECT_EQ(control<QComboBox>(trade::kSellDistance)->currentText(), "10");
    // A distance of 10 puts the target 0.00100 above the ask of 1.30000.
    EXPECT_EQ(text(trade::kBuyTarget), "1.30100");
    // The volume v solves (1 × 1.3050 + v × 1.30000) / (1 + v) = 1.30100, so 0.004 = 0.001v and v
    // = 4.
    EXPECT_EQ(text(trade::kBuyVolume), "4.000000");
    EXPECT_TRUE(enabled(trade::kBuy));
    // No sell lots: nothing to average on that side.
    EXPECT_EQ(text(trade::kSellTarget), "1.29880");
    EXPECT_FALSE(enabled(trade::kSell));
    QTest::mouseClick(control<QPushButton>(trade::kBuy), Qt::LeftButton);
    ASSERT_EQ(link.sent.size(), 1U);
    EXPECT_EQ(link.sent[0].bytes, wire("BUY 7 = [4.000000 0 0 ]"));
    EXPECT_EQ(link.sent[0].connection, kTerminal);
}

TEST_F(TradeDialogTest, SellFollowsTheTypedDistanceAndTheLatestSessionValues) {
    session->setSlot(slot::kSellLots, "2");
    session->setSlot(slot::kSellAverage, "1.2950");
    // Two sell lots at 1.2950, with the bid raised to 1.30000 below. Distance 20 gives target
    // 1.29800, and (2 × 1.2950 + 3 × 1.30000) / 5 = 1.298, hence volume 3.
    typeDistance(trade::kSellDistance, "20");
    model.page(0).bid = "1.30000";
    dialog->updateFigures();
    EXPECT_EQ(text(trade::kSellTarget), "1.29800");
    EXPECT_EQ(text(trade::kSellVolume), "3.000000");
    QTest::mouseClick(control<QPushButton>(trade::kSell), Qt::LeftButton);
    EXPECT_EQ(link.bytes(), std::vector<std::string>{wire("SELL 7 = [3.000000 0 0 ]")});
}

TEST_F(TradeDialogTest, ADistanceOfZeroOrAWinningSideOffersNoOrder) {
    typeDistance(trade::kBuyDistance, "0");
    // At distance 0 the target is the ask itself, so no volume exists and Buy is disabled.
    EXPECT_EQ(text(trade::kBuyTarget), "1.30000");
    EXPECT_EQ(text(trade::kBuyVolume), "");
    EXPECT_FALSE(enabled(trade::kBuy));
    // The minus sign and the letter are dropped as typed, leaving "5".
    typeDistance(trade::kBuyDistance, "-5x");
    EXPECT_EQ(control<QComboBox>(trade::kBuyDistance)->currentText(), "5") << "whole numbers only";
    typeDistance(trade::kBuyDistance, "10");
    EXPECT_TRUE(enabled(trade::kBuy));
    session->setSlot(slot::kBuyAverage, "1.2900");
    dialog->updateFigures();
    // An average of 1.2900 already below the target gives v = 1 × (1.2900 − 1.30100) / (1.30100 −
    // 1.30000) = −11. A negative volume disables Buy, and the click below sends nothing.
    EXPECT_EQ(text(trade::kBuyVolume), "-11.000000");
    EXPECT_FALSE(enabled(trade::kBuy));
    QTest::mouseClick(control<QPushButton>(trade::kBuy), Qt::LeftButton);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(TradeDialogTest, SessionLabelsShowProfitColoursOnGrey) {
    session->setSlot(slot::kSellProfit, "12.50");
    session->setSlot(slot::kSellLots, "0.30");
    dialog->updateFigures();
    const QColor grey(169, 169, 169);
    const struct {
        int id;
        const char* text;
        QColor colour;
    } expected[] = {{trade::kBuyProfit, "-50.00", QColor(255, 0, 0)},
                    {trade::kSellProfit, "12.50", QColor(0, 255, 0)},
                    {trade::kBuyLots, "1", Qt::black},
                    {trade::kSellLots, "0.30", Qt::black}};
    for (const auto& e : expected) {
        const QLabel* l = control<QLabel>(e.id);
        EXPECT_EQ(l->text(), e.text) << e.id;
        EXPECT_EQ(textColour(l), e.colour) << e.id;
        EXPECT_EQ(backgroundColour(l), grey) << e.id;
    }
    // The test expects a profit of 0.40 in black, while 12.50 above is green.
    session->setSlot(slot::kBuyProfit, "0.40");
    dialog->updateFigures();
    EXPECT_EQ(textColour(control<QLabel>(trade::kBuyProfit)), QColor(Qt::black));
}

TEST_F(TradeDialogTest, DataReplacesTheRowsAndMarksClosedAndHedgeOrders) {
    receive(
        "*DATA = [7 0 71 1001 1700000000 0 0.10 EURUSD 1.30000 0 0 1.30100 0 0 10.00][7 0 71 1002 1 0 0.10]"
        "[7 0 71 1003 2 0 0.10]*");
    EXPECT_EQ(list()->rowCount(), 3);
    // The second DATA replaces the first one's three rows rather than adding to them.
    receive(
        "*DATA = [7 1 111 2001 1700000000 1 0.20 EURUSD 1.31000 0 0 1.30500 -1.40 0 -90.00]"
        "[7 0 9 2002 1700000300 0 0.05]*");
    ASSERT_EQ(list()->rowCount(), 2);
    const QString expected[] = {"7",    "closed",  "hedge",  "2001",    "t1700000000",
                                "sell", "0.20",    "EURUSD", "1.31000", "0",
                                "0",    "1.30500", "-1.40",  "0",       "-90.00"};
    for (int c = 0; c < kOrderColumnCount; ++c)
        EXPECT_EQ(list()->text(0, c), expected[c]) << c;
    EXPECT_EQ(list()->text(1, 2), "protected");
    EXPECT_EQ(list()->text(1, 5), "buy");
    // Closed: black on light grey; the hedge cell white on blue; an open row on ivory.
    EXPECT_EQ(list()->backgroundAt(0, 0), QColor(200, 200, 200));
    EXPECT_EQ(list()->textColorAt(0, 0), QColor(Qt::black));
    EXPECT_EQ(list()->backgroundAt(0, 2), QColor(50, 69, 180));
    EXPECT_EQ(list()->textColorAt(0, 2), QColor(Qt::white));
    EXPECT_EQ(list()->backgroundAt(1, 2), QColor(255, 255, 240));
}

TEST_F(TradeDialogTest, OrderListHasItsColumnsAndLook) {
    ASSERT_EQ(list()->columnCount(), kOrderColumnCount);
    EXPECT_EQ(list()->columnTitle(0), "Session Number");
    EXPECT_EQ(list()->columnTitle(4), "Time");
    // Widths for the font in use: every title whole.
    ASSERT_TRUE(list()->columnsFitted());
    // Each column must be at least as wide as its title, so no title is cut.
    for (int c = 0; c < kOrderColumnCount; ++c)
        EXPECT_GE(list()->columnWidth(c), list()->titleWidth(c)) << c;
    EXPECT_EQ(list()->columnInfo(4)->sortType, meridan::controls::kSortDateTime);
    EXPECT_EQ(list()->columnInfo(10)->sortType, meridan::controls::kSortNumberOrTextNoCase);
    EXPECT_TRUE(list()->checkBoxes());
    EXPECT_EQ(dialog->windowTitle(), "Dialog");
    EXPECT_TRUE(dialog->isWindow());
}

TEST(OrderTime, IsLocalAndReadsBackAsTheSameMoment) {
    const std::int64_t seconds = 1700000000;
    const auto shown = QString::fromStdString(localOrderTime(seconds));
    // Reads the text back with the default locale and compares date, hour and minute with the same
    // moment in local time.
    const auto read = meridan::controls::readDateTime(shown, QLocale());
    ASSERT_TRUE(read.has_value()) << shown.toStdString();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    EXPECT_EQ(read->date(), local.date());
    EXPECT_EQ(read->time().hour(), local.time().hour());
    EXPECT_EQ(read->time().minute(), local.time().minute());
}

TEST_F(TradeDialogTest, TheDialogStaysWithItsTerminalWhenAnotherTabIsSelected) {
    // A second terminal connecting selects page 1, as the assertion checks, and page 1 gets
    // another ask. The dialog must still price from page 0 and send on kTerminal.
    model.OnTerminalConnected(ConnectionHandle{kOtherTerminal}, 5002);
    model.page(1).ask = "0.90000";
    ASSERT_EQ(model.selectedPage(), 1U);
    dialog->updateFigures();
    EXPECT_EQ(text(trade::kBuyTarget), "1.30100");
    QTest::mouseClick(control<QPushButton>(trade::kBuy), Qt::LeftButton);
    ASSERT_EQ(link.sent.size(), 1U);
    EXPECT_EQ(link.sent[0].connection, kTerminal);
}

TEST_F(TradeDialogTest, NothingIsSentWithoutTheTerminal) {
    disconnect();
    dialog->updateFigures();
    QTest::mouseClick(control<QPushButton>(trade::kBuy), Qt::LeftButton);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(TradeDialogTest, ASessionDroppedByTheTerminalCanNoLongerBeTraded) {
    // The terminal's engine text comes first; then the fixture drops its own reference. After that
    // the dialog must report no session, so it does not keep the record alive.
    receive("*ENGINE Session = [9] StartDate = [0] Engine = [1] Engine = [-1] *");
    session.reset();
    EXPECT_EQ(dialog->session(), nullptr);
    dialog->updateFigures();
    EXPECT_FALSE(enabled(trade::kBuy));
    EXPECT_EQ(text(trade::kBuyVolume), "");
    EXPECT_EQ(text(trade::kBuyTarget), "");
}

TEST_F(TradeDialogTest, OrdersOnAnotherSessionKeepsTheRowsUntilTheNextData) {
    receive("*DATA = [7 0 71 1001 1 0 0.10]*");
    auto other = makeSession("8");
    other->setSlot(slot::kBuyLots, "2");
    other->setSlot(slot::kBuyAverage, "1.3100");
    // Hidden first so that the next check shows setSession bringing the dialog back into view.
    dialog->hide();
    dialog->setSession(0, other);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(list()->rowCount(), 1);
    // Two lots at 1.3100 against target 1.30100 give v = 2 × (1.3100 − 1.30100) / 0.00100 = 18.
    EXPECT_EQ(text(trade::kBuyVolume), "18.000000");
    QTest::mouseClick(control<QPushButton>(trade::kBuy), Qt::LeftButton);
    EXPECT_EQ(link.bytes(), std::vector<std::string>{wire("BUY 8 = [18.000000 0 0 ]")});
}

TEST_F(TradeDialogTest, OkAndCancelCloseTheDialog) {
    for (int id : {trade::kOk, trade::kCancel}) {
        if (!dialog)
            dialog = new CTradeDialog(model, 0, session);
        dialog->show();
        QTest::mouseClick(control<QPushButton>(id), Qt::LeftButton);
        // The dialog's deletion is posted, so the QPointer only turns null after deferred deletes
        // are processed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << id;
        // The model no longer hands order lists to it (the sanitizer build would catch a stale pointer).
        receive("*DATA = [7 0 71 1001 1 0 0.10]*");
    }
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(TradeDialogTest, TheTimerKeepsTheFiguresCurrent) {
    model.page(0).ask = "1.29900";
    // No updateFigures here, so only the dialog's timer can refresh the figures. The wait ends
    // after at most 5000 ms. The new target is 1.29900 + 0.00100 = 1.30000, and v = (1.3050 −
    // 1.30000) / (1.30000 − 1.29900) = 5.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text(trade::kBuyTarget) == "1.30000"; }, 5000));
    EXPECT_EQ(text(trade::kBuyVolume), "5.000000");
}

}  // namespace

namespace {

TEST_F(TradeDialogTest, EveryControlHasAName) {
    // The test expects unnamedControls to return an empty list for the dialog.
    EXPECT_EQ(meridan::controls::unnamedControls(dialog.data()), QStringList{});
}

}  // namespace
