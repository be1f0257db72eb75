/*
 * Drives the rule page end to end against a real terminal folder. Each test gets its own fixture:
 * a temporary folder with the rule kit installed, a rule A source with CR LF line ends, /bin/true
 * copied as terminal.exe so the terminal program is native, and the two catalogs. A shown page
 * then works for that folder, and its host callbacks record statuses, errors and questions into
 * Trader and answer questions from its queue. Tests act through controls found by their ids, using
 * simulated key presses and Ctrl+S, and check files on disk, the editor and the output box. Build
 * tests wait on the output box, since make runs asynchronously.
 */
#include "rules/ui/ruledialog.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/controlid.h"
#include "rules/ui/ids.h"
#include "rules/ui/rule_windows.h"
#include "rules/ui/scintillawnd.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/qt_wait.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;
using meridan::controls::findControl;
using meridan::rules::CRuleDialog;
using meridan::rules::CScintillaWnd;
using meridan::rules::RulePageHost;
using meridan::testsupport::readFile;
using meridan::testsupport::writeFile;
namespace ids = meridan::rules::ids;
using Sci = QsciScintillaBase;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Only a bound for a broken build: the kit compiles the whole library, slowly on a loaded machine.
constexpr int kWaitMs = 300000;

// Records what the page reports and answers its questions from a list.
struct Trader {
    // Every text passed to the host's status, error and ask callbacks, in call order; tests read
    // back() for the latest one.
    std::vector<QString> statuses, errors, questions;
    // Answers for the coming questions, taken from the front; once it is empty, every question is
    // answered false (Cancel).
    std::deque<bool> answers;
};

// A terminal folder with the rule kit installed and the page working for it, shown offscreen.
class RulePage : public testing::Test {
  protected:
    // The page is made last, after every file it may read is in place.
    void SetUp() override {
        // Runs the MR_INSTALL_KIT command with the terminal folder as its argument; any exit
        // status but 0 stops the test here.
        ASSERT_EQ(meridan::testsupport::runToEnd({MR_INSTALL_KIT, terminal.string()}), 0);
        // CR LF on disk: the load test checks that the editor shows LF and that a save writes CR
        // LF back.
        ASSERT_TRUE(writeFile(input / "R_A.cpp", "// rule A\r\nvoid R_A_RULE() {}\r\n"));
        // A native terminal program: the page builds and ships MR_EntryRules.so.
        fs::copy_file("/bin/true", terminal / "terminal.exe");
        // These give SUPERTREND object number 53, which the compile test then finds in
        // SignalNames.h.
        ASSERT_TRUE(writeFile(terminal / "experts/files/MR_Objects.csv",
                              "n,k,l,name\r\n53,I,Super Trend,SUPERTREND\r\n"));
        ASSERT_TRUE(writeFile(terminal / "experts/files/MR_Signals.csv", "n,name,l\r\n18,TREND_UP,up\r\n"));
        page = makePage();
    }
    // Every callback captures this; page is declared last, so it is destroyed before trader and
    // makeCommand, which those callbacks use.
    std::unique_ptr<CRuleDialog> makePage() {
        RulePageHost host;
        host.terminalPath = [this] { return terminal.string(); };
        host.keywords = "S_SUPERTREND ";
        host.status = [this](const QString& text) { trader.statuses.push_back(text); };
        host.error = [this](const QString& text) { trader.errors.push_back(text); };
        host.ask = [this](const QString& question) {
            trader.questions.push_back(question);
            // An unanswered question counts as Cancel: with no answers left it returns false and
            // pops nothing.
            const bool answer = !trader.answers.empty() && trader.answers.front();
            if (!trader.answers.empty())
                trader.answers.pop_front();
            return answer;
        };
        // Reads the member when called, so a test can change makeCommand between clicks and the
        // next Compile uses the new value.
        host.makeCommand = [this] { return makeCommand; };
        auto made = std::make_unique<CRuleDialog>(std::move(host));
        // Shown, so isVisible checks and key presses reach a visible widget.
        made->show();
        return made;
    }
    QTreeWidget* tree() { return findControl<QTreeWidget>(page.get(), ids::kRuleTree); }
    CScintillaWnd* editor() { return findControl<CScintillaWnd>(page.get(), ids::kEditor); }
    QString output() { return findControl<QPlainTextEdit>(page.get(), ids::kOutputBox)->toPlainText(); }
    QPushButton* button(int id) { return findControl<QPushButton>(page.get(), id); }
    QTreeWidgetItem* item(const QString& text) {
        // The first item anywhere in the tree whose text matches exactly, or null when none
        // matches (value(0) of an empty list).
        return tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }
    // Changing the current item is what makes the page load a rule, as a trader's click does.
    void select(const QString& text) { tree()->setCurrentItem(item(text)); }
    // As typed: a line end is the Return key.
    void type(const QString& text) {
        editor()->setFocus();
        // For example, "a\nb" gives a, Return, b; a trailing line end leaves an empty last part,
        // so its Return is still sent.
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(editor(), Qt::Key_Return);
            QTest::keyClicks(editor(), lines[i]);
        }
    }
    // Goes through the editor's own key handling, which asks the page to save (command 60).
    void pressCtrlS() { QTest::keyClick(editor(), Qt::Key_S, Qt::ControlModifier); }

    meridan::testsupport::TempDir terminal;
    fs::path input = terminal / "experts/files/rules/input";
    // Spelled with a capital O; the build tests look for result.txt and MR_EntryRules.so here.
    fs::path output_folder = terminal / "experts/files/rules/Output";
    std::string makeCommand = "make all";
    Trader trader;
    std::unique_ptr<CRuleDialog> page;
};

