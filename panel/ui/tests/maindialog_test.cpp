/*
 * Exercises the panel's main window from the outside: each test builds a PanelFixture from lines
 * of a terminal table ("caption,port"), optionally with factories that create the order and
 * automatic-switch panels, then drives the window with mouse, keyboard, menus and texts fed
 * through the fixture's link. Results are read back from what the link recorded (`sent`,
 * `texts()`, polls, shutdowns), from the message boxes the fixture collected in `boxes`, from
 * `log`, which puts sends and boxes in one sequence, and from the model behind the window. The two
 * panel classes record what the window tells them, with fixed sizes so the window's size
 * arithmetic can be checked exactly. Later groups host this build's real panels, trade, designer
 * and session dialogs, and check that every control carries an accessible name.
 */
#include "panel/ui/maindialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include "accessibility.h"
#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "designer/ui/designdialog.h"
#include "designer/ui/enginedialog.h"
#include "designer/ui/sessiondialog.h"
#include "panel/dialogs/autodialog.h"
#include "panel/dialogs/ids.h"
#include "panel/dialogs/orderdialog.h"
#include "panel/dialogs/tradedialog.h"
#include "panel/ui/aboutdlg.h"
#include "panel/ui/ids.h"
#include "panel/ui/panel_windows.h"
#include "testsupport/files.h"
#include "ui_test_support.h"

namespace {

using namespace meridan::panel;
using namespace meridan::panel::ui;
using namespace meridan::panel::ui::testing_support;
using meridan::controls::findControl;
namespace ids = meridan::panel::ui::ids;

// Panels standing in for the order panel and the automatic-switch panel: fixed sizes, and what the main
// window told them.
class FakeOrderPanel final : public QWidget, public OrderPanel {
  public:
    // The fixed 1000 x 150 size is what the toggle test adds to the base area: 150 to the height,
    // and at least 1000 of width whenever this panel is shown.
    explicit FakeOrderPanel(QWidget* parent) : QWidget(parent) { setFixedSize(1000, 150); }
    // Records one line per call, with the parts joined by "|"; an empty account therefore shows as
    // "identity ||".
    void showAccountIdentity(std::string_view name, std::string_view number, std::string_view date) override {
        events.push_back("identity " + std::string(name) + "|" + std::string(number) + "|" +
                         std::string(date));
    }
    // The enum is written as its integer, so events compare as plain strings.
    void showAccountValue(AccountValue which, std::string_view text) override {
        events.push_back("value " + std::to_string(static_cast<int>(which)) + " " + std::string(text));
    }
    void showPrices(std::string_view ask, std::string_view bid) override {
        events.push_back("prices " + std::string(ask) + "|" + std::string(bid));
    }
    // Calls in arrival order; tests clear the list before the step they measure.
    std::vector<std::string> events;
};

class FakeAutoPanel final : public QWidget, public AutoSwitchPanel {
  public:
    // The fixed width of 400 is the amount the automatic panel adds to the canvas width, to the
    // right of the base area.
    explicit FakeAutoPanel(QWidget* parent) : QWidget(parent) { setFixedSize(400, 500); }
    // Keeps only the number of engines in each load, so a load of an empty engine list shows as a
    // 0.
    void showEngines(std::span<const meridan::designer::EngineRecord> engines) override {
        loads.push_back(engines.size());
    }
    // Engine and rule flags are accepted and dropped; no test here reads them.
    void engineFlags(std::size_t, std::uint64_t) override {}
    void ruleFlag(RuleKind, int, bool, bool) override {}
    std::vector<std::size_t> loads;
};

// Looks the check box up by its control id anywhere inside the fixture's window.
QCheckBox* box(const PanelFixture& p, int id) {
    return findControl<QCheckBox>(p.window.get(), id);
}

// Three table lines give three tabs whose captions are the part before the comma, in file order;
// the link is started once when the window is built, and a valid table raises no message box.
TEST(MainWindow, OneTabPerTableEntryInFileOrder) {
    PanelFixture panel({"T1,5001", "T2,5002", "T3,5003"});
    EXPECT_EQ(panel.window->windowTitle(), "Meridan Panel");
    auto* tabs = findControl<QTabWidget>(panel.window.get(), ids::kTabControl);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "T1");
    EXPECT_EQ(tabs->tabText(1), "T2");
    EXPECT_EQ(tabs->tabText(2), "T3");
    EXPECT_EQ(tabs->widget(1), panel.window->page(1));
    EXPECT_EQ(panel.link->starts, 1);
    EXPECT_TRUE(panel.boxes.empty());
}

TEST(MainWindow, MissingTerminalTableIsShownAndLeavesNoPages) {
    // The false third argument leaves the home without a terminal table, so construction shows
    // exactly one box naming the file it looked for and creates no pages.
    PanelFixture panel({}, {}, false);
    ASSERT_EQ(panel.boxes.size(), 1u);
    EXPECT_EQ(panel.boxes[0].title, "MR_Command Error");
    // Two spaces: the sentence ends in one, the separator adds the other.
    EXPECT_EQ(panel.boxes[0].text.toStdString(),
              "Can't open Symbol File  " + panel.home.path() + "/experts/files/MR_Symbols.csv");
    EXPECT_EQ(panel.window->pageCount(), 0u);
    EXPECT_EQ(findControl<QTabWidget>(panel.window.get(), ids::kTabControl)->count(), 0);
    // The switches have no terminal to act on: clicking them sends nothing and does not fail.
    panel.window->show();
    // With no pages, the switch handlers have no terminal to address; they must neither send nor
    // crash.
    QTest::mouseClick(box(panel, ids::kChartComment), Qt::LeftButton);
    QTest::mouseClick(box(panel, ids::kSoundNews), Qt::LeftButton);
    EXPECT_TRUE(panel.link->sent.empty());
}

