/*
 * Tests the engine editor dialog on engines parsed from the header plus test lines and held in
 * page 0 of the model. Apply writes MR_Engines.csv under the page's experts/files folder and sends
 * GET_ENGINES over the editor's own binding. Hooks record every rule opening and every error box.
 * The tests cover round-tripping odd files, letters and names of new engines, start-rule linking,
 * padlock check boxes, deletion of paired records, and Apply's failure paths. They also cover
 * accessibility and where a stand-alone window reports its status.
 */
#include "designer/ui/enginedialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../src/value_row.h"
#include "accessibility.h"
#include "controls/controlid.h"
#include "controls/numspinctrl.h"
#include "controls/valueedits.h"
#include "designer/engines_file.h"
#include "designer/ui/designdialog.h"
#include "designer/ui/ids.h"
#include "dialog_test_support.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

using namespace meridan::designer;
using namespace meridan::designer::ui;
using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::findControl;

namespace {

// Engines as a terminal's file may hold them: texts the lists have no item for, "1" for TRUE, "-1" in the
// time edit, values beyond the edits' ranges, a short line.
constexpr const char* kOddEngines =
    "H4 Trend "
    "Buy,BUY,B,B,B,B,B,B,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,-1,-1,1,0,0,0,40,0,80,"
    "0,0,0,0,0,0,0,0,0,0,0,0\n"
    "Odd,buy,Q,F,-1,Q,Q,,0.005,99,0,any,LEVEL,Z,1.55,700,7000,HEDGE,1,EXITSELLFIRST,9000,09:30,7,-9999,,"
    "0,5000,0,-3000,0,0,0,0,0,0,400,0,0,0,0,1\n"
    "Keeps,SELL,C,C,-1,C,-1,C,0.5,2,3,FORWARD,LEVEL,M,2,-1,6000,HEDGE,TRUE,EXITBUYFIRST,120,22:15,5,-1,-1,"
    "-1,0,0,0,50,0,100,0,50,0,10,0,20,0,0,30\n"
    "Short,SELL,B,B\n";

// Puts a CR before every LF, so "a\nb\n" becomes "a\r\nb\r\n", the line ends the saved file is
// compared with.
std::string crlf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Each entry is "title: text" for one error box shown.
struct ErrorBoxLog {
    std::vector<std::string> texts;
};

class EngineEditor : public PanelFixture {
  protected:
    EngineEditor() {
        // The folder is created so that Apply can write there. Page 1 points at a different path
        // that is never created.
        std::filesystem::create_directories(dir / "experts" / "files");
        model.page(0).info.terminalPath = dir.path().string();
        model.page(1).info.terminalPath = (dir / "other").string();
    }
    // Deleting a null editor or a destroyed window does nothing.
    ~EngineEditor() override {
        delete editor;
        delete window.data();
    }

    std::string enginesPath() const { return (dir / "experts" / "files" / "MR_Engines.csv").string(); }

    void open(const std::string& engines = {}) {
        // The engines go into the model before the editor is built, so the editor starts from
        // them.
        model.page(0).info.engines = parseEngines(std::string(kEnginesHeader) + "\n" + engines).engines;
        CEngineDialog::Hooks hooks;
        // Records every letter the editor asks to open and always reports success.
        hooks.openRule = [this](std::string_view letter) {
            opened.emplace_back(letter);
            return true;
        };
        hooks.errorBox = [this](QWidget*, const QString& title, const QString& text) {
            errors.texts.push_back(title.toStdString() + ": " + text.toStdString());
        };
        editor = new CEngineDialog(binding, std::move(hooks));
        editor->show();
    }

    QPushButton* button(int id) const { return findControl<QPushButton>(editor, id); }
    QLineEdit* name() const { return findControl<QLineEdit>(editor, ids::engine::kName); }
    QComboBox* list(int property) const { return editor->row(property)->list(); }
    QString text(int property) const { return editor->row(property)->text(); }
    QStringList items(int property) const {
        QStringList out;
        for (int i = 0; i < list(property)->count(); ++i)
            out << list(property)->itemText(i);
        return out;
    }
    void select(int engine) {
        // Engines are the children of the tree's single top-level item, in file order.
        editor->tree()->setCurrentItem(editor->tree()->topLevelItem(0)->child(engine));
    }
    int engineCount() const { return editor->tree()->topLevelItem(0)->childCount(); }
    // Picks an item of a list as the user does.
    void pick(int property, const QString& item) {
        QComboBox* box = list(property);
        const int index = box->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, so the signal is raised by hand, as a user's
        // pick would raise it.
        Q_EMIT box->activated(index);
    }
    // A click toggles the row's check box, which unlocks or locks its value.
    void tick(int property) { QTest::mouseClick(editor->row(property)->checkBox(), Qt::LeftButton); }

