/*
 * Wires the engine editor's combo boxes together through their link. Choosing an operation
 * recaptions the engine from the current start rule and that operation. Choosing a different start
 * rule refills the operation box with the rule's free operations, recaptions, and resets every
 * rule box to that rule and "-1".
 */
#include "controls/enginecombos.h"

#include "controls/helperlogic.h"

namespace meridan::controls {

void resetRuleBox(QComboBox* box, const QString& startRule) {
    if (box == nullptr) {
        return;
    }
    box->clear();
    box->addItems({startRule, QStringLiteral("-1")});
    box->setCurrentIndex(box->findText(startRule));
}

COperationCombo::COperationCombo(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, &COperationCombo::picked);
}

void COperationCombo::picked() {
    if (link_ == nullptr) {
        return;
    }
    const QComboBox* startRules = link_->startRuleBox();
    link_->setCaption(
        engineCaption(startRules != nullptr ? startRules->currentText() : QString(), currentText()));
}

CStartRuleCombo::CStartRuleCombo(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, &CStartRuleCombo::picked);
}

void CStartRuleCombo::picked(int index) {
    if (link_ == nullptr || index < 0) {
        return;
    }
    const QString letter = itemText(index);
    // Picking the rule that is already being edited changes nothing.
    if (letter == link_->editedStartRule()) {
        return;
    }
    const QStringList free = link_->freeOperations(letter);
    if (QComboBox* operations = link_->operationBox()) {
        operations->clear();
        operations->addItems(free);
        if (!free.isEmpty()) {
            operations->setCurrentIndex(operations->findText(free.first()));
        }
    }
    // With no free operation the operation box is left empty, and neither the caption nor the rule
    // boxes change.
    if (free.isEmpty()) {
        return;
    }
    link_->setCaption(engineCaption(letter, free.first()));
    for (QComboBox* box : link_->ruleBoxes()) {
        resetRuleBox(box, letter);
    }
}

}  // namespace meridan::controls
