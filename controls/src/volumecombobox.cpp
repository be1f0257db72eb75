/*
 * Editable volume box that tells its owner whether the typed or chosen volume is valid. It enables
 * the order buttons only when the volume is valid and both stop loss and take profit are present.
 */
#include "controls/volumecombobox.h"

#include "controls/helperlogic.h"

#include <QLineEdit>

namespace meridan::controls {

CVolumeComboBox::CVolumeComboBox(QWidget* parent) : QComboBox(parent), digits_(kOrderVolumeDigits) {
    setEditable(true);
    // Typed texts are never added to the list.
    setInsertPolicy(QComboBox::NoInsert);
    // Only what the trader does counts: typing, and choosing from the list.
    connect(lineEdit(), &QLineEdit::textEdited, this, &CVolumeComboBox::textEdited);
    connect(this, &QComboBox::activated, this, &CVolumeComboBox::itemChosen);
}

void CVolumeComboBox::textEdited(const QString& text) {
    if (owner_ == nullptr) {
        return;
    }
    if (isValidVolumeText(text, digits_)) {
        markValid();
    } else {
        owner_->setVolumeValid(false);
        owner_->setOrderButtonsEnabled(false);
    }
}

void CVolumeComboBox::itemChosen() {
    if (owner_ != nullptr) {
        markValid();
    }
}

// Callers check owner_ for null first; this method dereferences it.
void CVolumeComboBox::markValid() {
    owner_->setVolumeValid(true);
    if (owner_->stopLossPresent() && owner_->takeProfitPresent()) {
        owner_->setOrderButtonsEnabled(true);
    }
}

}  // namespace meridan::controls
