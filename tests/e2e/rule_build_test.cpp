// The rule loop end to end: the trader opens the designer for a terminal and changes rule B on its Rules tab,
// Compile runs the real make and compiler in the terminal's rule folder, Distribute ends that folder's
// terminal, replaces its library and starts terminal.exe again; the restarted simulator runs the new rule,
// which the panel shows, while the terminal of another folder keeps running.
#include "rules/ui/ruledialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/controlid.h"
#include "demo_installation.h"
#include "designer/ui/designdialog.h"
#include "panel/dialogs/ids.h"
#include "panel/ui/announcements.h"
#include "panel/ui/ids.h"
#include "panel/ui/maindialog.h"
#include "panel/ui/messaging_link.h"
#include "panel/ui/panel_windows.h"
#include "platform/process.h"
#include "rules/distribute.h"
#include "rules/ui/ids.h"
#include "rules/ui/rule_windows.h"
#include "testsupport/files.h"
#include "testsupport/qt_wait.h"

namespace fs = std::filesystem;
using meridan::controls::findControl;
using meridan::designer::ui::CDesignDialog;
namespace order = meridan::panel::ids::order;
namespace control = meridan::panel::ui::ids;
using namespace meridan::panel;
using namespace meridan::panel::ui;
namespace process = meridan::process;
namespace rules = meridan::rules;

namespace {

// Generous: the build compiles the whole library, and the sanitizer build runs everything slower.
constexpr int kWaitMs = 300000;

// Rule B as the trader rewrites it: every rule's EXIT BUY flag, which no rule of the shipped build gives all
// eighteen of, so the panel's EXIT BUY counter reaches 18 only with this rule running. The object number
// comes from SignalNames.h, written from the terminal's catalogs.
const std::vector<std::string> kNewRuleB = {
    "// Rule B, rewritten: every rule's EXIT BUY flag.",
    "#include \"EntryRules.h\"",
    "",
    "static_assert(S_SUPERTREND == 53, \"object numbers come from the catalogs\");",
    "",
    "void R_B_RULE() {",
    "for (int rule = R_A; rule <= R_R; ++rule)",
    "Set_Rule(OP_EXITBUY, T_STATUS, rule, 1, -1.0);",
    "}",
};

class Announcements final : public ui::Announcements {
  public:
    void speak(std::string_view) override {}
    void playSound(const std::string&) override {}
    void stopSounds() override {}
};

// The system's processes, except that a terminal the distribution starts writes to a log file instead of the
// test's standard streams (which CTest reads) and ends by itself after ten minutes should the test die
// before it ends it. The program, its arguments and its folder are the distribution's own.
class LoggedStarts final : public process::ProcessControl {
  public:
    explicit LoggedStarts(fs::path log) : log_(std::move(log)) {}
    std::vector<process::ProcessInfo> find(std::string_view name) override { return system_.find(name); }
    process::EndResult end(const process::ProcessInfo& found) override { return system_.end(found); }
    process::StartResult start(const std::vector<std::string>& argv, const fs::path& folder) override {
        std::vector<std::string> wrapped = {"sh", "-c",
                                            "exec timeout 600 \"$0\" \"$@\" >>'" + log_.string() + "' 2>&1"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return system_.start(wrapped, folder);
    }

  private:
    process::SystemProcessControl system_;
    fs::path log_;
};

class RuleLoop : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(demo.ok());
        MainDialogSetup setup;
        setup.home = demo.home().toStdString();
        setup.trace = &trace;
        setup.link = std::make_unique<MessagingTerminalLink>();
        setup.announcements = &announcements;
        setup.messageBox = [this](QWidget*, const QString& title, const QString& text) {
            boxes.push_back(title + ": " + text);
        };
        setup.windows = panelWindows();
        // The designer as the panel builds it, with a rule page whose restarted terminals write to a log.
        auto processes =
            std::make_shared<LoggedStarts>(demo.root().toStdString() + "/restarted-terminal.log");
        setup.windows.designer = [processes](CMainDialog& owner) -> QWidget* {
            return new CDesignDialog(owner.model(), *owner.model().selectedPage(),
                                     rules::designerRulePage(processes), &owner);
        };
        window = std::make_unique<CMainDialog>(std::move(setup));
        window->show();
    }
    void TearDown() override {
        // The terminal the distribution started is not the test's child: it is ended here by its pid, and
        // only a program in this test's own folder can match.
        for (const auto& found : process::findProcesses(process::kTerminalProgram)) {
            if (rules::runsFromFolder(found, folder(0)))
                process::endProcess(found);
        }
        if (window)
            window->shutdownLink();
    }