TEST(MainWindow, ConnectionBindsThePageOfItsPortAndDisconnectionShowsNotConnected) {
    PanelFixture panel({"T1,5001", "T2,5002", "T3,5003"});
    auto* tabs = findControl<QTabWidget>(panel.window.get(), ids::kTabControl);
    // The port of the connection picks the page: 5002 belongs to the second table line, so tab 1
    // is selected and its status line shows that caption.
    const auto connection = panel.link->connect(5002);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(panel.window->page(1)->statusLine()->text(), "T2 Connected");
    // Showing the page on a connection is no tab change: nothing is asked of the terminal, no file is read.
    EXPECT_TRUE(panel.link->sent.empty());
    EXPECT_TRUE(panel.boxes.empty());

    // Disconnecting resets the status line but leaves the selected tab where it was.
    panel.link->disconnect(connection);
    EXPECT_EQ(panel.window->page(1)->statusLine()->text(), "Not Connected");
    EXPECT_EQ(tabs->currentIndex(), 1);
}

// One chart check box: its control id, the caption it must show and the property name it sends,
// which can differ from the caption (MN Pivots sends GraphicPivotM1).
struct ChartCase {
    int id;
    const char* caption;
    const char* property;
};

TEST(MainWindow, ChartSwitchesSendTheirPropertyToTheSelectedTerminal) {
    const ChartCase cases[] = {
        {ids::kChartResSup, "Res/Sup", "GraphicSR"},
        {ids::kChartFractals, "Fractals", "GraphicFractals"},
        {ids::kChartCsPatterns, "CS Patterns", "GraphicCS"},
        {ids::kChartNews, "News", "News"},
        {ids::kChartPivotsD1, "D1 Pivots", "GraphicPivotD1"},
        {ids::kChartPivotsW1, "W1 Pivots", "GraphicPivotW1"},
        {ids::kChartPivotsMN, "MN Pivots", "GraphicPivotM1"},
        {ids::kChartMainPanel, "Main Panel", "GraphicMainPanel"},
        {ids::kChartFiboD1, "D1 Fibo", "GraphicFiboD1"},
        {ids::kChartFiboW1, "W1 Fibo", "GraphicFiboW1"},
        {ids::kChartFiboMN, "MN Fibo", "GraphicFiboM1"},
        {ids::kChartComment, "Comment", "Comment"},
    };
    PanelFixture panel({"T1,5001", "T2,5002"});
    panel.window->show();
    const auto connection = panel.link->connect(5002);
    // Each box is clicked twice, once to set and once to clear it, so every case expects exactly
    // two sends, true then false, both to the connected second terminal.
    for (const ChartCase& c : cases) {
        QCheckBox* check = box(panel, c.id);
        ASSERT_NE(check, nullptr) << c.id;
        EXPECT_EQ(check->text(), c.caption);
        // Emptied per case so indexes 0 and 1 refer to this box's two clicks.
        panel.link->sent.clear();
        QTest::mouseClick(check, Qt::LeftButton);
        QTest::mouseClick(check, Qt::LeftButton);
        ASSERT_EQ(panel.link->sent.size(), 2u) << c.caption;
        EXPECT_EQ(panel.link->sent[0].connection, connection);
        // The raw buffer shows the framing: the text between asterisks followed by one NUL byte;
        // the second send is compared through FakeLink::text, which yields the inner text only.
        EXPECT_EQ(panel.link->sent[0].buffer,
                  std::string("*SET_PROPERTIES ") + c.property + " = [true] *" + std::string(1, '\0'));
        EXPECT_EQ(FakeLink::text(panel.link->sent[1]),
                  std::string("SET_PROPERTIES ") + c.property + " = [false] ");
    }
}

// The sound switches go out as one mask: News alone sends 1, adding System sends 9, and clearing
// News again leaves 8, so News is 1 and System 8; clearing a switch also stops sounds once,
// setting one does not.
TEST(MainWindow, SoundSwitchesSendTheMaskAndStopSoundsWhenCleared) {
    PanelFixture panel({"T1,5001"});
    panel.window->show();
    panel.link->connect(5001);
    EXPECT_EQ(box(panel, ids::kSoundNews)->text(), "News ");
    QTest::mouseClick(box(panel, ids::kSoundNews), Qt::LeftButton);
    QTest::mouseClick(box(panel, ids::kSoundSystem), Qt::LeftButton);
    EXPECT_EQ(panel.link->texts(),
              (std::vector<std::string>{"SET_PROPERTIES Sound = [1] ", "SET_PROPERTIES Sound = [9] "}));
    EXPECT_EQ(panel.sounds.stops, 0);
    // The four flags of the page's switches in declaration order; with News and System set, the
    // first and last are true.
    const SoundSwitches expected{true, false, false, true};
    EXPECT_EQ(panel.model().page(0).sounds, expected);

    QTest::mouseClick(box(panel, ids::kSoundNews), Qt::LeftButton);
    EXPECT_EQ(panel.link->texts().back(), "SET_PROPERTIES Sound = [8] ");
    EXPECT_EQ(panel.sounds.stops, 1);
}

