/*
 * Drives a shown CAutoDialog over four engines and checks its row texts and column widths. It
 * checks how *ENGINEFLAGS and *RULEFLAGS messages from the terminal set switch texts, backgrounds
 * and text colours. It covers editing a switch cell through the CAutoDlg editor, which sends one
 * command per committed edit, and the all-engine buttons. Messages come in through the fixture's
 * receive, and outgoing commands are compared through link and wire. The last test checks that a
 * destroyed panel no longer reacts.
 */
#include "panel/dialogs/autodialog.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "dialog_test_support.h"
#include "panel/dialogs/autodlg.h"
#include "panel/dialogs/ids.h"

using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::CListCtrlEx;
using meridan::controls::findControl;
using meridan::designer::EngineRecord;
namespace autopanel = meridan::panel::ids::autopanel;

namespace {

// The same values the logic tests expect: Auto and Manual backgrounds, and the green and violet
// red of rule colours.
const QColor kAutoGrey(169, 169, 169);
const QColor kManualGrey(220, 220, 220);
const QColor kGreen(0, 255, 0);
const QColor kVioletRed(199, 21, 133);

class AutoPanelTest : public PanelFixture {
  protected:
    // The panel is created after the engines are in place and shown, so the mouse and key events
    // in the tests reach real widgets.
    AutoPanelTest() {
        // Rows 0..3: start rule A BUY, B SELL, A BUYSELL, C HOLD.
        auto& engines = model.page(0).info.engines;
        for (auto [rule, operation] : {std::pair{"A", "BUY"}, {"B", "SELL"}, {"A", "BUYSELL"}, {"C", "HOLD"}})
            engines.push_back(EngineRecord::newEngine(rule, operation));
        panel = std::make_unique<CAutoDialog>(model);
        panel->resize(420, 300);
        panel->show();
    }

    CListCtrlEx* list() { return panel->engineList(); }
    QString cell(int row, int column) { return list()->text(row, column); }
    // The five switch cells of a row, in column order from Start to DeHedge.
    std::vector<QString> switches(int row) {
        std::vector<QString> out;
        for (int c = autocolumn::kStart; c <= autocolumn::kDeHedge; ++c)
            out.push_back(cell(row, c));
        return out;
    }

    // Double-clicks the cell, picks the choice in the switch editor and ends the edit with a key.
    void edit(int row, int column, int choiceId, Qt::Key endKey = Qt::Key_Return) {
        const QPoint at = list()->visualRect(list()->model()->index(row, column)).center();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
        // The double click must open a CAutoDlg as the list's active editor; ASSERT inside this
        // helper only stops the helper, not the calling test.
        auto* editor = qobject_cast<CAutoDlg*>(list()->activeEditor());
        ASSERT_NE(editor, nullptr) << "no switch editor on " << row << "," << column;
        auto* radio = findControl<QRadioButton>(editor, choiceId);
        ASSERT_NE(radio, nullptr);
        QTest::mouseClick(radio, Qt::LeftButton);
        // Return commits the choice and Escape drops it (as EscapeSendsNothingAndKeepsTheCell
        // shows); either way the edit must have ended.
        QTest::keyClick(radio, endKey);
        EXPECT_FALSE(list()->isEditing());
    }

    std::unique_ptr<CAutoDialog> panel;
};

// Columns must be at least as wide as their title and wider than every cell text. Before any flags
// arrive, a switch cell shows the engine's start-rule letter.
TEST_F(AutoPanelTest, RowsAreTheSelectedTerminalsEnginesInFileOrder) {
    ASSERT_EQ(list()->rowCount(), 4);
    ASSERT_EQ(list()->columnCount(), 7);
    const char* titles[] = {"Name", "Operation", "Start", "Exit", "Buy/Sell", "Hedge", "DeHedge"};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(list()->columnTitle(c), titles[c]);
        // Widths for the font in use: the title and the widest cell whole.
        EXPECT_GE(list()->columnWidth(c), list()->titleWidth(c)) << c;
        for (int row = 0; row < list()->rowCount(); ++row)
            EXPECT_GT(list()->columnWidth(c), list()->fontMetrics().horizontalAdvance(cell(row, c))) << c;
    }
    EXPECT_EQ(cell(1, 0), "B SELL");
    EXPECT_EQ(cell(1, 1), "SELL");
    // Until the terminal reports the switches, the rule fields show.
    EXPECT_EQ(cell(1, 2), "B");
    // A new engines file rebuilds the rows.
    std::vector<EngineRecord> fewer{EngineRecord::newEngine("D", "SELL")};
    panel->showEngines(fewer);
    ASSERT_EQ(list()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "D SELL");
}

