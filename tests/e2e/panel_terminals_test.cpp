// The panel and simulated terminals as separate processes over loopback TCP.
//
// The terminals are the real simulator (terminal.exe in folders written by demo-folders), each a process of
// its own. The panel is either the KT_Command program itself (offscreen), observed from outside through
// what the terminals see, or its main window with the real messaging link built in this process, so that a
// test can look at its pages and use its menus as a trader would; both listen on real ports and speak to
// the simulators over the wire.
#include "panel/ui/maindialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "demo_installation.h"
#include "panel/dialogs/ids.h"
#include "panel/ui/announcements.h"
#include "panel/ui/ids.h"
#include "panel/ui/messaging_link.h"
#include "panel/ui/panel_windows.h"

namespace fs = std::filesystem;
using namespace meridan::panel;
using namespace meridan::panel::ui;
using meridan::controls::findControl;
namespace control = meridan::panel::ui::ids;
namespace order = meridan::panel::ids::order;
namespace autopanel = meridan::panel::ids::autopanel;
using meridan::e2e::DemoInstallation;
using meridan::e2e::readFile;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    ::testing::internal::PrintStringTo(bytes.toStdString(), os);
}

namespace {

// Generous: the sanitizer build runs the panel and the simulators several times slower.
constexpr int kWaitMs = 30000;

// Runs the event loop (the panel's timer drives its link) until the condition holds, then checks it with
// GoogleTest. (QTest's QTRY macros would return from a GoogleTest body without a failure.)
#define WAIT_UNTIL(condition)                                                                   \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, kWaitMs)) << "waited in vain " \
                                                                              "for " #condition
#define WAIT_EQ(actual, expected)                                               \
    do {                                                                        \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, kWaitMs); \
        ASSERT_EQ(actual, expected);                                            \
    } while (false)

// The lines of a CSV file the terminal's side wrote (CR LF), header skipped, empty lines left out, each
// split at its commas.
std::vector<QList<QByteArray>> csvRows(const QString& path) {
    std::vector<QList<QByteArray>> rows;
    const QList<QByteArray> lines = readFile(path).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty())
            rows.push_back(line.split(','));
    }
    return rows;
}

class Announcements final : public ui::Announcements {
  public:
    void speak(std::string_view) override {}
    void playSound(const std::string&) override {}
    void stopSounds() override {}
};

// The panel's main window over the demo home, with its real messaging link and secondary windows.
class PanelWithTerminals : public ::testing::Test {
  protected:
    PanelWithTerminals() {
        MainDialogSetup setup;
        setup.home = demo.home().toStdString();
        setup.trace = &trace;
        setup.link = std::make_unique<MessagingTerminalLink>();
        setup.announcements = &announcements;
        setup.messageBox = [this](QWidget*, const QString& title, const QString& text) {
            boxes.push_back(title + ": " + text);
        };
        setup.windows = panelWindows();
        window = std::make_unique<CMainDialog>(std::move(setup));
        window->show();
    }
    ~PanelWithTerminals() override {
        window->shutdownLink();
        if (HasFailure()) {
            for (std::size_t i = 0; i < 2; ++i)
                std::cerr << "T" << i + 1 << " said:\n" << demo.remarks(i).toStdString();
            for (const auto& line : trace.lines())
                std::cerr << "panel trace: " << line << "\n";
        }
    }

    TerminalPage& page(std::size_t i) { return window->model().page(i); }
    CCommandDlg* pageWindow(std::size_t i) { return window->page(i); }
    meridan::controls::CListCtrlEx* sessions(std::size_t i) { return window->page(i)->sessionList(); }
    QTabWidget* tabs() { return findControl<QTabWidget>(window.get(), control::kTabControl); }