TEST(MainWindow, SoundBoxesShowTheSelectedPagesSwitches) {
    PanelFixture panel({"T1,5001", "T2,5002"});
    panel.window->show();
    const auto first = panel.link->connect(5001);
    // A received mask of 5 sets News and Operations on the first page, as the later checks after
    // returning to tab 0 show.
    panel.link->receive(first, "*SET_PROPERTIES Sound = [5] *");
    ASSERT_TRUE(box(panel, ids::kSoundNews)->isChecked());
    // Connecting the second terminal selects its page, and the boxes follow that page's own
    // switches rather than keeping the first page's.
    panel.link->connect(5002);  // T2 is shown; its switches are all off
    EXPECT_FALSE(box(panel, ids::kSoundNews)->isChecked());
    EXPECT_FALSE(box(panel, ids::kSoundOperations)->isChecked());
    auto* tabs = findControl<QTabWidget>(panel.window.get(), ids::kTabControl);
    // A click in the middle of the first tab's rectangle selects it the way a user would, which
    // reloads the boxes from page 0.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    EXPECT_TRUE(box(panel, ids::kSoundNews)->isChecked());
    EXPECT_TRUE(box(panel, ids::kSoundOperations)->isChecked());
    EXPECT_FALSE(box(panel, ids::kSoundSystem)->isChecked());
}

// Without a connection, clicks still change the boxes and the page model; only the sends are
// skipped.
TEST(MainWindow, WithoutConnectionTheSwitchesChangeButSendNothing) {
    PanelFixture panel({"T1,5001"});
    panel.window->show();
    QTest::mouseClick(box(panel, ids::kChartPivotsMN), Qt::LeftButton);
    QTest::mouseClick(box(panel, ids::kSoundSignals), Qt::LeftButton);
    QTest::mouseClick(findControl<QPushButton>(panel.window.get(), ids::kNextNews), Qt::LeftButton);
    EXPECT_TRUE(box(panel, ids::kChartPivotsMN)->isChecked());
    EXPECT_TRUE(panel.model().page(0).sounds.tradeSignals);
    EXPECT_TRUE(panel.link->sent.empty());
}

TEST(MainWindow, NextNewsAsksTheSelectedTerminal) {
    PanelFixture panel({"T1,5001"});
    panel.window->show();
    panel.link->connect(5001);
    QTest::mouseClick(findControl<QPushButton>(panel.window.get(), ids::kNextNews), Qt::LeftButton);
    ASSERT_EQ(panel.link->sent.size(), 1u);
    // The length of 12 keeps the trailing NUL in the expected buffer: eleven characters of framed
    // text plus the terminator.
    EXPECT_EQ(panel.link->sent[0].buffer, std::string("*GET_NEWS *\0", 12));
}

// The incoming settings use short keys (SR, P1, P3, Main, CS) that land on the matching chart
// boxes; CS = [yes] also checks its box. Applying them must send nothing back to the terminal.
TEST(MainWindow, TerminalSettingsSetTheBoxesAndSendNothingBack) {
    PanelFixture panel({"T1,5001"});
    const auto connection = panel.link->connect(5001);
    // Sound mask 5, chart news off, Res/Sup on, ... CS Patterns on; the terminal's files do not exist.
    panel.link->receive(
        connection,
        "*SET_PROPERTIES Sound = [5] News = [false] SR = [true] Fractals = [false] P1 = [true] "
        "P2 = [false] P3 = [true] F1 = [false] F2 = [false] F3 = [false] Main = [true] "
        "Comment = [false] CS = [yes] *");
    EXPECT_TRUE(box(panel, ids::kSoundNews)->isChecked());
    EXPECT_FALSE(box(panel, ids::kSoundSignals)->isChecked());
    EXPECT_TRUE(box(panel, ids::kSoundOperations)->isChecked());
    EXPECT_FALSE(box(panel, ids::kSoundSystem)->isChecked());
    EXPECT_FALSE(box(panel, ids::kChartNews)->isChecked());
    EXPECT_TRUE(box(panel, ids::kChartResSup)->isChecked());
    EXPECT_TRUE(box(panel, ids::kChartPivotsD1)->isChecked());
    EXPECT_TRUE(box(panel, ids::kChartPivotsMN)->isChecked());
    EXPECT_TRUE(box(panel, ids::kChartMainPanel)->isChecked());
    EXPECT_TRUE(box(panel, ids::kChartCsPatterns)->isChecked());
    EXPECT_TRUE(panel.link->sent.empty());
    // The first settings of a terminal load its engines file and three catalogs; each missing one is shown.
    ASSERT_EQ(panel.boxes.size(), 4u);
    // All four boxes come from the first settings of the terminal, in the order engines file,
    // objects, signals, object signals.
    for (const Box& b : panel.boxes)
        EXPECT_EQ(b.title, "MR_Command Error");
    EXPECT_TRUE(panel.boxes[0].text.contains("MR_Engines.csv"));
    EXPECT_TRUE(panel.boxes[1].text.contains("MR_Objects.csv"));
    EXPECT_TRUE(panel.boxes[2].text.contains("MR_Signals.csv"));
    EXPECT_TRUE(panel.boxes[3].text.contains("MR_ObjSignals.csv"));
}

