// The designer's windows against a simulated terminal: the panel's main window with its real messaging link
// in this process, the terminal simulator as a child process over loopback TCP, and the files and texts
// they share.
#include "panel/ui/maindialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "demo_installation.h"
#include "designer/engines_file.h"
#include "designer/ui/designdialog.h"
#include "designer/ui/enginedialog.h"
#include "designer/ui/sessiondialog.h"
#include "designer/ui/signaldialog.h"
#include "panel/ui/announcements.h"
#include "panel/ui/ids.h"
#include "panel/ui/messaging_link.h"
#include "panel/ui/panel_windows.h"
#include "testsupport/files.h"
#include "testsupport/qt_wait.h"

namespace fs = std::filesystem;
using namespace meridan::panel;
using namespace meridan::panel::ui;
using meridan::controls::findControl;
using meridan::designer::ui::CSessionDialog;
namespace ts = meridan::testsupport;

namespace {

// Generous: the sanitizer build runs the panel and the simulator several times slower.
constexpr int kWaitMs = 60000;

// Announcements that do nothing, so the tests run without speech or sound.
class QuietAnnouncements final : public Announcements {
  public:
    void speak(std::string_view) override {}
    void playSound(const std::string&) override {}
    void stopSounds() override {}
};

// The demo installation with the engines a test gives to its first terminal, and the panel's window.
class DesignerWithTerminal : public ::testing::Test {
  protected:
    // The panel's message boxes are collected in boxes as "title: text" instead of opening modal
    // boxes that would block the test.
    void SetUp() override {
        ASSERT_TRUE(demo.ok());
        MainDialogSetup setup;
        setup.home = demo.home().toStdString();
        setup.trace = &trace;
        setup.link = std::make_unique<MessagingTerminalLink>();
        setup.announcements = &announcements;
        setup.messageBox = [this](QWidget*, const QString& title, const QString& text) {
            boxes.push_back((title + ": " + text).toStdString());
        };
        setup.windows = panelWindows();
        window = std::make_unique<CMainDialog>(std::move(setup));
        window->show();
    }
    // The link is shut down while the window still exists. On failure, the first terminal's
    // simulator output and the panel trace are printed for diagnosis.
    void TearDown() override {
        if (window)
            window->shutdownLink();
        if (HasFailure()) {
            std::cerr << "terminal said:\n" << demo.remarks(0).toStdString();
            for (const auto& line : trace.lines())
                std::cerr << "panel trace: " << line << "\n";
        }
    }

    fs::path folder() const { return demo.folder(0).toStdString(); }
    fs::path files() const { return folder() / "experts" / "files"; }
    std::string received() const { return ts::readFile(files() / "received.log").value_or(""); }
    // The panel model's page for the first terminal, the one these tests start.
    TerminalPage& page() { return window->model().page(0); }

    void writeEngines(const std::vector<meridan::designer::EngineRecord>& engines) {
        ASSERT_TRUE(meridan::designer::saveEnginesFile((files() / "MR_Engines.csv").string(), engines).ok);
    }
    // Waits until the panel page is connected and reports a terminal path that is the same folder
    // as the first terminal's. The error_code makes a missing path compare as false instead of
    // throwing.
    void startTerminal() {
        demo.startTerminal(0);
        ASSERT_TRUE(demo.terminalRunning(0));
        std::error_code ec;
        WAIT_TRUE(page().info.connection && fs::equivalent(page().info.terminalPath, folder(), ec), kWaitMs);
    }