    void clickTab(int index) {
        QTabBar* bar = tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // The terminal folder a page reads its files from, as the terminal reported it.
    bool pathIsFolderOf(std::size_t i) {
        std::error_code ec;
        return fs::equivalent(page(i).info.terminalPath, demo.folder(i).toStdString(), ec);
    }

    // Row of the list whose "Start Rule" is the hand-placed mark "S"; -1 when none.
    int handPlacedRow(std::size_t i) {
        for (int row = 0; row < sessions(i)->rowCount(); ++row) {
            if (sessions(i)->text(row, 2) == "S")
                return row;
        }
        return -1;
    }
    int rowOfSession(std::size_t i, const QString& number) {
        for (int row = 0; row < sessions(i)->rowCount(); ++row) {
            if (sessions(i)->text(row, 0) == number)
                return row;
        }
        return -1;
    }

    // T1 connected, its files loaded and its first snapshot shown.
    void connectFirstTerminal() {
        demo.startTerminal(0);
        WAIT_UNTIL(bool(page(0).info.connection));
        WAIT_UNTIL(pathIsFolderOf(0));
        WAIT_UNTIL(!page(0).bid.empty());
    }

    // The order panel's Buy: a hand-placed session of one buy order; returns its session number once the
    // page lists it.
    QString placeHandSession() {
        auto* buy = findControl<QPushButton>(window->orderPanel(), order::kBuy);
        if (buy == nullptr || !buy->isEnabled()) {
            ADD_FAILURE() << "the order panel's Buy button is missing or disabled";
            return {};
        }
        QTest::mouseClick(buy, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return handPlacedRow(0) >= 0; }, kWaitMs)) {
            ADD_FAILURE() << "the hand-placed session did not appear";
            return {};
        }
        return sessions(0)->text(handPlacedRow(0), 0);
    }

    // Selects the row of the session and chooses a command of its menu, as a right click would offer it.
    bool chooseFromSessionMenu(const QString& session, int command) {
        const int row = rowOfSession(0, session);
        if (row < 0)
            return false;
        sessions(0)->selectRow(row);
        const std::unique_ptr<QMenu> menu = pageWindow(0)->makeSessionMenu();
        if (!menu)
            return false;
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == command && action->isEnabled()) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

    DemoInstallation demo;
    MemoryTrace trace;
    Announcements announcements;
    std::vector<QString> boxes;
    std::unique_ptr<CMainDialog> window;
};

TEST_F(PanelWithTerminals, EnginesAndCatalogsLoadFromTheFolderTheFirstPropertiesName) {
    ASSERT_TRUE(demo.ok());
    EXPECT_TRUE(page(0).info.engines.empty());
    EXPECT_TRUE(page(0).info.catalogs.objects().empty());

    ASSERT_NO_FATAL_FAILURE(connectFirstTerminal());

    // The engines file: one engine per row, by name.
    std::vector<std::string> expectedEngines;
    for (const auto& row : csvRows(demo.files(0) + "MR_Engines.csv"))
        expectedEngines.push_back(row[0].toStdString());
    ASSERT_FALSE(expectedEngines.empty());
    std::vector<std::string> engines;
    for (const auto& engine : page(0).info.engines)
        engines.push_back(engine.field(meridan::designer::B_NAME));
    EXPECT_EQ(engines, expectedEngines);
    // The automatic-switch panel lists them.
    auto* list = findControl<meridan::controls::CListCtrlEx>(window->autoPanel(), autopanel::kEngineList);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> listed;
    for (int row = 0; row < list->rowCount(); ++row)
        listed.push_back(list->text(row, 0).toStdString());
    EXPECT_EQ(listed, expectedEngines);

    // The three catalogs: objects (number, kind, label, name), signals (number, name, label) and the links
    // of the object-signal table (object, name, then "1" in column 2 + s links signal s).
    const auto& catalogs = page(0).info.catalogs;
    const auto objects = csvRows(demo.files(0) + "MR_Objects.csv");
    const auto signalRows = csvRows(demo.files(0) + "MR_Signals.csv");
    ASSERT_EQ(catalogs.objects().size(), objects.size());
    ASSERT_EQ(catalogs.signalEntries().size(), signalRows.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(catalogs.objects()[i].number, objects[i][0].toInt());
        EXPECT_EQ(catalogs.objects()[i].name, objects[i][3].toStdString());
    }
    for (std::size_t i = 0; i < signalRows.size(); ++i)
        EXPECT_EQ(catalogs.signalEntries()[i].name, signalRows[i][1].toStdString());
    const auto links = csvRows(demo.files(0) + "MR_ObjSignals.csv");
    ASSERT_FALSE(links.empty());
    std::vector<std::string> expectedLinks;
    for (qsizetype column = 2; column < links[0].size(); ++column) {
        for (const auto& signal : signalRows) {
            if (links[0][column] == "1" && signal[0].toInt() == column - 2)
                expectedLinks.push_back(signal[1].toStdString());
        }
    }
    const auto* object = catalogs.objectByNumber(links[0][0].toInt());
    ASSERT_NE(object, nullptr);
    std::vector<std::string> linked;
    for (const auto* signal : catalogs.linkedSignals(*object))
        linked.push_back(signal->name);
    EXPECT_FALSE(expectedLinks.empty());
    EXPECT_EQ(linked, expectedLinks);

    // Nothing was read before the terminal named its folder (the working folder has no such files).
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}