TEST_F(RulePage, TreeHoldsTheBoldRootAndTheEighteenLetters) {
    ASSERT_NE(tree(), nullptr);
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Rules");
    EXPECT_TRUE(root->font(0).bold());
    QStringList letters;
    for (int i = 0; i < root->childCount(); ++i)
        letters << root->child(i)->text(0);
    EXPECT_EQ(letters.join(""), "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(button(ids::kCompile)->text(), "Compile");
    EXPECT_EQ(button(ids::kDistribute)->text(), "Distribute");
    EXPECT_FALSE(button(ids::kQuit)->isVisible());
}

// bottom() is inclusive, so adding 1 gives the first row below each button: 690, which is 10
// pixels above the page's 700.
TEST_F(RulePage, ResizeLaysTheControlsOut) {
    page->resize(1000, 700);
    EXPECT_EQ(tree()->geometry(), QRect(5, 5, 235, 655));
    EXPECT_EQ(editor()->geometry(), QRect(250, 10, 740, 570));
    EXPECT_EQ(findControl<QWidget>(page.get(), ids::kOutputBox)->geometry(), QRect(250, 590, 740, 60));
    for (int id : {ids::kCompile, ids::kDistribute})
        EXPECT_EQ(button(id)->geometry().bottom() + 1, 690) << id;
}

// Loading turns CR LF into LF, leaves the document unmodified with the caret at 0, and backs up
// the file byte for byte to save/copy_R_A.cpp. The typed x therefore lands before the first
// character, and the save writes CR LF again.
TEST_F(RulePage, SelectingALetterLoadsItsRuleWithLfAndBacksItUp) {
    select("A");
    EXPECT_EQ(page->CurrentFile(), input / "R_A.cpp");
    EXPECT_EQ(editor()->Text(), "// rule A\nvoid R_A_RULE() {}\n");
    EXPECT_FALSE(editor()->IsModified());
    EXPECT_EQ(editor()->SendScintilla(Sci::SCI_GETCURRENTPOS), 0);
    EXPECT_EQ(readFile(input / "save/copy_R_A.cpp"), "// rule A\r\nvoid R_A_RULE() {}\r\n");

    type("x");
    pressCtrlS();
    EXPECT_EQ(readFile(input / "R_A.cpp"), "x// rule A\r\nvoid R_A_RULE() {}\r\n");
    EXPECT_FALSE(editor()->IsModified());
}

// The root names no rule file: the editor keeps its text but nothing can be typed or saved into another rule.
TEST_F(RulePage, RootItemLeavesNothingToSave) {
    select("A");
    select("Rules");
    EXPECT_TRUE(page->CurrentFile().empty());
    EXPECT_EQ(editor()->Text(), "// rule A\nvoid R_A_RULE() {}\n");
    type("x");
    pressCtrlS();
    EXPECT_EQ(readFile(input / "R_A.cpp"), "// rule A\r\nvoid R_A_RULE() {}\r\n");
    EXPECT_FALSE(fs::exists(input / "R_Rules.cpp"));
    EXPECT_TRUE(trader.statuses.back().startsWith("Can't open "));
}

// Loading another rule, the engine editor opening one, and the designer closing all save a modified rule.
TEST_F(RulePage, ModifiedRuleIsSavedBeforeItIsLeft) {
    // Each path is a different way of leaving a modified rule A.
    struct Path {
        const char* name;
        std::function<void()> leave;
    };
    const Path paths[] = {
        {"tree", [this] { select("B"); }},
        {"engine_editor", [this] { EXPECT_TRUE(page->OpenRule("C")); }},
        {"designer_closes", [this] { EXPECT_TRUE(page->CanLeave()); }},
    };
    for (const auto& path : paths) {
        select("A");
        type("y");
        path.leave();
        EXPECT_EQ(readFile(input / "R_A.cpp"), "y// rule A\r\nvoid R_A_RULE() {}\r\n") << path.name;
        // A save that succeeds never asks the trader anything.
        EXPECT_TRUE(trader.questions.empty()) << path.name;
        // Restores R_A.cpp so that every round starts from the same bytes.
        ASSERT_TRUE(writeFile(input / "R_A.cpp", "// rule A\r\nvoid R_A_RULE() {}\r\n"));
        // Selecting the root between rounds makes the next select("A") a real change of item, so A
        // is loaded again.
        select("Rules");
    }
}

// Each leave is tried inside a FileSizeLimit scope. With the answer false, the page keeps rule A,
// its tree item and the edit. With true, it moves to B, and R_A.cpp keeps its old bytes.
TEST_F(RulePage, FailedSaveIsShownAndTheTraderMayStay) {
    select("A");
    type("edit ");
    trader.answers = {false};
    {
        meridan::testsupport::FileSizeLimit limit;
        select("B");
    }
    // One failed leave gives exactly one error box and one question.
    ASSERT_EQ(trader.errors.size(), 1u);
    EXPECT_EQ(trader.errors[0], "Can't save " + QString::fromStdString((input / "R_A.cpp").string()));
    ASSERT_EQ(trader.questions.size(), 1u);
    EXPECT_EQ(page->CurrentFile(), input / "R_A.cpp");
    EXPECT_EQ(tree()->currentItem(), item("A"));
    EXPECT_TRUE(editor()->Text().starts_with("edit "));

    // Answering OK leaves the rule without its changes.
    trader.answers = {true};
    {
        meridan::testsupport::FileSizeLimit limit;
        select("B");
    }
    EXPECT_EQ(page->CurrentFile(), input / "R_B.cpp");
    EXPECT_EQ(readFile(input / "R_A.cpp"), "// rule A\r\nvoid R_A_RULE() {}\r\n");
}

TEST_F(RulePage, CompileRunsMakeInTheInputFolderAndEndsWithItsStatus) {
    ASSERT_TRUE(writeFile(output_folder / "result.txt", "old"));
    // Compared at the end: running the build must leave this process's working directory as it
    // was.
    const fs::path before = fs::current_path();
    select("B");
    type("// S_SUPERTREND is object 53\n");
    button(ids::kCompile)->click();
    // kWaitMs only bounds a stuck build; the loop ends as soon as the status line appears.
    WAIT_TRUE(output().contains("Build succeeded (make all: exit status 0)"), kWaitMs);
    EXPECT_TRUE(output().contains("R_B.cpp")) << output().toStdString();
    EXPECT_TRUE(output().endsWith("Build succeeded (make all: exit status 0)\n"));
    // The edit was saved before the build, with its Return written as CR LF.
    EXPECT_TRUE(readFile(input / "R_B.cpp")->starts_with("// S_SUPERTREND is object 53\r\n"));
    EXPECT_TRUE(readFile(input / "SignalNames.h")->find("S_SUPERTREND = 53;") != std::string::npos);
    // Compile empties the old result.txt in the Output folder.
    EXPECT_EQ(readFile(output_folder / "result.txt"), "");
    EXPECT_TRUE(fs::exists(output_folder / "MR_EntryRules.so"));
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(page->BuildRunning());
}

// make's own exit status 2 is reported as a failed build.
TEST_F(RulePage, FailingBuildAndMissingMakeAreVisible) {
    makeCommand = "make no-such-target";
    button(ids::kCompile)->click();
    WAIT_TRUE(output().contains("Build failed (make no-such-target: exit status 2)"), kWaitMs);

    makeCommand = "meridan-no-such-make all";
    button(ids::kCompile)->click();
    // The exact text shows that the box was emptied and that the start error was shown at once on
    // this thread. That is why no wait is needed.
    EXPECT_EQ(output(), "\nError message: No such file or directory\n");
    EXPECT_FALSE(page->BuildRunning());

    // Without a terminal program nobody knows which library to build: the box says so, make runs as set.
    fs::remove(terminal / "terminal.exe");
    makeCommand = "true";
    button(ids::kCompile)->click();
    WAIT_TRUE(output().contains("Build succeeded (true: exit status 0)"), kWaitMs);
    EXPECT_TRUE(output().startsWith("Can't tell what kind of program " +
                                    QString::fromStdString((terminal / "terminal.exe").string())))
        << output().toStdString();
}

TEST_F(RulePage, MissingInputFolderRunsNothing) {
    fs::remove_all(input);
    button(ids::kCompile)->click();
    // Without the input folder, Compile writes a notice and starts nothing. No build runs, and
    // result.txt is never created.
    EXPECT_TRUE(output().startsWith("No rule input folder " + QString::fromStdString(input.string())));
    EXPECT_FALSE(page->BuildRunning());
    EXPECT_FALSE(fs::exists(output_folder / "result.txt"));
}

// Distribute needs MR_EntryRules.so in the Output folder; without it, only a status is shown and
// no question is asked.
TEST_F(RulePage, DistributeWithoutABuiltLibraryEndsNothing) {
    button(ids::kDistribute)->click();
    ASSERT_FALSE(trader.statuses.empty());
    EXPECT_TRUE(trader.statuses.back().startsWith(
        "Not distributed: no built library " +
        QString::fromStdString((output_folder / "MR_EntryRules.so").string())))
        << trader.statuses.back().toStdString();
    EXPECT_TRUE(trader.questions.empty());
}

// A second Compile ends the first build's whole process group (our child) before it starts; Distribute
// waits for the build to end.
TEST_F(RulePage, CompileWhileBuildingEndsTheEarlierBuildAndDistributeIsRefused) {
    // setpriv makes the shell die if this test process dies. The shell prints its own pid before
    // exec replaces it with sleep, so that pid is the sleep's.
    makeCommand = "setpriv --pdeathsig KILL -- sh -c 'echo started $$; exec sleep 60'";
    button(ids::kCompile)->click();
    WAIT_TRUE(output().contains("started"), kWaitMs);
    ASSERT_TRUE(page->BuildRunning());
    // The word after "started": for example, "started 4242\n" gives "4242\n", and trimming leaves
    // "4242".
    const QString earlier = output().section(' ', 1, 1).trimmed();
    ASSERT_FALSE(earlier.isEmpty());

    // Refused while the build runs, with only a status and no question.
    button(ids::kDistribute)->click();
    EXPECT_EQ(trader.statuses.back(), "A build is running: Distribute once it has ended");
    EXPECT_TRUE(trader.questions.empty());

    makeCommand = "true";
    button(ids::kCompile)->click();
    WAIT_TRUE(output().contains("Build succeeded (true: exit status 0)"), kWaitMs);
    // The second Compile emptied the box, so the first build's line is gone.
    EXPECT_FALSE(output().contains("started"));
    // Ended and reaped: no zombie is left either.
    WAIT_TRUE(!fs::exists("/proc/" + earlier.toStdString()), kWaitMs);
}

// The designer's side of the seam, recorded.
class FakeDesigner final : public meridan::designer::ui::DesignerContext {
  public:
    // What terminalPath() returns; the test changes it between calls, since the page asks each
    // time.
    std::string path;
    std::string words = "S_SUPERTREND T_PIPSTEP ";
    std::vector<std::string> statuses;
    std::string terminalPath() const override { return path; }
    meridan::panel::SendResult sendToTerminal(std::string_view) override {
        // Every send reports NoConnection.
        return meridan::panel::SendResult::NoConnection;
    }
    const std::string& keywords() const override { return words; }
    void showStatus(std::string_view text) override { statuses.emplace_back(text); }
};

// designerRulePage() makes the factory. Calling it with the fake designer and a parent tab gives a
// page that must also be a designer RulePage, working on the designer's folder and keywords.
TEST(DesignerRulesTab, PageWorksForTheDesignersTerminalAndSavesBeforeItCloses) {
    meridan::testsupport::TempDir terminal;
    ASSERT_TRUE(writeFile(terminal / "experts/files/rules/input/R_B.cpp", "// B\r\n"));
    FakeDesigner designer;
    designer.path = terminal.string();
    QWidget tab;
    // made is declared after tab, so it is deleted first, and the tab no longer holds it as a
    // child when the tab goes.
    std::unique_ptr<QWidget> made(meridan::rules::designerRulePage()(designer, &tab));
    auto* rules = dynamic_cast<meridan::designer::ui::RulePage*>(made.get());
    ASSERT_NE(rules, nullptr);

    // No tree item reads X, so nothing is opened.
    EXPECT_FALSE(rules->openRule("X"));
    EXPECT_TRUE(rules->openRule("B"));
    auto* editor = findControl<CScintillaWnd>(made.get(), ids::kEditor);
    EXPECT_EQ(editor->Text(), "// B\n");
    // The designer's keyword list colours the editor.
    editor->SendScintilla(Sci::SCI_SETTEXT, static_cast<uintptr_t>(0), "S_SUPERTREND;");
    editor->SendScintilla(Sci::SCI_COLOURISE, 0, -1);
    // Style 5 is the C++ lexer's style for keyword set 0, which the designer's words fill.
    EXPECT_EQ(editor->SendScintilla(Sci::SCI_GETSTYLEAT, 0), 5);

    EXPECT_TRUE(rules->designerClosing());
    EXPECT_EQ(readFile(terminal / "experts/files/rules/input/R_B.cpp"), "S_SUPERTREND;");

    // Before the terminal has reported its folder the record says "./": nothing is read from there.
    designer.path = "./";
    // openRule still answers true for an existing letter; the status tells why nothing was read.
    EXPECT_TRUE(rules->openRule("C"));
    EXPECT_EQ(designer.statuses.back(), "The terminal has not reported its folder yet");
}

}  // namespace