    // Row of the first session of the engine with this start rule; -1 while there is none.
    int sessionRow(const QString& startRule) {
        // Scans the session list's start-rule column from the top.
        auto* list = window->page(0)->sessionList();
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->text(row, column::kStartRule) == startRule)
                return row;
        }
        return -1;
    }
    // Selects the row, builds the session menu and triggers the first enabled action whose data is
    // the Manual id. Returns false when there is no menu or no such action is enabled.
    bool chooseManual(int row) {
        window->page(0)->sessionList()->selectRow(row);
        const auto menu = window->page(0)->makeSessionMenu();
        for (QAction* action : menu ? menu->actions() : QList<QAction*>{}) {
            if (action->data().toInt() == ids::kMenuManual && action->isEnabled()) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

    meridan::e2e::DemoInstallation demo;
    MemoryTrace trace;
    QuietAnnouncements announcements;
    std::vector<std::string> boxes;
    std::unique_ptr<CMainDialog> window;
};

// Clears the edit with select-all and Backspace, then types key by key, so the edit receives the
// input a user would give.
void typeInto(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The engine switch command for the selected terminal is sent once the terminal is connected, and
// the test then waits for engine B's session row.
TEST_F(DesignerWithTerminal, ManualOverridesTwoValuesOfALiveSession) {
    // One engine without profit targets, so that its session stays while the test works on it.
    writeEngines({meridan::designer::EngineRecord::newEngine("B", "BUY")});
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    window->model().sendToSelected(engineSwitchCommand(Switch::Exit, -1, false));
    WAIT_TRUE(sessionRow("B") >= 0, kWaitMs);
    const int row = sessionRow("B");
    const std::string session =
        window->page(0)->sessionList()->text(row, column::kSessionNumber).toStdString();

    ASSERT_TRUE(chooseManual(row));
    auto* dialog = qobject_cast<CSessionDialog*>(window->sessionValuesDialog());
    ASSERT_NE(dialog, nullptr);
    // The dialog's cycle must be answered before its fields show the session's values.
    WAIT_TRUE(dialog->cycle().answered(), kWaitMs);
    EXPECT_EQ(dialog->statusText()->text(), "Request Received");
    EXPECT_EQ(findControl<QLineEdit>(dialog, 1109)->text(), "0.1");

    QTest::mouseClick(findControl<QAbstractButton>(dialog, 1022), Qt::LeftButton);  // Initial Lot
    typeInto(findControl<QLineEdit>(dialog, 1109), QStringLiteral("0.3"));
    QTest::mouseClick(findControl<QAbstractButton>(dialog, 1021), Qt::LeftButton);  // Max Count
    typeInto(findControl<QLineEdit>(dialog, 1149), QStringLiteral("5"));
    // The size of the received log before OK, so that the search only finds a line the terminal
    // received after it.
    const std::size_t mark = received().size();
    QTest::mouseClick(findControl<QAbstractButton>(dialog, 1), Qt::LeftButton);
    // The session's two overridden values as identifier/value pairs. The same identifiers, 12 and
    // 14, are checked as overrides once the dialog is opened again, and 13 is checked as not
    // overridden.
    const std::string line = "*SETFLAG " + session + " = [12 0.3 14 5 ]*\n";
    WAIT_TRUE(received().find(line, mark) != std::string::npos, kWaitMs);
    // The terminal answers, and asked again the session reports the two values as its own.
    WAIT_TRUE(page().status.find("2 values set") != std::string::npos, kWaitMs);
    // The row is looked up again because the session list may have changed since the first choice.
    ASSERT_TRUE(chooseManual(sessionRow("B")));
    dialog = qobject_cast<CSessionDialog*>(window->sessionValuesDialog());
    ASSERT_NE(dialog, nullptr);
    WAIT_TRUE(dialog->cycle().answered(), kWaitMs);
    EXPECT_TRUE(dialog->cycle().overrides(12));
    EXPECT_TRUE(dialog->cycle().overrides(14));
    EXPECT_FALSE(dialog->cycle().overrides(13));
    EXPECT_EQ(findControl<QLineEdit>(dialog, 1109)->text(), "0.3");
    EXPECT_EQ(findControl<QLineEdit>(dialog, 1149)->text(), "5");
}

// Picks an item of a list as the user does.
void pick(QComboBox* box, const QString& item) {
    // Asserts that the box exists and contains the item.
    ASSERT_NE(box, nullptr);
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    box->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, the signal Qt sends for a user's choice, so
    // it is emitted by hand.
    Q_EMIT box->activated(index);
}

// Starts with an empty engines file, creates engine B in the designer and applies. The test checks
// that the file holds one engine named "B BUY", that the terminal was asked to read engines and
// read one, and that a session of the new engine reaches the panel.
TEST_F(DesignerWithTerminal, AnEngineCreatedInTheDesignerRunsAfterApply) {
    writeEngines({});
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    window->openWindow(DesignerWindow::Designer);
    auto* designer =
        qobject_cast<meridan::designer::ui::CDesignDialog*>(window->window(DesignerWindow::Designer));
    ASSERT_NE(designer, nullptr);
    meridan::designer::ui::CEngineDialog* editor = designer->engineEditor();
    editor->newEngine();
    QTest::mouseClick(findControl<QAbstractButton>(editor, 1023), Qt::LeftButton);  // Start Rule
    ASSERT_NO_FATAL_FAILURE(pick(findControl<QComboBox>(editor, 1092), QStringLiteral("B")));
    QTest::mouseClick(findControl<QAbstractButton>(editor, 3), Qt::LeftButton);  // Apply
    EXPECT_EQ(designer->statusLine()->text().toStdString(), meridan::designer::ui::kEnginesSaved);
    const auto saved = meridan::designer::loadEnginesFile((files() / "MR_Engines.csv").string());
    ASSERT_EQ(saved.content.engines.size(), 1u);
    EXPECT_EQ(saved.content.engines[0].field(meridan::designer::B_NAME), "B BUY");

    // The terminal reads the file again and runs the new engine: its sessions reach the panel.
    WAIT_TRUE(received().find("*GET_ENGINES *") != std::string::npos, kWaitMs);
    WAIT_TRUE(demo.remarks(0).contains("Engines file read: 1 engines"), kWaitMs);
    // The same switch command as in the Manual test, sent so that a session of the new engine
    // appears.
    window->model().sendToSelected(engineSwitchCommand(Switch::Exit, -1, false));
    WAIT_TRUE(sessionRow("B") >= 0, kWaitMs);
}

// Adds a filter from the first object, the first signal and period M1, then applies. The terminal
// must be asked to read the signal filters and must report the same number of rows as the
// designer's grid.
TEST_F(DesignerWithTerminal, AFilterAddedInTheDesignerIsReadByTheTerminalAfterApply) {
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    window->openWindow(DesignerWindow::Designer);
    auto* designer =
        qobject_cast<meridan::designer::ui::CDesignDialog*>(window->window(DesignerWindow::Designer));
    ASSERT_NE(designer, nullptr);
    meridan::designer::ui::CSignalDialog* filters = designer->filterEditor();
    const std::size_t before = filters->grid().rows().size();
    ASSERT_GT(filters->objectList()->count(), 0);
    ASSERT_NO_FATAL_FAILURE(pick(filters->objectList(), filters->objectList()->itemText(0)));
    ASSERT_GT(filters->signalList()->count(), 0);
    ASSERT_NO_FATAL_FAILURE(pick(filters->signalList(), filters->signalList()->itemText(0)));
    ASSERT_NO_FATAL_FAILURE(pick(filters->periodList(), QStringLiteral("M1")));
    filters->add();
    filters->apply();
    const std::size_t rows = filters->grid().rows().size();
    // The grid must not shrink after add and apply, and must hold at least one row for the row
    // count checked below.
    EXPECT_GE(rows, before);
    ASSERT_GT(rows, 0u);
    WAIT_TRUE(received().find("*GET_SIGNALFILTERS *") != std::string::npos, kWaitMs);
    const std::string read = "Signal filters read: " + std::to_string(rows) + " rows";
    WAIT_TRUE(demo.remarks(0).contains(read.c_str()), kWaitMs);
}

}  // namespace
