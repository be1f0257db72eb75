/*
 * Tests the engines list dialog, which shows the engines file as a 41-column grid and lets switch
 * cells be set to Auto or Manual. Each committed switch edit changes the cell's text and colour
 * and, while connected, sends one command at once. Opening checks the file and reports a missing
 * one through the error callback. The add button opens at most one engine editor at a time, made
 * by the factory.
 */
#include "designer/ui/enginesdialog.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accessibility.h"
#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "designer/engines_file.h"
#include "designer/ui/ids.h"
#include "dialog_test_support.h"
#include "panel/dialogs/autodlg.h"
#include "platform/textfile.h"
#include "testsupport/tempdir.h"

using namespace meridan::designer;
using namespace meridan::designer::ui;
using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::findControl;

namespace {

class EnginesList : public PanelFixture {
  protected:
    ~EnginesList() override { delete dialog.data(); }

    std::string path() const { return (dir / "MR_Engines.csv").string(); }
    // The factory counts the editors it makes and returns a bare widget. The error callback keeps
    // each message text.
    void open() {
        dialog = new CEnginesDialog(
            model, path(),
            [this]() -> QWidget* {
                ++editorsOpened;
                return new QWidget;
            },
            [this](QWidget*, const QString&, const QString& text) { errors.push_back(text.toStdString()); });
        dialog->show();
    }
    // Opens the switch editor on a cell, picks a state and ends the edit as a click elsewhere does.
    void setSwitch(int row, int column, bool automatic) {
        // The assertion fails if the cell does not open for editing. endEdit(true) commits the
        // choice as a click elsewhere would.
        ASSERT_TRUE(dialog->grid()->beginEdit(row, column));
        dialog->switchEditor()->setChoice(automatic ? CAutoDlg::Automatic : CAutoDlg::Manual);
        dialog->grid()->endEdit(true);
    }

    meridan::testsupport::TempDir dir;
    QPointer<CEnginesDialog> dialog;
    std::vector<std::string> errors;
    int editorsOpened = 0;
};

TEST_F(EnginesList, ShowsTheFileAndSendsEachSwitchAtOnce) {
    const auto engines =
        std::vector<EngineRecord>{EngineRecord::newEngine("A", "BUY"), EngineRecord::newEngine("C", "SELL")};
    // The file is written before the dialog opens, so the grid starts with these two engines.
    ASSERT_TRUE(saveEnginesFile(path(), engines).ok);
    open();
    auto* grid = dialog->grid();
    ASSERT_EQ(grid->columnCount(), 41);
    // Column titles are compared exactly, leading space included.
    EXPECT_EQ(grid->columnTitle(12), " B_DIRECTIONTYPE");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->text(1, 0), "C SELL");
    EXPECT_EQ(grid->text(1, 1), "SELL");

    // Column 4 (buy/sell) sends the opposite values of the other four.
    const struct {
        int column;
        bool automatic;
        const char* sent;
    } cases[] = {
        {3, true, "EXITAENGINE 1 = [1] "},     {4, true, "SUSPENDENGINE 1 = [0] "},
        {4, false, "SUSPENDENGINE 1 = [1] "},  {5, true, "HEDGEAENGINE 1 = [1] "},
        {6, false, "DEHEDGEAENGINE 1 = [0] "}, {7, true, "STARTAENGINE 1 = [1] "},
        {7, true, "STARTAENGINE 1 = [1] "},  // the same state again is sent again
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        setSwitch(1, c.column, c.automatic);
        expected.push_back(wire(c.sent));
        EXPECT_EQ(grid->text(1, c.column), c.automatic ? "Auto" : "Manual") << c.sent;
        // Auto and Manual cells each get their own background colour.
        EXPECT_EQ(grid->backgroundAt(1, c.column), c.automatic ? QColor(0, 120, 160) : QColor(125, 140, 120));
    }
    EXPECT_EQ(link.bytes(), expected);
    // The editor opens on the cell's state.
    ASSERT_TRUE(grid->beginEdit(1, 7));
    EXPECT_EQ(dialog->switchEditor()->choice(), CAutoDlg::Automatic);
    // Ending the edit with false sends nothing, which the unchanged count confirms.
    grid->endEdit(false);
    EXPECT_EQ(link.sent.size(), expected.size());

    // Without a connection the cell still changes.
    disconnect();
    // Without a connection the cell still changes, and nothing is added to the sent list.
    setSwitch(0, 3, false);
    EXPECT_EQ(grid->text(0, 3), "Manual");
    EXPECT_EQ(link.sent.size(), expected.size());
    EXPECT_EQ(meridan::controls::unnamedControls(dialog.data()), QStringList{});
}

TEST_F(EnginesList, AMissingFileLeavesTheGridEmptyAndAddEngineOpensOneEditor) {
    open();
    // Opening a missing file reports one error and leaves the grid with no rows.
    EXPECT_EQ(errors, std::vector<std::string>{"Can't open Engines File  " + path()});
    EXPECT_EQ(dialog->grid()->rowCount(), 0);
    auto* add = findControl<QPushButton>(dialog.data(), ids::engines_list::kAddEngine);
    add->click();
    // The second click makes no editor while the first one still exists.
    add->click();
    EXPECT_EQ(editorsOpened, 1);
    // Once the editor is deleted, the next click opens a new one.
    delete dialog->engineEditor();
    add->click();
    EXPECT_EQ(editorsOpened, 2);
    delete dialog->engineEditor();
}

}  // namespace