TEST(MainWindow, TabChangeToAConnectedTerminalAsksForItsSettingsBeforeReadingItsFiles) {
    WindowFactories windows;
    FakeOrderPanel* order = nullptr;
    FakeAutoPanel* automatic = nullptr;
    // The factories keep pointers to the panels they create so the test can read their records
    // after the window has taken them.
    windows.orderPanel = [&](CMainDialog& owner) { return order = new FakeOrderPanel(&owner); };
    windows.autoPanel = [&](CMainDialog& owner) { return automatic = new FakeAutoPanel(&owner); };
    PanelFixture panel({"T1,5001", "T2,5002"}, windows);
    panel.window->show();
    ASSERT_TRUE(order && automatic);
    auto* tabs = findControl<QTabWidget>(panel.window.get(), ids::kTabControl);
    const auto second = panel.link->connect(5002);
    // The account is sent to the second terminal only; its start date carries a time that the
    // order panel is expected to drop.
    panel.link->receive(second,
                        "*INIT AccountName = [Jane Roe] AccountNumber = [880123] "
                        "StartDate = [2024.03.01 09:30] *");
    // The last connection selects its page, so the first tab is current before the measured tab
    // change.
    panel.link->connect(5001);  // T1 connects last and is shown
    ASSERT_EQ(tabs->currentIndex(), 0);
    // Clearing here leaves only what the tab change itself causes in the log and in both panels.
    panel.log.clear();
    order->events.clear();
    automatic->loads.clear();

    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ASSERT_EQ(tabs->currentIndex(), 1);
    // Five entries in order: the settings request to the terminal first, then one box for each of
    // the four files, so the request goes out before any file is read.
    ASSERT_EQ(panel.log.size(), 5u);
    EXPECT_EQ(panel.log[0], "send SET_PROPERTIES ");
    EXPECT_TRUE(panel.log[1].starts_with("box MR_Command Error: Can't open")) << panel.log[1];
    EXPECT_NE(panel.log[1].find("MR_Engines.csv"), std::string::npos);
    EXPECT_NE(panel.log[4].find("MR_ObjSignals.csv"), std::string::npos);
    EXPECT_EQ(panel.link->sent.back().connection, second);
    // The automatic-switch panel is emptied by the engines load; the order panel shows T2's account.
    EXPECT_EQ(automatic->loads, (std::vector<std::size_t>{0}));
    ASSERT_FALSE(order->events.empty());
    // The identity carries the date part of the start date only, without the time.
    EXPECT_EQ(order->events.front(), "identity Jane Roe|880123|2024.03.01");

    // Back to T1 after its terminal went away: nothing is sent, nothing read; its empty account is shown.
    panel.log.clear();
    order->events.clear();
    // The first page's connection is taken from the model, since its connect result was not kept.
    panel.link->disconnect(panel.model().page(0).info.connection);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Returning to a page whose terminal is gone sends nothing and reads no files, yet the order
    // panel is still told the page's account, which is empty.
    EXPECT_TRUE(panel.log.empty());
    EXPECT_EQ(order->events.front(), "identity ||");
}

TEST(MainWindow, PanelTogglesGrowAndShrinkTheWindow) {
    WindowFactories windows;
    windows.orderPanel = [](CMainDialog& owner) { return new FakeOrderPanel(&owner); };
    windows.autoPanel = [](CMainDialog& owner) { return new FakeAutoPanel(&owner); };
    PanelFixture panel({"T1,5001"}, windows);
    panel.window->show();
    // Base size is the area of the window's own controls; canvas size adds the shown panels. With
    // both panels hidden they are equal.
    const QSize base = panel.window->baseSize();
    ASSERT_EQ(panel.window->canvasSize(), base);
    // The difference between window and base height is what the window adds above the base area,
    // used to check the height after both panels are hidden again.
    const int frame = panel.window->height() - base.height();  // the menu bar
    auto* orderToggle = findControl<QPushButton>(panel.window.get(), ids::kOrderPanelToggle);
    auto* autoToggle = findControl<QPushButton>(panel.window.get(), ids::kAutoPanelToggle);
    ASSERT_TRUE(orderToggle->isEnabled() && autoToggle->isEnabled());
    EXPECT_FALSE(orderToggle->isChecked());

    // The order panel goes under the base area: canvas height grows by the panel's 150 and the
    // panel sits at the base area's bottom left.
    QTest::mouseClick(orderToggle, Qt::LeftButton);
    EXPECT_EQ(panel.window->canvasSize(), QSize(base.width(), base.height() + 150));
    EXPECT_EQ(panel.window->orderPanel()->pos(), QPoint(0, base.height()));
    // The automatic panel comes to the right; on a screen too narrow for both, the base area gives way.
    QTest::mouseClick(autoToggle, Qt::LeftButton);
    // With both panels, the base area may narrow on a small screen but never below 600, since 600
    // + 400 must still cover the 1000 wide order panel below.
    const QSize withBoth = panel.window->baseSize();
    EXPECT_EQ(withBoth.height(), base.height());
    EXPECT_LE(withBoth.width(), base.width());
    EXPECT_GE(withBoth.width() + 400, 1000) << "never narrower than the order panel under both";
    EXPECT_EQ(panel.window->canvasSize(), QSize(withBoth.width() + 400, base.height() + 150));
    // The automatic panel starts where the base area ends, at its top edge.
    EXPECT_EQ(panel.window->autoPanel()->pos(), QPoint(withBoth.width(), 0));
    // Without the order panel under it the base area may give way further, never below what it needs.
    QTest::mouseClick(orderToggle, Qt::LeftButton);
    // With only the automatic panel, the height returns to the base height and the base width is
    // bounded below by minimumBaseSize only.
    EXPECT_EQ(panel.window->canvasSize(), QSize(panel.window->baseSize().width() + 400, base.height()));
    EXPECT_GE(panel.window->baseSize().width(), panel.window->minimumBaseSize().width());
    QTest::mouseClick(autoToggle, Qt::LeftButton);
    EXPECT_EQ(panel.window->canvasSize(), panel.window->baseSize());
    EXPECT_EQ(panel.window->baseSize().height(), base.height());
    // The window itself shrinks back to base height plus its frame once both panels are hidden.
    WAIT_EQ(panel.window->height(), base.height() + frame, 5000);
    // Released toggles keep the panels; they only lie outside the window.
    EXPECT_NE(panel.window->orderPanel(), nullptr);

    // A closed panel is created again by its toggle.
    delete panel.window->orderPanel();
    // Deleting the order panel makes orderPanel() null; the toggle then builds a new one, and the
    // base area widens to at least the panel's 1000.
    QTest::mouseClick(orderToggle, Qt::LeftButton);
    ASSERT_NE(panel.window->orderPanel(), nullptr);
    EXPECT_EQ(panel.window->canvasSize(), QSize(panel.window->baseSize().width(), base.height() + 150));
    EXPECT_GE(panel.window->baseSize().width(), 1000);
}

