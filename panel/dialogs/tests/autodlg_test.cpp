/*
 * Tests the CAutoDlg switch editor on its own. It checks how a cell text picks its starting
 * choice, and that clicking its radio buttons changes the choice.
 */
#include "panel/dialogs/autodlg.h"

#include <gtest/gtest.h>
#include <QRadioButton>
#include <QTest>

#include "controls/controlid.h"
#include "panel/dialogs/ids.h"

namespace {

using meridan::controls::findControl;
using meridan::panel::CAutoDlg;
namespace ids = meridan::panel::ids;

// Only "auto" in any letter case opens as Auto; any other text, including empty text and
// "Automatic", opens as Manual.
TEST(SwitchEditor, OpensOnTheCellStateIgnoringCase) {
    CAutoDlg editor;
    for (auto [cell, expected] : {std::pair{"Auto", "Auto"},
                                  {"AUTO", "Auto"},
                                  {"Manual", "Manual"},
                                  {"", "Manual"},
                                  {"Automatic", "Manual"}}) {
        editor.setFromCellText(cell);
        EXPECT_EQ(editor.cellText(), expected) << cell;
    }
}

TEST(SwitchEditor, ClickingTheRadiosChangesTheChoice) {
    CAutoDlg editor;
    editor.show();
    auto* automatic = findControl<QRadioButton>(&editor, ids::kAutoDlgAutomatic);
    auto* manual = findControl<QRadioButton>(&editor, ids::kAutoDlgManual);
    ASSERT_TRUE(automatic && manual);
    // A new editor starts on Manual before any radio is clicked.
    EXPECT_EQ(editor.choice(), CAutoDlg::Manual);
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_EQ(editor.choice(), CAutoDlg::Automatic);
    QTest::mouseClick(manual, Qt::LeftButton);
    EXPECT_EQ(editor.choice(), CAutoDlg::Manual);
}

}  // namespace
