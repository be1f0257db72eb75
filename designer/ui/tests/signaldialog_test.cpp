/*
 * Exercises the signal filter editor against a real CSV file in a temporary terminal folder. The
 * fixture fills and links the catalogs of objects and signals, writes the filter file when a test
 * supplies one, and opens the editor. Its hooks record error boxes and spoken text instead of
 * showing or speaking them, and status lines are caught through the terminal binding. Tests load
 * the grid, add, toggle and delete cells and rows, and apply the grid to the file, which also
 * sends GET_SIGNALFILTERS. One test checks the designer's embedded filter page.
 */
#include "designer/ui/signaldialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accessibility.h"
#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "designer/ui/designdialog.h"
#include "designer/ui/ids.h"
#include "dialog_test_support.h"
#include "platform/textfile.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

using namespace meridan::designer;
using namespace meridan::designer::ui;
using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::findControl;

namespace {

// The RSI row holds only the first two periods, so loading a short line is covered.
constexpr const char* kFilters =
    "OBJECT,SIGNAL,M1,M5,M15,M30,H1,H4,D1,MN,W1\n"
    "MA,CROSS_UP,0,0,0,0,1,1,0,0,0\n"
    "RSI,OVERSOLD,1,0\n";

class SignalFilters : public PanelFixture {
  protected:
    SignalFilters() {
        std::filesystem::create_directories(dir / "experts" / "files");
        model.page(0).info.terminalPath = dir.path().string();
        Catalogs& catalogs = model.page(0).info.catalogs;
        catalogs.replaceObjects({{1, "MA", "Moving average"}, {2, "RSI", "Relative strength"}});
        catalogs.replaceSignals(
            {{0, "CROSS_UP", "crossing up"}, {1, "OVERSOLD", "oversold"}, {2, "TOUCH", "touched"}});
        // After the header each row is an object id, a name, then one flag per signal id: MA (1)
        // links CROSS_UP and TOUCH, and RSI (2) links OVERSOLD only.
        catalogs.linkObjectSignals("header\n1,x,1,0,1\n2,x,0,1\n");
    }
    ~SignalFilters() override { delete editor; }

    std::string filtersPath() const { return (dir / "experts" / "files" / "MR_SignalFilters.csv").string(); }

    void open(const char* file) {
        // A null file leaves no filter file on disk, for the missing-file case.
        if (file != nullptr) {
            ASSERT_TRUE(meridan::textfile::write(filtersPath(), file));
        }
        CSignalDialog::Hooks hooks;
        // Error boxes and speech go to vectors, so tests can check them and nothing blocks waiting
        // for a click.
        hooks.errorBox = [this](QWidget*, const QString& title, const QString& text) {
            errors.push_back(title.toStdString() + ": " + text.toStdString());
        };
        hooks.speak = [this](std::string_view text) { spoken.emplace_back(text); };
        editor = new CSignalDialog(binding, std::move(hooks));
        editor->show();
    }
    void choose(QComboBox* box, const QString& item) {
        const int index = box->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        box->setCurrentIndex(index);
        // QComboBox emits activated only on a user's choice, not on setCurrentIndex, so the test
        // emits it to run the editor's handler.
        Q_EMIT box->activated(index);
    }
    QPushButton* button(int id) const { return findControl<QPushButton>(editor, id); }
    QStringList rowTexts(int row) const {
        QStringList out;
        for (int c = 0; c < editor->list()->columnCount(); ++c)
            out << editor->list()->text(row, c);
        return out;
    }

    meridan::testsupport::TempDir dir;
    std::vector<std::string> statuses;
    // Status lines the editor posts through the binding are collected here.
    TerminalBinding binding{model, 0, [this](std::string_view text) { statuses.emplace_back(text); }};
    std::vector<std::string> errors;
    std::vector<std::string> spoken;
    CSignalDialog* editor = nullptr;
};

// Cells holding 1 are green and cells holding 0 are grey. The dialog titles column 10 MN although
// the file's header names W1 last; values are placed by position.
TEST_F(SignalFilters, LoadsTheGridAndColoursItsCells) {
    open(kFilters);
    auto* list = editor->list();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->columnTitle(10), "MN");
    EXPECT_EQ(rowTexts(0), (QStringList{"MA", "CROSS_UP", "0", "0", "0", "0", "1", "1", "0", "0", "0"}));
    EXPECT_EQ(list->backgroundAt(0, 6), QColor(0, 255, 0));
    EXPECT_EQ(list->backgroundAt(0, 2), QColor(169, 169, 169));
    // A short line leaves the rest of its row empty and without cell colours.
    EXPECT_EQ(list->text(1, 4), "");
    EXPECT_EQ(list->backgroundAt(1, 4), list->backgroundAt(1, 0));
    EXPECT_EQ(editor->objectList()->count(), 2);
    EXPECT_EQ(editor->periodList()->count(), 9);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(meridan::controls::unnamedControls(editor), QStringList{});
}