TEST(MainWindow, TheTraderResizesTheWindowAndItOpensAgainAsLeft) {
    // The temporary directory and the application names send the default QSettings of this test to
    // a private profile; the names are cleared at the end so later tests use no settings file.
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    QCoreApplication::setOrganizationName(QStringLiteral("layout-test"));
    QCoreApplication::setApplicationName(QStringLiteral("layout-test"));
    QSize grown;
    QPoint placed;
    {
        // Held in a block so the first window and its fixture are gone before the stored values
        // are checked.
        auto panel = std::make_unique<PanelFixture>(std::vector<std::string>{"T1,5001"});
        panel->window->show();
        const QSize base = panel->window->baseSize();
        // Resizing the window changes the base area by the same amount, since the frame around it
        // stays fixed.
        panel->window->resize(panel->window->size() + QSize(-40, 120));
        WAIT_EQ(panel->window->baseSize(), base + QSize(-40, 120), 5000);
        // The list grows with the window.
        EXPECT_GE(panel->window->page(0)->sessionList()->height(), 400);
        // Never smaller than its controls need.
        panel->window->resize(100, 100);
        // Asking for 100 x 100 stops at minimumBaseSize; the next resize grows from there by 150 x
        // 200, which is the size stored below.
        WAIT_EQ(panel->window->baseSize(), panel->window->minimumBaseSize(), 5000);
        panel->window->resize(panel->window->size() + QSize(150, 200));
        grown = panel->window->minimumBaseSize() + QSize(150, 200);
        WAIT_EQ(panel->window->baseSize(), grown, 5000);
        panel->window->move(40, 30);
        placed = panel->window->pos();
        // Fixture windows do not remember geometry, so accepting this one stores nothing; the
        // values are written directly below.
        panel->window->accept();
    }
    // Only a window that is told to remembers: the tests' fixtures do not, the program does.
    MainDialogSetup setup;
    // Only with rememberGeometry set does the window read Window/BaseSize and Window/Position at
    // construction and write them back on accept.
    setup.rememberGeometry = true;
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Window/BaseSize"), grown);
        settings.setValue(QStringLiteral("Window/Position"), placed);
    }
    TempHome home({"T1,5001"});
    MemoryTrace trace;
    setup.home = home.path();
    setup.trace = &trace;
    // The home and trace are declared before the window so they outlive it.
    CMainDialog again(std::move(setup));
    EXPECT_EQ(again.baseSize(), grown);
    EXPECT_EQ(again.pos(), placed);
    again.show();
    again.move(60, 50);
    again.resize(again.size() + QSize(10, 10));
    WAIT_EQ(again.baseSize(), grown + QSize(10, 10), 5000);
    again.accept();
    // A new QSettings reads the same private profile and must show the last size and position of
    // the second window.
    const QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("Window/BaseSize")).toSize(), grown + QSize(10, 10));
    EXPECT_EQ(settings.value(QStringLiteral("Window/Position")).toPoint(), again.pos());
    QCoreApplication::setOrganizationName({});
    QCoreApplication::setApplicationName({});
}

TEST(MainWindow, SwitchesActOnTheKeyboardAsOnTheMouse) {
    PanelFixture panel({"T1,5001"});
    panel.window->show();
    panel.link->connect(5001);
    QCheckBox* pivots = box(panel, ids::kChartPivotsMN);
    pivots->setFocus();
    // Space on a focused box toggles it and sends as a click does; both sends carry the same texts
    // as in the mouse tests.
    QTest::keyClick(pivots, Qt::Key_Space);
    QCheckBox* news = box(panel, ids::kSoundNews);
    news->setFocus();
    QTest::keyClick(news, Qt::Key_Space);
    EXPECT_EQ(panel.link->texts(), (std::vector<std::string>{"SET_PROPERTIES GraphicPivotM1 = [true] ",
                                                             "SET_PROPERTIES Sound = [1] "}));
}

TEST(MainWindow, PanelThatCannotBeCreatedIsReported) {
    WindowFactories windows;
    // A factory returning null makes panel creation fail.
    windows.orderPanel = [](CMainDialog&) -> QWidget* { return nullptr; };
    PanelFixture panel({"T1,5001"}, windows);
    // The failure is reported once while the window is built, with an empty title.
    ASSERT_EQ(panel.boxes.size(), 1u);
    EXPECT_EQ(panel.boxes[0].text, "Error creating Dialog");
    EXPECT_TRUE(panel.boxes[0].title.isEmpty());
    panel.window->show();
    auto* orderToggle = findControl<QPushButton>(panel.window.get(), ids::kOrderPanelToggle);
    // Clicking the toggle retries, fails again with a second box, and leaves the toggle unchecked
    // and the canvas at the base size.
    QTest::mouseClick(orderToggle, Qt::LeftButton);
    EXPECT_EQ(panel.boxes.size(), 2u);
    EXPECT_FALSE(orderToggle->isChecked());
    EXPECT_EQ(panel.window->canvasSize(), panel.window->baseSize());
}

TEST(MainWindow, TogglesOfPanelsThisBuildLacksAreDisabled) {
    PanelFixture panel({"T1,5001"});
    // Without factories the fixture has no panels to offer, so both toggles are disabled.
    EXPECT_FALSE(findControl<QPushButton>(panel.window.get(), ids::kOrderPanelToggle)->isEnabled());
    EXPECT_FALSE(findControl<QPushButton>(panel.window.get(), ids::kAutoPanelToggle)->isEnabled());
}

