/*
 * Drives a shown OrderDialog built on the fixture's model with Qt key and mouse events, then
 * checks the bytes the wire recorder collected, which buttons are enabled or hidden, and what the
 * labels show. Every test starts with a new panel created after the fixture has set the link and
 * connected the terminal of page 0. Typing goes through retype, which empties the field and then
 * types each character, so the field's validators judge each keystroke the way they judge a
 * user's. Commands appear in link.bytes() in the order they were sent, each framed as wire()
 * builds it.
 */
#include "panel/dialogs/orderdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/controlid.h"
#include "controls/numspinctrl.h"
#include "controls/volumecombobox.h"
#include "dialog_test_support.h"
#include "panel/dialogs/ids.h"

using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::findControl;
namespace order = meridan::panel::ids::order;

namespace {

// Fixture for the order panel; its helpers look controls up by their numeric control ids.
class OrderPanelTest : public PanelFixture {
  protected:
    // The panel member is initialised before this body runs, so it already exists and can be shown
    // here.
    OrderPanelTest() { panel->show(); }

    // Records a failure naming the id when no child of the panel carries it, and returns whatever
    // findControl found.
    template <class T = QWidget>
    T* control(int id) {
        T* widget = findControl<T>(panel.get(), id);
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QLabel* label(int id) { return control<QLabel>(id); }
    // Select-all plus backspace empties the field in one step; keyClicks then sends one key per
    // character, so a validator can refuse single keys: typing "501" into the take profit edit
    // leaves "50".
    void retype(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void click(int id) { QTest::mouseClick(control<QAbstractButton>(id), Qt::LeftButton); }
    // The volume is an editable combo box; the typed value lives in its line edit.
    QLineEdit* volumeEdit() { return control<QComboBox>(order::kVolume)->lineEdit(); }
    // Buy and sell are expected to share one enabled state, so a mismatch is reported and buy's
    // state stands for both.
    bool ordersEnabled() {
        const bool buy = control<QPushButton>(order::kBuy)->isEnabled();
        EXPECT_EQ(buy, control<QPushButton>(order::kSell)->isEnabled());
        return buy;
    }

    // Held by pointer so a test can destroy the panel or replace it; as a member of the derived
    // class it is built after PanelFixture, when the model already has its link and a connected
    // terminal.
    std::unique_ptr<OrderDialog> panel = std::make_unique<OrderDialog>(model);
};

TEST_F(OrderPanelTest, BuyAndSellSendMarketOrdersWithTheFieldsAsTyped) {
    // The volume starts at 0.05, and the protections typed before the buy are still there for the
    // sell, which is why the second order also carries 20 and 40.
    EXPECT_EQ(volumeEdit()->text(), "0.05");
    retype(control<QLineEdit>(order::kStopLoss), "20");
    retype(control<QLineEdit>(order::kTakeProfit), "40");
    click(order::kBuy);
    retype(volumeEdit(), "8");
    click(order::kSell);
    EXPECT_EQ(link.bytes(),
              (std::vector<std::string>{wire("BUY -1 = [0.05 20 40 ]"), wire("SELL -1 = [8 20 40 ]")}));
    // The first command went to kTerminal, the connection of the selected page 0.
    EXPECT_EQ(link.sent.front().connection, kTerminal);
}

struct ReadinessCase {
    const char* label;
    const char* volume;
    const char* stopLoss;
    const char* takeProfit;
    bool enabled;
};

void PrintTo(const ReadinessCase& c, std::ostream* os) {
    *os << c.label;
}

class OrderReadinessTest : public OrderPanelTest, public testing::WithParamInterface<ReadinessCase> {};

TEST_P(OrderReadinessTest, BuyAndSellNeedAUsableVolumeAndBothProtections) {
    const auto& c = GetParam();
    // Every case starts from a panel whose buttons are enabled, so only the typed values can
    // disable them.
    ASSERT_TRUE(ordersEnabled());
    retype(volumeEdit(), c.volume);
    retype(control<QLineEdit>(order::kStopLoss), c.stopLoss);
    retype(control<QLineEdit>(order::kTakeProfit), c.takeProfit);
    EXPECT_EQ(ordersEnabled(), c.enabled);
    // A disabled button places nothing.
    click(order::kBuy);
    // Clicking a disabled button sends nothing, so the wire shows one command exactly when the
    // case expects the buttons enabled.
    EXPECT_EQ(link.sent.size(), c.enabled ? 1U : 0U);
}

// From these cases, volumes from 0.01 to 8 are usable and 0, 8.5 or empty are not, while a
// protection of 0 is accepted but an empty one is not.
INSTANTIATE_TEST_SUITE_P(Fields, OrderReadinessTest,
                         testing::Values(ReadinessCase{"ready", "0.05", "20", "40", true},
                                         ReadinessCase{"volume_eight", "8", "0", "0", true},
                                         ReadinessCase{"volume_smallest", "0.01", "0", "0", true},
                                         ReadinessCase{"volume_above_eight", "8.5", "20", "40", false},
                                         ReadinessCase{"volume_zero", "0", "20", "40", false},
                                         ReadinessCase{"volume_empty", "", "20", "40", false},
                                         ReadinessCase{"stop_loss_empty", "1", "", "40", false},
                                         ReadinessCase{"take_profit_empty", "1", "20", "", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(OrderPanelTest, EachMarkGivesTheButtonsBackOnlyWhenTheOthersAreSet) {
    retype(control<QLineEdit>(order::kStopLoss), "");
    retype(volumeEdit(), "9");
    // Clearing the stop loss and typing a volume of 9 disable the buttons; filling the stop loss
    // again is not enough while the volume stays invalid.
    EXPECT_FALSE(ordersEnabled());
    retype(control<QLineEdit>(order::kStopLoss), "30");
    EXPECT_FALSE(ordersEnabled()) << "the volume is still invalid";
    // Choosing a lot size from the list makes the volume valid again.
    QTest::keyClick(control<QComboBox>(order::kVolume), Qt::Key_Down);
    EXPECT_TRUE(panel->readiness().volumeValid);
    EXPECT_TRUE(ordersEnabled());
}

TEST_F(OrderPanelTest, ProtectionFieldsStepAndStayInTheirRanges) {
    auto* stopLoss = control<QLineEdit>(order::kStopLoss);
    auto* takeProfit = control<QLineEdit>(order::kTakeProfit);
    // Stepping a spin control writes into its paired line edit, which is what the expectations
    // read.
    control<meridan::controls::CNumSpinCtrl>(order::kStopLossSpin)->step(1);
    EXPECT_EQ(stopLoss->text(), "10");
    control<meridan::controls::CNumSpinCtrl>(order::kStopLossSpin)->step(30);
    EXPECT_EQ(stopLoss->text(), "200");
    control<meridan::controls::CNumSpinCtrl>(order::kTakeProfitSpin)->step(40);
    EXPECT_EQ(takeProfit->text(), "300");
    // The take profit edit takes up to 500, typed; other characters are refused.
    retype(takeProfit, "501");
    EXPECT_EQ(takeProfit->text(), "50");
    retype(takeProfit, "500");
    EXPECT_EQ(takeProfit->text(), "500");
    // Only the digits of "1.5 ]x" are accepted, leaving "15"; the point, space, bracket and letter
    // keys are refused one by one.
    retype(stopLoss, "1.5 ]x");
    EXPECT_EQ(stopLoss->text(), "15");
    retype(volumeEdit(), "123456");
    // The volume edit keeps at most five characters, so the sixth key is dropped.
    EXPECT_EQ(volumeEdit()->text(), "12345");
}

struct AllCase {
    const char* label;
    int filter;
    int button;
    const char* expected;
};

void PrintTo(const AllCase& c, std::ostream* os) {
    *os << c.label;
}

class AllPositions : public OrderPanelTest, public testing::WithParamInterface<AllCase> {};

TEST_P(AllPositions, SendTheSideAndTheProfitFilter) {
    const auto& c = GetParam();
    // A filter of 0 clicks no filter box, so the button uses the filter the panel starts with.
    if (c.filter != 0)
        click(c.filter);
    click(c.button);
    EXPECT_EQ(link.bytes(), std::vector<std::string>{wire(c.expected)});
}

// From the expected texts, the first number is 0 for buy, 1 for sell and 2 for both; exits carry
// the profit filter as -1, 1 or 0, and hedge carries 1 while release carries 0.
INSTANTIATE_TEST_SUITE_P(
    Buttons, AllPositions,
    testing::Values(AllCase{"exit_sell_below_zero", order::kFilterBelowZero, order::kExitAllSell,
                            "EXITALLENGINE 1 = [-1] "},
                    AllCase{"exit_buy_above_zero", order::kFilterAboveZero, order::kExitAllBuy,
                            "EXITALLENGINE 0 = [1] "},
                    AllCase{"exit_all_all_at_start", 0, order::kExitAll, "EXITALLENGINE 2 = [0] "},
                    AllCase{"hedge_buy", 0, order::kHedgeAllBuy, "HEDGEALLENGINE 0 = [1] "},
                    AllCase{"hedge_sell", 0, order::kHedgeAllSell, "HEDGEALLENGINE 1 = [1] "},
                    AllCase{"hedge_both", 0, order::kHedgeAll, "HEDGEALLENGINE 2 = [1] "},
                    AllCase{"release_buy", 0, order::kReleaseAllBuy, "HEDGEALLENGINE 0 = [0] "},
                    AllCase{"release_sell", 0, order::kReleaseAllSell, "HEDGEALLENGINE 1 = [0] "},
                    AllCase{"release_both", 0, order::kReleaseAll, "HEDGEALLENGINE 2 = [0] "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(OrderPanelTest, ExactlyOneProfitFilterIsCheckedAtAllTimes) {
    auto checked = [&] {
        std::string out;
        for (int id : {order::kFilterAboveZero, order::kFilterBelowZero, order::kFilterAll})
            out += control<QCheckBox>(id)->isChecked() ? '1' : '0';
        return out;
    };
    // The three characters stand for above zero, below zero and all, in that order; the panel
    // starts with all checked.
    EXPECT_EQ(checked(), "001");
    click(order::kFilterAll);
    EXPECT_EQ(checked(), "001") << "clicking the checked box leaves it checked";
    click(order::kFilterAboveZero);
    EXPECT_EQ(checked(), "100");
    click(order::kFilterBelowZero);
    EXPECT_EQ(checked(), "010");
    click(order::kExitAll);
    // With below zero checked last, the exit command carries -1.
    EXPECT_EQ(link.bytes(), std::vector<std::string>{wire("EXITALLENGINE 2 = [-1] ")});
}

TEST_F(OrderPanelTest, SuspendAndResumeAllFromTheContextMenu) {
    for (int id : {order::kSuspendAll, order::kResumeAll}) {
        // Each action is found by the object name built from its control id, and must be among the
        // panel's actions to appear in its context menu.
        auto* action = panel->findChild<QAction*>(QStringLiteral("control%1").arg(id));
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(panel->actions().contains(action));
        action->trigger();
    }
    // The actions were triggered suspend first, so the two commands arrive in that order.
    EXPECT_EQ(link.bytes(), (std::vector<std::string>{wire("SET_PROPERTIES SuspendAll = [true] "),
                                                      wire("SET_PROPERTIES ResumeAll = [true] ")}));
}

TEST_F(OrderPanelTest, NothingIsSentWhileTheSelectedTerminalIsNotConnected) {
    // Only the page 0 terminal is disconnected; suspendAll is called directly to show that the
    // method itself also sends nothing.
    disconnect();
    click(order::kBuy);
    click(order::kExitAll);
    click(order::kHedgeAll);
    panel->suspendAll();
    EXPECT_TRUE(link.sent.empty());
    // Another tab with its own terminal gets the commands once selected.
    model.OnTerminalConnected(ConnectionHandle{kOtherTerminal}, 5002);
    click(order::kReleaseAll);
    ASSERT_EQ(link.sent.size(), 1U);
    // The release command goes to kOtherTerminal's connection, not to the disconnected one.
    EXPECT_EQ(link.sent[0].connection, kOtherTerminal);
}

TEST_F(OrderPanelTest, AccountTextsAndPricesArriveFromTheTerminal) {
    receive("*INIT AccountName = [J. Smith] AccountNumber = [40123] StartDate = [2024.03.04 09:15:00] *");
    receive(
        "*ENGINE Ask = [1.30012] Bid = [1.30000] Engine = [-1] Profit = [0.75] TotalProfit = [1.20] "
        "Equity = [10250.00] FreeMargin = [9800.00] Balance = [10000.00] NbrLots = [0.30] *");
    // Every account label is filled with a black background and, apart from the profit labels,
    // white text; Profit 0.75 is red and TotalProfit 1.20 green, as the account colour rules
    // decide, and StartDate shows only the date part of the received value.
    const struct {
        int id;
        const char* text;
        QColor colour;
    } expected[] = {
        {order::kAccountName, "J. Smith", Qt::white},    {order::kAccountNumber, "40123", Qt::white},
        {order::kStartDate, "2024.03.04", Qt::white},    {order::kEquity, "10250.00", Qt::white},
        {order::kFreeMargin, "9800.00", Qt::white},      {order::kBalance, "10000.00", Qt::white},
        {order::kNumberOfLots, "0.30", Qt::white},       {order::kProfit, "0.75", QColor(255, 0, 0)},
        {order::kTotalProfit, "1.20", QColor(0, 255, 0)}};
    for (const auto& e : expected) {
        QLabel* l = label(e.id);
        EXPECT_EQ(l->text(), e.text) << e.id;
        EXPECT_EQ(textColour(l), e.colour) << e.id;
        EXPECT_EQ(backgroundColour(l), QColor(Qt::black)) << e.id;
        EXPECT_TRUE(l->autoFillBackground()) << e.id;
    }
    EXPECT_EQ(label(order::kAsk)->text(), "1.30012");
    EXPECT_EQ(label(order::kBid)->text(), "1.30000");
    EXPECT_EQ(label(order::kPriceSlash)->text(), "/");
    EXPECT_TRUE(label(order::kAsk)->font().bold());
    EXPECT_EQ(label(order::kAsk)->font().pointSize(), 11);
}

TEST_F(OrderPanelTest, ATabChangeShowsThatTerminalsTextsAndANewPanelStartsWithThem) {
    TerminalPage& other = model.page(1);
    other.info.accountName = "Second";
    other.info.profit = "-3.10";
    other.ask = "0.91000";
    // showTerminal shows another page's values without selecting it; Equity is empty because page
    // 1 never received one.
    panel->showTerminal(other);
    EXPECT_EQ(label(order::kAccountName)->text(), "Second");
    EXPECT_EQ(label(order::kProfit)->text(), "-3.10");
    EXPECT_EQ(textColour(label(order::kProfit)), QColor(255, 0, 0));
    EXPECT_EQ(label(order::kAsk)->text(), "0.91000");
    EXPECT_EQ(label(order::kEquity)->text(), "");

    model.SelectPage(1);
    // After page 1 is selected, a newly built panel shows that page's values from the start.
    panel = std::make_unique<OrderDialog>(model);
    EXPECT_EQ(label(order::kAccountName)->text(), "Second");
}

TEST_F(OrderPanelTest, AClosedPanelNoLongerReceives) {
    // Destroying the panel first checks that the model stops calling it; the model still stores
    // what the terminal sends.
    panel.reset();
    // The model must not call into the destroyed panel (the sanitizer build would catch it).
    receive("*INIT AccountName = [J. Smith] AccountNumber = [1] StartDate = [2024.03.04] *");
    receive("*ENGINE Ask = [1.3] Engine = [-1] Profit = [1] *");
    EXPECT_EQ(model.page(0).info.accountName, "J. Smith");
}

TEST_F(OrderPanelTest, WindowButtonsWaitForTheirWindows) {
    const int windowButtons[] = {order::kDesigner, order::kObjects, order::kEngines, order::kEngine,
                                 order::kFilters,  order::kRules,   order::kSignals, order::kSystem};
    // Before any window opener is set, every window button is disabled, and all but the designer
    // button are hidden as well.
    for (int id : windowButtons)
        EXPECT_FALSE(control<QAbstractButton>(id)->isEnabled()) << id;
    for (int id : {order::kEngines, order::kEngine, order::kFilters, order::kSignals, order::kObjects,
                   order::kRules, order::kSystem})
        EXPECT_TRUE(control<QAbstractButton>(id)->isHidden()) << id;
    EXPECT_EQ(control<QToolButton>(order::kDesigner)->toolTip(), "Meridan Designer");

    std::vector<std::string> opened;
    // Setting an opener enables the buttons tied to that window; the engines button has no opener
    // and stays disabled.
    panel->setWindowOpener(OrderDialog::Window::Designer, [&] { opened.push_back("designer"); });
    panel->setWindowOpener(OrderDialog::Window::RuleEditor, [&] { opened.push_back("rules"); });
    EXPECT_TRUE(control<QAbstractButton>(order::kDesigner)->isEnabled());
    EXPECT_FALSE(control<QAbstractButton>(order::kEngines)->isEnabled());
    click(order::kDesigner);
    control<QAbstractButton>(order::kObjects)->click();
    control<QAbstractButton>(order::kRules)->click();
    control<QAbstractButton>(order::kSignals)->click();
    // The objects button opens the designer window too, and the signals button adds nothing to the
    // list.
    EXPECT_EQ(opened, (std::vector<std::string>{"designer", "designer", "rules"}));

    // The hidden windows are reached through the designer button's context menu.
    auto* designer = control<QToolButton>(order::kDesigner);
    // The designer button's context menu lists four windows, and only Rule Editor is enabled
    // because it is the only one of them with an opener; the last action is that entry.
    EXPECT_EQ(designer->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList entries;
    for (QAction* action : designer->actions()) {
        entries << action->text();
        EXPECT_EQ(action->isEnabled(), action->text() == "Rule Editor") << action->text().toStdString();
    }
    EXPECT_EQ(entries, (QStringList{"Engines List", "Engine Editor", "Signal Filters", "Rule Editor"}));
    designer->actions().back()->trigger();
    EXPECT_EQ(opened.back(), "rules");

    // An empty opener disables the button again, and opening windows never sends anything to the
    // terminal.
    panel->setWindowOpener(OrderDialog::Window::Designer, {});
    EXPECT_FALSE(control<QAbstractButton>(order::kDesigner)->isEnabled());
    EXPECT_TRUE(link.sent.empty());
}

// Receives what the panel asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Addresses received by open, in the order they arrived.
    QList<QUrl> urls;
  public Q_SLOTS:
    // setUrlHandler names this slot by the string "open", so it has to stay a slot with this name
    // and signature.
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST_F(OrderPanelTest, TheForumLinkOpensTheConfiguredAddressWithTheSystemHandler) {
    UrlCatcher catcher;
    // The catcher takes https addresses in place of the system handler, so the test opens nothing;
    // it is removed again before the check so later tests get the system handler back.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const QUrl address(QStringLiteral("https://forum.example.org/meridan"));
    panel->setForumAddress(address);
    QLabel* link = label(order::kForumLink);
    EXPECT_TRUE(link->text().contains(QStringLiteral("href=\"https://forum.example.org/meridan\"")));
    // Emits the signal a click on the label's link would emit, with the address as its text.
    Q_EMIT link->linkActivated(address.toString());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{address});
}

}  // namespace

#include "orderdialog_test.moc"