// Add sets a period in the existing row when the object-signal pair already has one; a new pair
// gets a new row at the top.
TEST_F(SignalFilters, AddTogglesDeleteThenApplyWritesTheGridInItsOrder) {
    open(kFilters);
    // Both buttons start disabled with nothing chosen.
    EXPECT_FALSE(button(ids::filters::kAdd)->isEnabled());
    EXPECT_FALSE(button(ids::filters::kDelete)->isEnabled());

    // The object's own signals only.
    choose(editor->objectList(), "MA");
    QStringList signalNames;
    for (int i = 0; i < editor->signalList()->count(); ++i)
        signalNames << editor->signalList()->itemText(i);
    EXPECT_EQ(signalNames, (QStringList{"CROSS_UP", "TOUCH"}));
    choose(editor->signalList(), "CROSS_UP");
    // Choosing a signal selects the grid row holding that object and signal, if there is one.
    EXPECT_EQ(editor->selectedRow(), 0);
    choose(editor->periodList(), "W1");
    // The pair already has a row, so Add sets its column 9 cell instead of adding a row.
    button(ids::filters::kAdd)->click();
    EXPECT_EQ(editor->list()->rowCount(), 2);
    EXPECT_EQ(editor->list()->text(0, 9), "1");

    choose(editor->signalList(), "TOUCH");
    // No row pairs MA with TOUCH, so nothing is selected.
    EXPECT_EQ(editor->selectedRow(), -1);
    choose(editor->periodList(), "MN");
    // The new row goes in at the top and becomes the selection.
    button(ids::filters::kAdd)->click();
    ASSERT_EQ(editor->list()->rowCount(), 3);
    EXPECT_EQ(rowTexts(0), (QStringList{"MA", "TOUCH", "0", "0", "0", "0", "0", "0", "0", "0", "1"}));
    EXPECT_EQ(editor->selectedRow(), 0);
    EXPECT_EQ(editor->list()->backgroundAt(1, 9), QColor(0, 255, 0));  // the moved row keeps its colours

    editor->toggle(2, 4);  // empty: set
    editor->toggle(2, 2);  // "1": cleared
    EXPECT_EQ(editor->list()->backgroundAt(2, 2), QColor(169, 169, 169));
    editor->toggle(2, 1);  // a name cell does not toggle
    EXPECT_EQ(editor->list()->text(2, 1), "OVERSOLD");

    editor->list()->selectRow(1);
    button(ids::filters::kDelete)->click();
    // After the delete the selection keeps its index, which now holds the next row.
    EXPECT_EQ(editor->selectedRow(), 1);
    EXPECT_EQ(editor->list()->text(1, 0), "RSI");

    // Apply writes rows in grid order with CRLF line ends and empty cells as empty fields, then
    // sends GET_SIGNALFILTERS.
    button(ids::filters::kApply)->click();
    EXPECT_EQ(meridan::testsupport::readFile(filtersPath()),
              "OBJECT,SIGNAL,M1,M5,M15,M30,H1,H4,D1,MN,W1\r\n"
              "MA,TOUCH,0,0,0,0,0,0,0,0,1\r\n"
              "RSI,OVERSOLD,0,0,1,,,,,,\r\n");
    EXPECT_EQ(link.bytes(), std::vector<std::string>{wire("GET_SIGNALFILTERS ")});
}

TEST_F(SignalFilters, AddNeedsAnObjectAndASignal) {
    open(kFilters);
    choose(editor->periodList(), "H1");
    // Without an object and signal, Add leaves the grid unchanged and reports through the status
    // line.
    button(ids::filters::kAdd)->click();
    EXPECT_EQ(editor->list()->rowCount(), 2);
    ASSERT_FALSE(statuses.empty());
}

TEST_F(SignalFilters, SoundSpeaksAndShowsTheRowsLabels) {
    // The header holds just OBJECT, and the second row names a signal absent from the catalogs.
    open("OBJECT\nMA,CROSS_UP,1\nMA,GONE,1\n");
    editor->list()->selectRow(0);
    button(ids::filters::kSound)->click();
    editor->list()->selectRow(1);
    button(ids::filters::kSound)->click();  // not in the catalogs: nothing to say
    // The spoken and shown text are one sentence built from the catalog descriptions of the row's
    // object and signal.
    EXPECT_EQ(spoken, std::vector<std::string>{"Period  chart Moving average is crossing up"});
    EXPECT_EQ(statuses, std::vector<std::string>{"Period  chart Moving average is crossing up"});
}

TEST_F(SignalFilters, AMissingFileStartsEmptyAndAFailedWriteKeepsTheOldFileButStillTellsTheTerminal) {
    // With no file the editor shows one error box naming the path and starts with an empty grid.
    open(nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "MR_Command Error: Can't open Signal Filters File  " + filtersPath());
    EXPECT_EQ(editor->list()->rowCount(), 0);
    choose(editor->objectList(), "RSI");
    choose(editor->signalList(), "OVERSOLD");
    choose(editor->periodList(), "M1");
    button(ids::filters::kAdd)->click();
    // This first Apply creates the file.
    button(ids::filters::kApply)->click();
    const auto before = meridan::testsupport::readFile(filtersPath());
    ASSERT_TRUE(before.has_value());

    choose(editor->periodList(), "M5");
    button(ids::filters::kAdd)->click();
    {
        // While the limit is in force the write fails. The earlier file must survive, and the
        // terminal is still told, making two sent messages in all.
        meridan::testsupport::FileSizeLimit limit;
        button(ids::filters::kApply)->click();
    }
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(meridan::testsupport::readFile(filtersPath()), before);
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(SignalFilters, TheDesignersFilterPageWorksForTheDesignersTerminal) {
    ASSERT_TRUE(meridan::textfile::write(filtersPath(), kFilters));
    QPointer<CDesignDialog> designer = new CDesignDialog(model, 0);
    // A second terminal connects; the page must still send to the designer's own terminal,
    // kTerminal.
    model.OnTerminalConnected(ConnectionHandle{kOtherTerminal}, 5002);
    CSignalDialog* page = designer->filterEditor();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(designer->tabs()->widget(ids::design::kFiltersTab), page);
    EXPECT_EQ(page->list()->rowCount(), 2);
    page->apply();
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].connection, kTerminal);
    page->list()->selectRow(0);
    // On the designer page, sound posts its text to the designer's status line.
    page->sound();
    EXPECT_EQ(designer->statusLine()->text(), "Period  chart Moving average is crossing up");
    delete designer.data();
}

}  // namespace