TEST(MainWindow, TimerDrivesTheLinkAndClosingShutsItDown) {
    PanelFixture panel({"T1,5001", "T2,5002"});
    panel.window->show();
    panel.link->connect(5001);
    // The window's timer polls the link; two polls show it is running.
    WAIT_TRUE(panel.link->polls >= 2, 5000);
    panel.window->close();
    // Closing shuts the link down once and resets the connected page to Not Connected.
    EXPECT_EQ(panel.link->shutdowns, 1);
    EXPECT_EQ(panel.window->page(0)->statusLine()->text(), "Not Connected");
    const int polls = panel.link->polls;
    // After 700 ms of event processing the poll count has not moved, so the timer stopped with the
    // shutdown.
    QTest::qWait(700);
    EXPECT_EQ(panel.link->polls, polls) << "no pass of the event loop after shut-down";
    // A second shutdown call after closing does not shut the link down again.
    panel.window->shutdownLink();
    EXPECT_EQ(panel.link->shutdowns, 1);
}

TEST(MainWindow, EscapeLeavesTheWindowOpen) {
    PanelFixture panel({"T1,5001"});
    panel.window->show();
    panel.link->connect(5001);
    // On the window itself and on the session list, whose keys it does not take reach the window.
    for (QWidget* target : {static_cast<QWidget*>(panel.window.get()),
                            static_cast<QWidget*>(panel.window->page(0)->sessionList())}) {
        // Escape must neither hide the window nor shut the link, whether it is sent to the window
        // or to the session list.
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(panel.window->isVisible());
        EXPECT_EQ(panel.link->shutdowns, 0);
        EXPECT_EQ(panel.window->page(0)->statusLine()->text(), "T1 Connected");
    }
}

TEST(MainWindow, AboutIsInTheHelpMenu) {
    PanelFixture panel({"T1,5001"});
    panel.window->show();
    auto* menuBar = panel.window->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    QAction* about = nullptr;
    for (QAction* menu : menuBar->actions()) {
        // Menu items are recognised by the command id stored in their data, not by their text.
        for (QAction* item : menu->menu()->actions()) {
            if (item->data().toInt() == ids::kAboutCommand)
                about = item;
        }
    }
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "&About MR_Command");
    QString title;
    QString version;
    // Queued before trigger: the lambda runs while the about box is the active modal widget, reads
    // its title and version label, and presses its OK button so the test can continue.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        title = box->windowTitle();
        if (auto* label = findControl<QLabel>(box, ids::kAboutVersion))
            version = label->text();
        QTest::mouseClick(findControl<QPushButton>(box, ids::kAboutOk), Qt::LeftButton);
    });
    about->trigger();
    EXPECT_EQ(title, "About KT_command");
    EXPECT_EQ(version, "Meridan Version 1.0");
}

// Searches every menu of the window's menu bar and returns the first item whose data equals the
// command id, or nullptr if none does.
QAction* helpItem(const CMainDialog& window, int command) {
    for (QAction* menu : window.findChild<QMenuBar*>()->actions()) {
        for (QAction* item : menu->menu()->actions()) {
            if (item->data().toInt() == command)
                return item;
        }
    }
    return nullptr;
}

// Receives what the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // URLs in the order the window asked to open them.
    std::vector<QUrl> opened;
  public Q_SLOTS:
    // A slot, so QDesktopServices can call it by the name "open" given to setUrlHandler.
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(MainWindow, JournalInTheHelpMenuOpensTheSelectedTerminalsFile) {
    PanelFixture panel({"T1,5001", "USD/JPY,5002"});
    UrlCatcher catcher;
    // File URLs go to the catcher instead of the desktop, so the test sees the path of the journal
    // without opening anything.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QAction* journal = helpItem(*panel.window, ids::kJournalCommand);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->text(), "&Journal");

    // Nothing journalled yet: an empty file is opened.
    journal->trigger();
    // The journal of a terminal is named after its caption; with nothing logged, the file exists
    // and is empty.
    const std::string first = panel.home.path() + "/journal/T1.log";
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0].toLocalFile().toStdString(), first);
    EXPECT_EQ(meridan::testsupport::readFile(first), "");

    panel.link->connect(5002);
    findControl<QPushButton>(panel.window.get(), ids::kNextNews)->click();
    journal->trigger();
    // Unset before the checks, so the handler is removed even when an assertion below ends the
    // test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.opened.size(), 2u);
    const std::string second = catcher.opened[1].toLocalFile().toStdString();
    // The slash of the caption becomes an underscore in the file name, while the journal lines
    // keep the caption as written.
    EXPECT_EQ(second, panel.home.path() + "/journal/USD_JPY.log");
    const std::string lines = meridan::testsupport::readFile(second).value_or("");
    EXPECT_NE(lines.find(" [USD/JPY] connected\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" [USD/JPY] sent *GET_NEWS *\n"), std::string::npos) << lines;
    EXPECT_TRUE(panel.boxes.empty());
}

TEST(MainWindow, TabsMarkTalkingAndSilentTerminals) {
    PanelFixture panel({"T1,5001", "T2,5002"});
    HealthTime now = HealthClock::now();
    // The model reads time from this clock; the lambda captures `now` by reference, so advancing
    // it moves the model's clock.
    panel.model().setHealthClock([&] { return now; });
    auto* tabs = findControl<QTabWidget>(panel.window.get(), ids::kTabControl);
    const auto connection = panel.link->connect(5002);
    panel.window->showHealth();
    EXPECT_TRUE(tabs->tabIcon(0).isNull());
    EXPECT_EQ(tabs->tabBar()->accessibleTabName(0), "T1, not connected");
    EXPECT_FALSE(tabs->tabIcon(1).isNull());
    EXPECT_EQ(tabs->tabBar()->accessibleTabName(1), "T2, connected");
    const QColor normalText = tabs->tabBar()->tabTextColor(1);

    // Ten seconds of quiet is the limit; one more and the tab turns red.
    now += std::chrono::seconds(11);
    // Eleven seconds since the last text passes the ten second limit: the tab text turns red and
    // the accessible name and tool tip report the silence.
    panel.window->showHealth();
    EXPECT_EQ(tabs->tabBar()->tabTextColor(1), QColor(200, 0, 0));
    EXPECT_EQ(tabs->tabBar()->accessibleTabName(1), "T2, connected but silent");
    EXPECT_TRUE(tabs->tabToolTip(1).startsWith("Silent: last heard 11 s ago"))
        << tabs->tabToolTip(1).toStdString();

    // A text brings it back; the tab keeps its caption throughout.
    panel.link->receive(connection, "*GET_NEWS *");
    // One received text resets the silence; the tool tip now counts that text for the last minute.
    panel.window->showHealth();
    EXPECT_EQ(tabs->tabBar()->tabTextColor(1), normalText);
    EXPECT_EQ(tabs->tabText(1), "T2");
    EXPECT_NE(tabs->tabToolTip(1).indexOf("Texts in the last minute: 1"), -1);

    // After disconnection the tab shows no icon and its tool tip starts with Not connected.
    panel.link->disconnect(connection);
    panel.window->showHealth();
    EXPECT_TRUE(tabs->tabIcon(1).isNull());
    EXPECT_TRUE(tabs->tabToolTip(1).startsWith("Not connected"));
}

TEST(MainWindow, FileErrorsUseARealMessageBoxByDefault) {
    QString title;
    QString text;
    // showMessageBox opens a real modal box; the queued lambda reads its title and label, then
    // closes it with Return so the call returns.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            return;
        title = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().startsWith("Can't open"))
                text = label->text();
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
    QWidget owner;
    showMessageBox(&owner, "MR_Command Error", "Can't open Engine File  /x/MR_Engines.csv");
    EXPECT_EQ(title, "MR_Command Error");
    EXPECT_EQ(text, "Can't open Engine File  /x/MR_Engines.csv");
}