// Tokens across both brackets go to rows in order: 5, 3, 24, 0, and 31 has no row. Mask 5 gives
// Start and Exit Auto, 3 gives Start and Buy/Sell, 24 gives Hedge and DeHedge. A later one-token
// message updates row 0.
TEST_F(AutoPanelTest, EngineFlagsSetTheSwitchTextsRowByRow) {
    receive("*ENGINEFLAGS Flags = [5/0 3/0 ] More = [24/0 0/0 31/0 ] *");
    using V = std::vector<QString>;
    EXPECT_EQ(switches(0), (V{"Auto", "Auto", "Manual", "Manual", "Manual"}));
    EXPECT_EQ(switches(1), (V{"Auto", "Manual", "Auto", "Manual", "Manual"}));
    EXPECT_EQ(switches(2), (V{"Manual", "Manual", "Manual", "Auto", "Auto"}));
    EXPECT_EQ(switches(3), (V{"Manual", "Manual", "Manual", "Manual", "Manual"}));
    EXPECT_EQ(list()->rowCount(), 4) << "the fifth token has no row";
    // Each cell's colour says the same as its text.
    EXPECT_EQ(list()->backgroundAt(0, autocolumn::kStart), kAutoGrey);
    EXPECT_EQ(list()->backgroundAt(0, autocolumn::kBuySell), kManualGrey);
    receive("*ENGINEFLAGS Flags = [0/0 ] *");
    EXPECT_EQ(cell(0, autocolumn::kStart), "Manual");
    EXPECT_EQ(list()->backgroundAt(0, autocolumn::kStart), kManualGrey);
}

struct EditCase {
    const char* label;
    int row;
    int column;
    int choice;
    const char* command;
    const char* cellText;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.label;
}

class SwitchEdit : public AutoPanelTest, public testing::WithParamInterface<EditCase> {};

// Flags 31, 0, 31, 0 make rows 0 and 2 all Auto and rows 1 and 3 all Manual before the edit. Each
// edit must send exactly one command and leave the cell's text and grey in agreement.
TEST_P(SwitchEdit, SendsTheEnginesSwitchAndShowsIt) {
    const auto& c = GetParam();
    receive("*ENGINEFLAGS Flags = [31/0 0/0 31/0 0/0 ] *");
    edit(c.row, c.column, c.choice);
    EXPECT_EQ(link.bytes(), std::vector<std::string>{wire(c.command)});
    EXPECT_EQ(cell(c.row, c.column), c.cellText);
    EXPECT_EQ(list()->backgroundAt(c.row, c.column), QString(c.cellText) == "Auto" ? kAutoGrey : kManualGrey);
}

using namespace autocolumn;
// Commands carry the row index and 1 for Automatic, except SUSPENDENGINE, which is inverted:
// Manual sends 1 and Automatic sends 0. A choice equal to the current state is still sent.
INSTANTIATE_TEST_SUITE_P(
    Cells, SwitchEdit,
    testing::Values(
        EditCase{"dehedge_row2_manual", 2, kDeHedge, ids::kAutoDlgManual, "DEHEDGEAENGINE 2 = [0] ",
                 "Manual"},
        EditCase{"start_row1_auto", 1, kStart, ids::kAutoDlgAutomatic, "STARTAENGINE 1 = [1] ", "Auto"},
        EditCase{"exit_row3_auto", 3, kExit, ids::kAutoDlgAutomatic, "EXITAENGINE 3 = [1] ", "Auto"},
        EditCase{"buysell_row0_manual", 0, kBuySell, ids::kAutoDlgManual, "SUSPENDENGINE 0 = [1] ", "Manual"},
        EditCase{"buysell_row1_auto", 1, kBuySell, ids::kAutoDlgAutomatic, "SUSPENDENGINE 1 = [0] ", "Auto"},
        EditCase{"hedge_row0_unchanged_still_sent", 0, kHedge, ids::kAutoDlgAutomatic,
                 "HEDGEAENGINE 0 = [1] ", "Auto"}),
    [](const auto& info) { return std::string(info.param.label); });