    fs::path folder(std::size_t i) const { return demo.folder(i).toStdString(); }
    TerminalPage& page(std::size_t i) { return window->model().page(i); }
    std::vector<pid_t> terminalsOf(std::size_t i) {
        std::vector<pid_t> pids;
        for (const auto& found : process::findProcesses(process::kTerminalProgram)) {
            if (rules::runsFromFolder(found, folder(i)))
                pids.push_back(found.pid);
        }
        return pids;
    }

    meridan::e2e::DemoInstallation demo;
    MemoryTrace trace;
    Announcements announcements;
    std::vector<QString> boxes;
    std::unique_ptr<CMainDialog> window;
};

TEST_F(RuleLoop, ChangedRuleIsBuiltDistributedAndRunByTheRestartedTerminal) {
    // One after the other: the panel reads only the terminal of the front tab, and a connecting terminal's
    // tab comes to the front.
    demo.startTerminal(0);
    WAIT_TRUE(page(0).info.connection && fs::exists(page(0).info.terminalPath + "/terminal.exe"), kWaitMs);
    WAIT_TRUE(!page(0).bid.empty(), kWaitMs);
    EXPECT_LT(page(0).rules.exitBuy, 18);
    demo.startTerminal(1);
    // The started child becomes the terminal program once it has executed it.
    WAIT_TRUE(terminalsOf(1).size() == 1u, kWaitMs);
    const std::vector<pid_t> second = terminalsOf(1);
    ASSERT_EQ(second.size(), 1u);
    WAIT_TRUE(page(1).info.connection && !page(1).bid.empty(), kWaitMs);

    // The designer for the first terminal, opened from the order panel, on its Rules tab.
    auto* tabs = findControl<QTabWidget>(window.get(), control::kTabControl);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    findControl<QAbstractButton>(window->orderPanel(), order::kDesigner)->click();
    auto* designer = qobject_cast<CDesignDialog*>(window->window(DesignerWindow::Designer));
    ASSERT_NE(designer, nullptr);
    designer->tabs()->setCurrentIndex(1);
    auto* rulePage = qobject_cast<rules::CRuleDialog*>(designer->page(1));
    ASSERT_NE(rulePage, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(designer));

    // Rule B, rewritten in the editor as a trader types it.
    ASSERT_TRUE(designer->openRule("B"));
    QWidget* editor = findControl<QWidget>(rulePage, rules::ids::kEditor);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    for (const auto& line : kNewRuleB) {
        QTest::keyClicks(editor, QString::fromStdString(line));
        QTest::keyClick(editor, Qt::Key_Return);
    }

    auto* output = findControl<QPlainTextEdit>(rulePage, rules::ids::kOutputBox);
    findControl<QPushButton>(rulePage, rules::ids::kCompile)->click();
    WAIT_TRUE(output->toPlainText().contains("Build "), kWaitMs);
    ASSERT_TRUE(output->toPlainText().endsWith("Build succeeded (make all: exit status 0)\n"))
        << output->toPlainText().toStdString();
    EXPECT_TRUE(meridan::testsupport::readFile(folder(0) / "experts/files/rules/input/R_B.cpp")
                    ->starts_with("// Rule B, rewritten: every rule's EXIT BUY flag.\r\n"));

    // Distribute asks about the first terminal; the trader answers OK.
    ASSERT_EQ(terminalsOf(0).size(), 1u);
    const pid_t before = terminalsOf(0).front();
    QStringList questions;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answering.start(50);
    findControl<QPushButton>(rulePage, rules::ids::kDistribute)->click();
    answering.stop();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("We need to Close/Launch Application terminal.exe (process " +
                                        QString::number(before) + ", "))
        << questions[0].toStdString();
    WAIT_TRUE(!demo.terminalRunning(0), kWaitMs);
    EXPECT_TRUE(designer->statusLine()->text().startsWith("MR_EntryRules.so distributed"))
        << designer->statusLine()->text().toStdString();
    EXPECT_EQ(meridan::testsupport::readFile(folder(0) / "MR_EntryRules.so"),
              meridan::testsupport::readFile(folder(0) / "experts/files/rules/Output/MR_EntryRules.so"));

    // The restarted terminal runs the new rule B, and the panel shows it.
    WAIT_TRUE(!terminalsOf(0).empty(), kWaitMs);
    EXPECT_NE(terminalsOf(0).front(), before);
    WAIT_EQ(page(0).rules.exitBuy, 18, kWaitMs);
    WAIT_EQ(findControl<QLabel>(window->page(0), control::kStripExitBuy)->text(), QString("18"), kWaitMs);

    // The terminal of the other folder was neither asked about nor ended, and is still linked.
    EXPECT_TRUE(demo.terminalRunning(1));
    EXPECT_TRUE(page(1).info.connection);
    EXPECT_EQ(terminalsOf(1), second);
    designer->close();
}

}  // namespace
