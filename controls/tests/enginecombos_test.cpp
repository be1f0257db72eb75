/*
 * Checks how the start-rule and operation combos react to the trader's picks through an
 * EngineEditorLink. The editor here supplies the letters A to D, a set of taken (letter,
 * operation) pairs and five rule boxes. A pick in the start-rule box refills the operation box
 * with the letter's free operations, resets every rule box to the letter and sets the caption.
 * Picks made by the program are ignored.
 */
#include "controls/enginecombos.h"

#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace meridan::controls;

namespace {

// The engine editor's side: a working list of (start rule, operation) pairs and the boxes.
class EngineEditor : public EngineEditorLink {
  public:
    EngineEditor() {
        for (char letter = 'A'; letter <= 'D'; ++letter) {
            startRule.addItem(QString(QChar(letter)));
        }
        operation.addItems({"BUY", "SELL"});
        for (auto& box : rules) {
            resetRuleBox(&box, "A");
        }
        startRule.setLink(this);
        operation.setLink(this);
    }

    QString editedStartRule() const override { return edited; }
    QStringList freeOperations(const QString& letter) const override {
        QStringList free;
        for (const char* op : {"BUY", "SELL", "BUYSELL"}) {
            // An operation is free for a letter unless the pair is in used: B has SELL and BUYSELL
            // free, C has none.
            if (used.count({letter, op}) == 0) {
                free << op;
            }
        }
        return free;
    }
    // The boxes are mutable so these const accessors can hand out non-const pointers.
    QComboBox* startRuleBox() const override { return &startRule; }
    QComboBox* operationBox() const override { return &operation; }
    QList<QComboBox*> ruleBoxes() const override {
        QList<QComboBox*> boxes;
        for (auto& box : rules) {
            boxes << &box;
        }
        return boxes;
    }
    void setCaption(const QString& text) override { caption = text; }

    QStringList items(const QComboBox& box) const {
        QStringList out;
        for (int i = 0; i < box.count(); ++i) {
            out << box.itemText(i);
        }
        return out;
    }

    QString edited = "A";
    std::set<std::pair<QString, QString>> used{
        {"A", "BUY"}, {"B", "BUY"}, {"C", "BUY"}, {"C", "SELL"}, {"C", "BUYSELL"}};
    QString caption = "A BUY";
    mutable CStartRuleCombo startRule;
    mutable COperationCombo operation;
    mutable QComboBox rules[5];
};

// The trader moves the box's selection with the keyboard, which is a pick like a click in its list.
void pickNext(QComboBox& box) {
    QTest::keyClick(&box, Qt::Key_Down);
}

TEST(StartRuleCombo, PickingALetterRefillsOperationsCaptionAndRuleBoxes) {
    EngineEditor editor;
    pickNext(editor.startRule);  // A -> B
    // B's free operations, in freeOperations' order; the first becomes current and goes into the
    // caption.
    EXPECT_EQ(editor.items(editor.operation), (QStringList{"SELL", "BUYSELL"}));
    EXPECT_EQ(editor.operation.currentText(), "SELL");
    EXPECT_EQ(editor.caption, "B SELL");
    for (const auto& box : editor.rules) {
        // Each rule box holds the new letter and "-1".
        EXPECT_EQ(editor.items(box), (QStringList{"B", "-1"}));
        EXPECT_EQ(box.currentText(), "B");
    }
}

TEST(StartRuleCombo, PickingTheEnginesOwnLetterChangesNothing) {
    EngineEditor editor;
    // Picking the letter the edited engine already starts from leaves operations, caption and rule
    // boxes as they were.
    editor.edited = "B";
    pickNext(editor.startRule);  // A -> B
    EXPECT_EQ(editor.items(editor.operation), (QStringList{"BUY", "SELL"}));
    EXPECT_EQ(editor.caption, "A BUY");
    EXPECT_EQ(editor.rules[0].currentText(), "A");
}

TEST(StartRuleCombo, LetterWithoutFreeOperationStopsAfterEmptyingTheList) {
    EngineEditor editor;
    editor.startRule.setCurrentIndex(1);  // B, set by the program: no reaction
    EXPECT_EQ(editor.caption, "A BUY");
    pickNext(editor.startRule);  // B -> C, all three operations taken
    // C has every operation taken, so the operation list is emptied and the caption and rule boxes
    // keep A.
    EXPECT_EQ(editor.operation.count(), 0);
    EXPECT_EQ(editor.caption, "A BUY");
    EXPECT_EQ(editor.rules[4].currentText(), "A");
}

TEST(OperationCombo, PickShowsStartRuleAndOperationInTheCaption) {
    EngineEditor editor;
    editor.startRule.setCurrentIndex(3);
    pickNext(editor.operation);  // BUY -> SELL
    // The caption joins the current start rule, D, with the picked operation.
    EXPECT_EQ(editor.caption, "D SELL");
}

TEST(RuleBox, HoldsExactlyTheLetterAndNotSet) {
    QComboBox box;
    box.addItems({"X", "Y", "Z"});
    resetRuleBox(&box, "Q");
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "Q");
    EXPECT_EQ(box.itemText(1), "-1");
    EXPECT_EQ(box.currentIndex(), 0);
}

}  // namespace