    meridan::testsupport::TempDir dir;
    std::vector<std::string> statuses;
    // Every status text the binding reports is kept; tests look at the last one.
    TerminalBinding binding{model, 0, [this](std::string_view text) { statuses.emplace_back(text); }};
    std::vector<std::string> opened;
    ErrorBoxLog errors;
    CEngineDialog* editor = nullptr;
    QPointer<CEngineWindow> window;
};

TEST_F(EngineEditor, ShowingAndStoringEveryEngineKeepsTheFileByteForByte) {
    open(kOddEngines);
    ASSERT_EQ(engineCount(), 4);
    EXPECT_EQ(editor->currentEngine(), nullptr);
    // Before any engine is chosen the value controls stay disabled.
    EXPECT_FALSE(editor->row(12)->control()->isEnabled());
    for (int i = 0; i < 4; ++i)
        select(i);
    // What the controls show of the odd engine: every value, none taken from the engine shown before.
    select(1);
    EXPECT_EQ(name()->text(), "Odd");
    EXPECT_EQ(text(5), "buy");
    EXPECT_EQ(text(7), "F");
    EXPECT_EQ(items(7), (QStringList{"-1", "F", "Q"}));
    EXPECT_EQ(text(11), "");
    EXPECT_EQ(text(15), "any");
    EXPECT_EQ(text(17), "Z");
    // The Odd line's "1" is shown as TRUE.
    EXPECT_EQ(text(22), "TRUE");
    // 9000 lies beyond the edit's range but is shown unchanged.
    EXPECT_EQ(text(24), "9000");
    select(2);
    EXPECT_EQ(text(25), "22:15");
    select(0);
    // The time edit shows "-1" as it is written.
    EXPECT_EQ(text(25), "-1");
    // One letter per selection, the third field of each line: B, Q, C, B for the first pass, then
    // Q, C, B for the selections made after it.
    EXPECT_EQ(opened, (std::vector<std::string>{"B", "Q", "C", "B", "Q", "C", "B"}));

    button(ids::engine::kApply)->click();
    EXPECT_EQ(statuses.back(), kEnginesSaved);
    const std::string expected = std::string(kEnginesHeader) + "\n" + kOddEngines;
    // The short line comes back with all its 41 fields.
    const std::string shortLine = "Short,SELL,B,B" + std::string(37, ',');
    std::string want = expected.substr(0, expected.find("Short")) + shortLine + "\n";
    EXPECT_EQ(meridan::testsupport::readFile(enginesPath()), crlf(want));
    // One GET_ENGINES is sent, after the file was written.
    EXPECT_EQ(link.bytes(), std::vector<std::string>{wire("GET_ENGINES ")});
}

TEST_F(EngineEditor, NewEnginesTakeTheFirstFreeLetterAndOperation) {
    open(
        "A "
        "BUY,BUY,A,A,A,A,A,A,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,-1,-1,1,0,0,0,0,0,0,0,0,"
        "0,0,0,0,0,0,0,0,0,0\n");
    // A BUY already exists, so the first new engine keeps the letter A and takes the next free
    // operation, SELL. After two more, the name is "B BUY", so letter A has no operation left.
    button(ids::engine::kNew)->click();
    EXPECT_EQ(name()->text(), "A SELL");
    EXPECT_EQ(editor->tree()->currentItem()->text(0), "A SELL");
    button(ids::engine::kNew)->click();
    button(ids::engine::kNew)->click();
    EXPECT_EQ(name()->text(), "B BUY");
    // A is used up: the start-rule list no longer offers it, but the engine of A still shows its own letter.
    EXPECT_FALSE(items(6).contains("A"));
    select(0);
    EXPECT_EQ(text(6), "A");
    // The engine A BUY is offered only its own operation, because the others are taken by the new
    // A engines.
    EXPECT_EQ(items(5), (QStringList{"BUY"}));

    button(ids::engine::kApply)->click();
    const auto saved = loadEnginesFile(enginesPath());
    ASSERT_EQ(saved.content.engines.size(), 4u);
    EXPECT_EQ(saved.content.engines[3], EngineRecord::newEngine("B", "BUY"));
    // Apply also puts the saved engines into page 0 of the model.
    EXPECT_EQ(model.page(0).info.engines, saved.content.engines);
}

TEST_F(EngineEditor, PickingAStartRuleAndPickingItsOwnAgain) {
    open(
        "C SELL,SELL,C,-1,C,C,C,-1,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,-1,-1,1,0,0,0,0,0,"
        "0,0,0,0,0,0,0,0,0,0,0,0,0\n"
        "D BUY,BUY,D,D,D,D,D,D,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,-1,-1,1,0,0,0,0,0,0,0,"
        "0,0,0,0,0,0,0,0,0,0,0\n");
    // C SELL is chosen. Its start rule is unlocked and then set to D, the letter of the other
    // engine.
    select(0);
    tick(6);
    pick(6, "D");
    // BUY is missing because D BUY already uses it.
    EXPECT_EQ(items(5), (QStringList{"SELL", "BUYSELL"}));
    EXPECT_EQ(name()->text(), "D SELL");
    EXPECT_EQ(text(3 + 4), "D");
    EXPECT_EQ(items(11), (QStringList{"D", "-1"}));

    // Picking the engine's own letter again brings back the operations and values it was opened
    // with.
    pick(6, "C");
    EXPECT_EQ(name()->text(), "C SELL");
    EXPECT_EQ(items(5), (QStringList{"SELL", "BUY", "BUYSELL"}));
    EXPECT_EQ(text(5), "SELL");
    EXPECT_EQ(text(7), "-1");
    EXPECT_EQ(text(11), "-1");

    // A letter kept, then an operation picked: the name follows, and the tree at the next store.
    pick(6, "E");
    tick(5);
    pick(5, "BUYSELL");
    EXPECT_EQ(name()->text(), "E BUYSELL");
    select(1);
    EXPECT_EQ(editor->tree()->topLevelItem(0)->child(0)->text(0), "E BUYSELL");
    const EngineRecord& stored = editor->workingList().entries()[0].record;
    EXPECT_EQ(stored.field(B_STARTRULE), "E");
    EXPECT_EQ(stored.field(B_OPERATION), "BUYSELL");
    // The exit rule follows the start rule to E as well.
    EXPECT_EQ(stored.field(B_EXITRULE), "E");
}

TEST_F(EngineEditor, EditsAreStoredAndSpinValuesBeyondTheEditsRangeCorrected) {
    open(kOddEngines);
    select(0);
    tick(24);
    auto* spin = qobject_cast<meridan::controls::CNumSpinCtrl*>(editor->row(24)->spin());
    ASSERT_NE(spin, nullptr);
    // The value stored below is 6000, not this spin value.
    spin->setValue(120000);  // the spin reaches further than the edit takes
    tick(12);
    auto* lot = qobject_cast<QLineEdit*>(editor->row(12)->control());
    lot->setText("0.25");
    // Ticking and clearing a box without an edit changes nothing; a change made before clearing stays.
    tick(30);
    tick(30);
    tick(22);
    pick(22, "TRUE");
    tick(22);
    // Changing the selection stores the engine shown before it.
    select(1);
    const EngineRecord& stored = editor->workingList().entries()[0].record;
    EXPECT_EQ(stored.field(B_MAXTIME), "6000");
    EXPECT_EQ(stored.field(B_ILOT), "0.25");
    EXPECT_EQ(stored.field(B_TP), "40");
    EXPECT_EQ(stored.field(B_KEEPBUYSELL), "TRUE");
    // Check boxes are cleared when another engine is shown.
    EXPECT_FALSE(editor->row(12)->checkBox()->isChecked());
}

TEST_F(EngineEditor, OrderTypeUnlocksExitModeToo) {
    open(kOddEngines);
    select(0);
    EXPECT_FALSE(list(23)->isEnabled());
    // Unlocking row 21 also enables the list of row 23, and locking it disables that list again.
    tick(21);
    EXPECT_TRUE(list(21)->isEnabled());
    EXPECT_TRUE(list(23)->isEnabled());
    tick(21);
    EXPECT_FALSE(list(23)->isEnabled());
}

TEST_F(EngineEditor, DeleteRemovesTheRecordOfTheItemNotTheFirstOfItsPair) {
    const std::string line =
        "B BUY,BUY,B,B,B,B,B,B,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,-1,-1,1,0,0,"
        "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
    std::string twin = line;
    // "B BUY" is replaced by "Twin", so both lines are BUY engines with start rule B and differ
    // only in name.
    twin.replace(0, 5, "Twin");
    open(line + twin);
    select(1);
    button(ids::engine::kDelete)->click();
    ASSERT_EQ(editor->workingList().entries().size(), 1u);
    EXPECT_EQ(editor->workingList().entries()[0].record.field(B_NAME), "B BUY");
    // After the delete the remaining record becomes the current engine.
    EXPECT_EQ(editor->currentEngine(), &editor->workingList().entries()[0].record);

    button(ids::engine::kDelete)->click();
    EXPECT_EQ(engineCount(), 0);
    EXPECT_EQ(editor->currentEngine(), nullptr);
    EXPECT_TRUE(name()->text().isEmpty());
    // The top-level item is selected now, and deleting it changes nothing.
    button(ids::engine::kDelete)->click();  // the root: nothing
    button(ids::engine::kApply)->click();
    // With no engines left, only the header is written, ended by CRLF.
    EXPECT_EQ(meridan::testsupport::readFile(enginesPath()), std::string(kEnginesHeader) + "\r\n");
}

TEST_F(EngineEditor, ApplyGoesToItsOwnTerminalAndKeepsTheFileWhenItCannotWrite) {
    open(kOddEngines);
    // Another terminal connects and its tab is selected: Apply still goes to the editor's own.
    model.OnTerminalConnected(ConnectionHandle{kOtherTerminal}, 5002);
    ASSERT_EQ(model.selectedPage(), 1u);
    button(ids::engine::kNew)->click();
    button(ids::engine::kApply)->click();
    EXPECT_EQ(statuses.back(), kEnginesSaved);
    // The file held 4 engines and one was added, so page 0 now has 5. Page 1 gets none.
    EXPECT_EQ(model.page(0).info.engines.size(), 5u);
    EXPECT_TRUE(model.page(1).info.engines.empty());
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].connection, kTerminal);
    const auto before = meridan::testsupport::readFile(enginesPath());

    button(ids::engine::kNew)->click();
    {
        // While the limit is in place the write fails. The editor shows one error box, keeps the
        // old file and sends nothing.
        meridan::testsupport::FileSizeLimit limit;
        button(ids::engine::kApply)->click();
    }
    EXPECT_EQ(statuses.back(), kEnginesSaveFailed);
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0], "MR_Command Error: Can't open Engines File for writing " + enginesPath());
    EXPECT_EQ(meridan::testsupport::readFile(enginesPath()), before);
    EXPECT_EQ(link.sent.size(), 1u);

    disconnect();
    // Without a connection the file is not written either. The working list, 4 engines plus two
    // new ones, is kept.
    button(ids::engine::kApply)->click();
    EXPECT_EQ(statuses.back(), kEnginesNotConnected);
    EXPECT_EQ(meridan::testsupport::readFile(enginesPath()), before);
    EXPECT_EQ(editor->workingList().entries().size(), 6u);  // kept for the next Apply
}

TEST_F(EngineEditor, EveryControlHasAName) {
    open(kOddEngines);
    EXPECT_EQ(meridan::controls::unnamedControls(editor), QStringList{});
}

TEST_F(EngineEditor, TheStandAloneWindowReportsInTheDesignerWhileOneIsOpen) {
    QPointer<CDesignDialog> designer;
    // The window gets a lookup that returns the open designer, or null while none is open.
    window = new CEngineWindow(
        model, 0, [&designer] { return designer.data(); },
        [this](QWidget*, const QString&, const QString& text) {
            errors.texts.push_back(text.toStdString());
        });
    window->show();
    CEngineDialog* own = window->editor();
    own->newEngine();
    own->apply();
    EXPECT_EQ(window->statusLine()->text().toStdString(), kEnginesSaved);

    designer = new CDesignDialog(model, 0);
    disconnect();
    own->apply();
    // Once a designer exists, the status goes to its status line and the window keeps its earlier
    // text.
    EXPECT_EQ(designer->statusLine()->text().toStdString(), kEnginesNotConnected);
    EXPECT_EQ(window->statusLine()->text().toStdString(), kEnginesSaved);
    delete designer.data();
}

}  // namespace