TEST(MainWindow, SecondStartBringsTheWindowBack) {
    PanelFixture panel({"T1,5001"});
    panel.window->showMinimized();
    WAIT_TRUE(panel.window->isMinimized(), 5000);
    // bringToFront must restore a minimized window and leave it visible.
    panel.window->bringToFront();
    WAIT_TRUE(!panel.window->isMinimized(), 5000);
    EXPECT_TRUE(panel.window->isVisible());
}

}  // namespace

namespace {

TEST(MainWindowHosting, ThePanelsAndTheTradeDialogOfThisBuild) {
    PanelFixture panel({"T1,5001", "T2,5002"}, panelWindows());
    panel.window->show();
    // With this build's factories the panels are the real order and automatic-switch dialogs, and
    // their toggles are enabled.
    ASSERT_NE(qobject_cast<OrderDialog*>(panel.window->orderPanel()), nullptr);
    ASSERT_NE(qobject_cast<CAutoDialog*>(panel.window->autoPanel()), nullptr);
    EXPECT_TRUE(findControl<QPushButton>(panel.window.get(), ids::kOrderPanelToggle)->isEnabled());

    // The account of the terminal whose tab is chosen shows in the order panel.
    const auto second = panel.link->connect(5002);
    // The account reaches only the second terminal's page; the order panel shows it once that tab
    // is chosen.
    panel.link->receive(second,
                        "*INIT AccountName = [Jane Roe] AccountNumber = [880123] StartDate = [2024.03.01] *");
    panel.link->connect(5001);
    auto* tabs = findControl<QTabWidget>(panel.window.get(), ids::kTabControl);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    auto* name = findControl<QLabel>(panel.window->orderPanel(), meridan::panel::ids::order::kAccountName);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Jane Roe");

    // "Orders" opens the trade dialog for the session, a later one points it at the next session.
    panel.link->receive(second,
                        "*ENGINE Session = [7] StartDate = [100] Engine = [0] Session = [8] StartDate = "
                        "[200] Engine = [1] Engine = [-1] *");
    CCommandDlg* page = panel.window->page(1);
    ASSERT_EQ(page->sessionList()->rowCount(), 2);
    // rowOfRecord maps a session record of the model to its row in the list, so the test selects
    // by record rather than by row number.
    page->sessionList()->selectRow(page->rowOfRecord(*panel.model().page(1).info.sessions[0]));
    page->runMenuCommand(ids::kMenuOrders);
    auto* trade = qobject_cast<CTradeDialog*>(panel.window->tradeDialog());
    ASSERT_NE(trade, nullptr);
    // The first Orders command opens the trade dialog for session 7.
    EXPECT_EQ(trade->session()->slot(slot::kSession), "7");
    page->sessionList()->selectRow(page->rowOfRecord(*panel.model().page(1).info.sessions[1]));
    page->runMenuCommand(ids::kMenuOrders);
    // A second Orders command reuses the same trade dialog and points it at session 8.
    EXPECT_EQ(panel.window->tradeDialog(), trade);
    EXPECT_EQ(trade->session()->slot(slot::kSession), "8");
    // The sends are the settings request of the tab change, then one DATASESSION request per
    // session the trade dialog was pointed at.
    EXPECT_EQ(panel.link->texts(), (std::vector<std::string>{"SET_PROPERTIES ", "DATASESSION 7 = [-1] ",
                                                             "DATASESSION 8 = [-1] "}));
}

}  // namespace