// With flags 1, Start is Auto and Exit is Manual, and the editor opens on those states. The Name
// and Operation columns refuse editing, and opening or cancelling sends nothing.
TEST_F(AutoPanelTest, TheEditorOpensOnTheCellsStateAndOnlyOverSwitches) {
    receive("*ENGINEFLAGS Flags = [1/0 ] *");
    ASSERT_TRUE(list()->beginEdit(0, autocolumn::kStart));
    EXPECT_EQ(qobject_cast<CAutoDlg*>(list()->activeEditor())->choice(), CAutoDlg::Automatic);
    list()->endEdit(false);
    ASSERT_TRUE(list()->beginEdit(0, autocolumn::kExit));
    EXPECT_EQ(qobject_cast<CAutoDlg*>(list()->activeEditor())->choice(), CAutoDlg::Manual);
    list()->endEdit(false);
    EXPECT_FALSE(list()->beginEdit(0, autocolumn::kName));
    EXPECT_FALSE(list()->beginEdit(0, autocolumn::kOperation));
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(AutoPanelTest, EscapeSendsNothingAndKeepsTheCell) {
    receive("*ENGINEFLAGS Flags = [1/0 ] *");
    edit(0, autocolumn::kStart, ids::kAutoDlgManual, Qt::Key_Escape);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(cell(0, autocolumn::kStart), "Auto");
}

// After the fixture's disconnect, a committed edit still changes the cell even though no command
// can be sent.
TEST_F(AutoPanelTest, WithoutTerminalTheEditedCellStillChanges) {
    receive("*ENGINEFLAGS Flags = [1/0 ] *");
    disconnect();
    edit(0, autocolumn::kStart, ids::kAutoDlgManual);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(cell(0, autocolumn::kStart), "Manual");
}

struct ButtonCase {
    int id;
    const char* command;
};

// Each button sends one command for engine -1, with the same value inversion for SUSPENDENGINE as
// single-cell edits. The cells stay as the last flags set them, all Manual.
TEST_F(AutoPanelTest, AllEngineButtonsSendForEveryEngineAndLeaveTheCells) {
    receive("*ENGINEFLAGS Flags = [0/0 ] *");
    const ButtonCase buttons[] = {{autopanel::kStartAutomatic, "STARTAENGINE -1 = [1] "},
                                  {autopanel::kStartManual, "STARTAENGINE -1 = [0] "},
                                  {autopanel::kExitAutomatic, "EXITAENGINE -1 = [1] "},
                                  {autopanel::kExitManual, "EXITAENGINE -1 = [0] "},
                                  {autopanel::kBuySellAutomatic, "SUSPENDENGINE -1 = [0] "},
                                  {autopanel::kBuySellManual, "SUSPENDENGINE -1 = [1] "},
                                  {autopanel::kHedgeAutomatic, "HEDGEAENGINE -1 = [1] "},
                                  {autopanel::kHedgeManual, "HEDGEAENGINE -1 = [0] "},
                                  {autopanel::kDeHedgeAutomatic, "DEHEDGEAENGINE -1 = [1] "},
                                  {autopanel::kDeHedgeManual, "DEHEDGEAENGINE -1 = [0] "}};
    std::vector<std::string> expected;
    for (const auto& b : buttons) {
        auto* button = findControl<QPushButton>(panel.get(), b.id);
        ASSERT_NE(button, nullptr) << b.id;
        QTest::mouseClick(button, Qt::LeftButton);
        expected.push_back(wire(b.command));
    }
    EXPECT_EQ(link.bytes(), expected);
    EXPECT_EQ(switches(0), std::vector<QString>(5, "Manual"));
}

// Flags make rows 0 and 3 Auto and rows 1 and 2 Manual. BUY and BUYSELL bit 0 name rule A, H BUY
// colours both rule-A rows, and EXIT SELL = 3 covers rules A and B on SELL and BUYSELL rows. The
// clearing message turns those texts black, while backgrounds keep the switch grey.
TEST_F(AutoPanelTest, RuleFlagsColourTheSwitchTextsOfTheRulesEngines) {
    receive("*ENGINEFLAGS Flags = [31/0 0/0 0/0 31/0 ] *");
    // Items 1 to 3 are start flags; rule A is bit 0. H BUY is a state flag for every operation.
    receive("*RULEFLAGS BUY = [1] SELL = [1] BUYSELL = [1] H BUY = [1] EXIT SELL = [3] *");
    EXPECT_EQ(list()->textColorAt(0, kStart), kGreen);               // A BUY
    EXPECT_EQ(list()->textColorAt(2, kStart), QColor(0, 120, 160));  // A BUYSELL
    EXPECT_EQ(list()->textColorAt(0, kHedge), kVioletRed);
    EXPECT_EQ(list()->textColorAt(2, kHedge), kVioletRed);
    EXPECT_EQ(list()->textColorAt(2, kExit), kGreen);  // EXIT SELL on BUYSELL, rule A
    EXPECT_EQ(list()->textColorAt(1, kExit), kGreen);  // EXIT SELL on SELL, rule B
    EXPECT_NE(list()->textColorAt(1, kStart), kVioletRed)
        << "SELL start flag names rule A, row 1 starts on B";
    EXPECT_NE(list()->textColorAt(0, kExit), kGreen) << "EXIT SELL leaves BUY rows alone";
    // Backgrounds go back to the switch's grey.
    EXPECT_EQ(list()->backgroundAt(0, kStart), kAutoGrey);
    EXPECT_EQ(list()->backgroundAt(2, kStart), kManualGrey);

    receive("*RULEFLAGS BUY = [0] SELL = [0] BUYSELL = [0] H BUY = [0] *");
    EXPECT_EQ(list()->textColorAt(0, kStart), QColor(Qt::black));
    EXPECT_EQ(list()->textColorAt(2, kStart), QColor(Qt::black));
    EXPECT_EQ(list()->textColorAt(2, kHedge), QColor(Qt::black));
    EXPECT_EQ(list()->backgroundAt(0, kHedge), kAutoGrey);
}

// Rule index 2 is rule C, so only row 3 (a HOLD engine) belongs to the rule. Buy and exit kinds,
// set or clear, start or state, must not touch it, while HSell colours its Hedge cell green on the
// Manual grey.
TEST_F(AutoPanelTest, RowsOfOtherOperationsAreNotColouredByKindsThatNameOperations) {
    receive("*ENGINEFLAGS Flags = [0/0 0/0 0/0 0/0 ] *");
    // Marks that a colouring of row 3 (rule C, a HOLD engine) would overwrite.
    const QColor mark(1, 2, 3);
    for (int column : {kStart, kBuySell, kExit, kHedge})
        list()->setCellColors(3, column, mark, mark);
    for (bool bit : {true, false}) {
        panel->ruleFlag(RuleKind::Buy, 2, bit, false);
        panel->ruleFlag(RuleKind::Buy, 2, bit, true);
        panel->ruleFlag(RuleKind::ExitBuy, 2, bit, false);
        panel->ruleFlag(RuleKind::ExitSell, 2, bit, false);
    }
    for (int column : {kStart, kBuySell, kExit}) {
        EXPECT_EQ(list()->textColorAt(3, column), mark) << column;
        EXPECT_EQ(list()->backgroundAt(3, column), mark) << column;
    }
    // Hedge kinds concern every engine of the rule.
    panel->ruleFlag(RuleKind::HSell, 2, true, false);
    EXPECT_EQ(list()->textColorAt(3, kHedge), kGreen);
    EXPECT_EQ(list()->backgroundAt(3, kHedge), kManualGrey);
}

// Once the panel is destroyed, messages for it must lead to nothing being sent.
TEST_F(AutoPanelTest, AClosedPanelNoLongerReceives) {
    panel.reset();
    receive("*ENGINEFLAGS Flags = [5/0 ] *");
    receive("*RULEFLAGS BUY = [1] *");
    EXPECT_TRUE(link.sent.empty());
}

}  // namespace