TEST_F(PanelWithTerminals, SessionsAppearAndDisappearWithTheSnapshots) {
    ASSERT_TRUE(demo.ok());
    ASSERT_NO_FATAL_FAILURE(connectFirstTerminal());

    const QString session = placeHandSession();
    ASSERT_FALSE(session.isEmpty());
    const int row = rowOfSession(0, session);
    EXPECT_EQ(sessions(0)->text(row, 3), "BUY");
    EXPECT_EQ(sessions(0)->text(row, 10), "0.05") << "B NbrLot";
    EXPECT_EQ(sessions(0)->text(row, 12), "1") << "B NbrTrade";

    // Ended on the terminal, the session is gone from its next snapshot and from the list.
    ASSERT_TRUE(chooseFromSessionMenu(session, control::kMenuEnd));
    WAIT_EQ(rowOfSession(0, session), -1);
    for (const auto& record : page(0).info.sessions)
        EXPECT_NE(record->slot(slot::kSession), session.toStdString());
}

struct MenuCase {
    const char* label;
    int command;
    const char* line;  // what the terminal logs, %1 = the session number
};

class SessionCommand : public PanelWithTerminals, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(SessionCommand, ReachesTheTerminalsLogByteForByte) {
    ASSERT_TRUE(demo.ok());
    ASSERT_NO_FATAL_FAILURE(connectFirstTerminal());
    const QByteArray before = demo.received(0);
    const QString session = placeHandSession();
    ASSERT_FALSE(session.isEmpty());
    // The order itself arrived as the order panel sent it.
    EXPECT_EQ(demo.received(0).mid(before.size()), "*BUY -1 = [0.05 0 0 ]*\n");

    const qsizetype mark = demo.received(0).size();
    ASSERT_TRUE(chooseFromSessionMenu(session, GetParam().command)) << "not offered on this session";
    const QByteArray expected = QString(GetParam().line).arg(session).toLatin1();
    WAIT_EQ(demo.received(0).mid(mark), expected);