namespace {

TEST(MainWindowHosting, TheDesignerOpensOnceForTheSelectedTerminalAndStaysWithIt) {
    PanelFixture panel({"T1,5001", "T2,5002"}, panelWindows());
    panel.window->show();
    const auto terminalTwo = panel.link->connect(5002);
    panel.link->connect(5001);
    // Set after the connections so the designer can show this page's path on its status line.
    panel.model().page(0).info.terminalPath = "/terminals/one";
    auto* order = qobject_cast<OrderDialog*>(panel.window->orderPanel());
    ASSERT_NE(order, nullptr);
    auto* designerButton = findControl<QAbstractButton>(order, meridan::panel::ids::order::kDesigner);
    ASSERT_TRUE(designerButton->isEnabled());
    // The hidden windows are reachable exactly when this build has them.
    const std::map<QString, DesignerWindow> kinds = {{"Engines List", DesignerWindow::EnginesList},
                                                     {"Engine Editor", DesignerWindow::EngineEditor},
                                                     {"Signal Filters", DesignerWindow::SignalFilters},
                                                     {"Rule Editor", DesignerWindow::RuleEditor}};
    // Every item of the designer button's menu must be a known window kind, enabled exactly when
    // canOpenWindow allows it.
    for (QAction* action : designerButton->actions()) {
        const auto kind = kinds.find(action->text());
        ASSERT_NE(kind, kinds.end()) << action->text().toStdString();
        EXPECT_EQ(action->isEnabled(), panel.window->canOpenWindow(kind->second))
            << action->text().toStdString();
    }
    EXPECT_TRUE(panel.window->canOpenWindow(DesignerWindow::EngineEditor));

    // The designer opens for the selected terminal, the first, since it connected last.
    designerButton->click();
    auto* designer =
        qobject_cast<meridan::designer::ui::CDesignDialog*>(panel.window->window(DesignerWindow::Designer));
    ASSERT_NE(designer, nullptr);
    EXPECT_TRUE(designer->isVisible());
    EXPECT_EQ(designer->statusLine()->text(), "/terminals/one");
    // A second click brings back the same designer instead of creating another.
    designerButton->click();
    EXPECT_EQ(panel.window->window(DesignerWindow::Designer), designer);

    auto* tabs = findControl<QTabWidget>(panel.window.get(), ids::kTabControl);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ASSERT_EQ(panel.model().selectedPage(), 1u);
    // Changing tabs does not move the open designer; it stays on the page it was opened for.
    EXPECT_EQ(designer->terminalPage(), 0u);
    EXPECT_EQ(designer->statusLine()->text(), "/terminals/one");

    // The stand-alone engine editor of the selected terminal (the second) reports in the open designer.
    panel.window->openWindow(DesignerWindow::EngineEditor);
    // The engine editor opened after the tab change belongs to the second terminal; applying in it
    // after that terminal disconnects puts the not-connected text on the designer's status line.
    auto* engines = qobject_cast<meridan::designer::ui::CEngineWindow*>(
        panel.window->window(DesignerWindow::EngineEditor));
    ASSERT_NE(engines, nullptr);
    panel.link->disconnect(terminalTwo);
    engines->editor()->apply();
    EXPECT_EQ(designer->statusLine()->text().toStdString(), meridan::designer::ui::kEnginesNotConnected);

    designer->close();
    // Closing deletes the designer later; processing the deferred deletes lets the window see it
    // gone and return null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel.window->window(DesignerWindow::Designer), nullptr);
}

}  // namespace

namespace {

TEST(MainWindowHosting, ManualOpensTheSessionValuesDialogThatTheAnswersReach) {
    PanelFixture panel({"T1,5001"}, panelWindows());
    panel.window->show();
    const auto terminal = panel.link->connect(5001);
    panel.link->receive(terminal, "*ENGINE Session = [7] StartDate = [100] Engine = [0] Engine = [-1] *");
    CCommandDlg* page = panel.window->page(0);
    ASSERT_EQ(page->sessionList()->rowCount(), 1);
    page->sessionList()->selectRow(0);
    // With a row selected, the session menu offers Manual enabled.
    auto menu = page->makeSessionMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == ids::kMenuManual) {
            EXPECT_TRUE(action->isEnabled());
        }
    }
    // Manual opens the session values dialog and sends a VALUESSESSION request for the selected
    // session 7.
    page->runMenuCommand(ids::kMenuManual);
    auto* dialog = qobject_cast<meridan::designer::ui::CSessionDialog*>(panel.window->sessionValuesDialog());
    ASSERT_NE(dialog, nullptr);
    // The engine flags and then the session's values arrive; after them the dialog's request cycle
    // counts as answered.
    panel.link->receive(terminal, "*ENGINEFLAGS E = [0/0 ] *");
    panel.link->receive(terminal, "*SESSION Session = [7] 12 = [0.1] *");
    EXPECT_TRUE(dialog->cycle().answered());
    // The request is the only text sent in this test.
    EXPECT_EQ(panel.link->texts(), std::vector<std::string>{"VALUESSESSION 7 = [1] "});
}

}  // namespace

namespace {

TEST(MainWindowAccessibility, EveryControlOfTheWindowAndItsPanelsHasAName) {
    PanelFixture panel({"T1,5001", "T2,5002"}, panelWindows());
    panel.window->show();
    // unnamedControls lists controls without an accessible name; an empty list means every control
    // of the window and its real panels has one.
    EXPECT_EQ(meridan::controls::unnamedControls(panel.window.get()), QStringList{});
    // The about dialog is checked the same way, built directly with a link text and the window as
    // parent.
    CAboutDlg about(QStringLiteral("https://example.org/"), panel.window.get());
    EXPECT_EQ(meridan::controls::unnamedControls(&about), QStringList{});
}

}  // namespace

#include "maindialog_test.moc"