    // The trader's journal of that terminal holds both commands as they went out.
    const QByteArray journal = readFile(demo.home() + "/journal/T1_EURUSD.log");
    EXPECT_TRUE(journal.contains(" [T1 EURUSD] sent *BUY -1 = [0.05 0 0 ]*\n")) << journal.toStdString();
    EXPECT_TRUE(journal.contains(" [T1 EURUSD] sent " + expected)) << journal.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Menu, SessionCommand,
    ::testing::Values(MenuCase{"End", control::kMenuEnd, "*EXITSESSION %1 = [-1] *\n"},
                      MenuCase{"CloseBuy", control::kMenuCloseBuy, "*CLOSESESSION %1 = [0] *\n"},
                      MenuCase{"HedgeBuy", control::kMenuHedgeBuy, "*HEDGESESSION %1 = [0 1] *\n"},
                      MenuCase{"Orders", control::kMenuOrders, "*DATASESSION %1 = [-1] *\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PanelWithTerminals, ARestartedTerminalComesBackToItsOwnPage) {
    ASSERT_TRUE(demo.ok());
    demo.startTerminal(0);
    demo.startTerminal(1);
    WAIT_UNTIL(page(0).info.connection && page(1).info.connection);
    clickTab(0);
    ASSERT_EQ(tabs()->currentIndex(), 0);
    WAIT_UNTIL(pathIsFolderOf(0));
    const ConnectionHandle first = page(0).info.connection;
    const ConnectionHandle before = page(1).info.connection;

    demo.stopTerminal(1);
    WAIT_UNTIL(!page(1).info.connection);
    EXPECT_EQ(pageWindow(1)->statusLine()->text(), "Not Connected");

    // It comes back logged in to another account.
    ASSERT_TRUE(demo.setTerminalSetting(1, "account-number", "700999"));
    demo.startTerminal(1);
    WAIT_UNTIL(bool(page(1).info.connection));
    EXPECT_NE(page(1).info.connection, before);
    EXPECT_EQ(page(0).info.connection, first) << "T1's page keeps its own terminal";
    // The page that comes forward is T2's, and what it shows comes from the new simulator.
    EXPECT_EQ(tabs()->currentIndex(), 1);
    WAIT_UNTIL(pathIsFolderOf(1));
    WAIT_UNTIL(page(1).info.accountNumber == "700999");

    // And the page's commands reach the new simulator, not T1.
    const QByteArray t1 = demo.received(0);
    const qsizetype mark = demo.received(1).size();
    QTest::mouseClick(findControl<QPushButton>(window.get(), control::kNextNews), Qt::LeftButton);
    WAIT_EQ(demo.received(1).mid(mark), QByteArray("*GET_NEWS *\n"));
    EXPECT_EQ(demo.received(0), t1);
}

// The program itself: KT_Command with its own settings and single-instance folders, its terminal table
// from --home, and both simulators. What it does is seen from the terminals' side.
TEST(PanelProgram, ServesBothTerminalsAndTakesARestartedOneBack) {
    DemoInstallation demo;
    ASSERT_TRUE(demo.ok());
    QTemporaryDir private_;
    QDir(private_.path()).mkpath("work");
    QDir(private_.path()).mkpath("runtime");
    QFile::setPermissions(private_.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The messaging library reads its catalog from the working folder.
    ASSERT_TRUE(QFile::copy(QString(KT_COMMAND_DIR) + "/kestr.cod", private_.filePath("work/kestr.cod")));

    meridan::testsupport::ChildOptions options;
    options.environment = {"QT_QPA_PLATFORM=offscreen",
                           "XDG_RUNTIME_DIR=" + private_.filePath("runtime").toStdString(),
                           "XDG_CONFIG_HOME=" + private_.filePath("config").toStdString()};
    options.workingDirectory = private_.filePath("work").toStdString();
    meridan::testsupport::ChildProcess panel({std::string(KT_COMMAND_DIR) + "/KT_Command", "--home",
                                              demo.home().toStdString()},
                                             options);
    ASSERT_TRUE(panel.started()) << panel.error();

    // What the simulators say about their link to the panel.
    const QByteArray connected = "terminal-sim: connected to the panel\n";
    const auto lostSinceConnected = [&](std::size_t i) {
        const QByteArray remarks = demo.remarks(i);
        const QByteArray after = remarks.mid(remarks.lastIndexOf(connected));
        return after.contains("the panel closed the connection") || after.contains("connection lost");
    };
    demo.startTerminal(0);
    demo.startTerminal(1);
    WAIT_UNTIL(demo.remarks(0).contains(connected));
    WAIT_UNTIL(demo.remarks(1).contains(connected));

    demo.stopTerminal(1);
    demo.startTerminal(1);
    WAIT_EQ(demo.remarks(1).count(connected), 2);
    EXPECT_TRUE(panel.running()) << panel.log();
    EXPECT_EQ(demo.remarks(0).count(connected), 1) << "T1 stayed connected";
    EXPECT_FALSE(lostSinceConnected(0));

    // The panel ends: both terminals lose their connection.
    ASSERT_TRUE(panel.signal(SIGTERM));
    ASSERT_TRUE(panel.wait(std::chrono::seconds(10))) << panel.log();
    WAIT_UNTIL(lostSinceConnected(0));
    WAIT_UNTIL(lostSinceConnected(1));
}

}  // namespace
