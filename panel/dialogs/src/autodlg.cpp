/*
 * A compact switch editor made of two radio buttons, M and A, in a button group whose ids are
 * Manual and Automatic, starting on Manual; choice and cellText read it, while setChoice and
 * setFromCellText set it.
 */
#include "panel/dialogs/autodlg.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>

#include "controls/controlid.h"
#include "panel/dialogs/ids.h"

namespace meridan::panel {

CAutoDlg::CAutoDlg(QWidget* parent)
    : QWidget(parent), manual_(new QRadioButton("M", this)), automatic_(new QRadioButton("A", this)) {
    controls::setControlId(manual_, ids::kAutoDlgManual);
    controls::setControlId(automatic_, ids::kAutoDlgAutomatic);
    auto* group = new QButtonGroup(this);
    group->addButton(manual_, Manual);
    group->addButton(automatic_, Automatic);
    auto* layout = new QHBoxLayout(this);
    // It sits over a 55-pixel cell: compact indicators keep both letters readable there.
    layout->setContentsMargins(2, 0, 1, 0);
    layout->setSpacing(1);
    setStyleSheet(
        QStringLiteral("QRadioButton { spacing: 1px; }"
                       "QRadioButton::indicator { width: 10px; height: 10px; }"));
    layout->addWidget(manual_);
    layout->addWidget(automatic_);
    // Fills its own background so the cell text underneath does not show through.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    manual_->setChecked(true);
}

int CAutoDlg::choice() const {
    return automatic_->isChecked() ? Automatic : Manual;
}

// Any value other than Automatic checks Manual.
void CAutoDlg::setChoice(int choice) {
    (choice == Automatic ? automatic_ : manual_)->setChecked(true);
}

void CAutoDlg::setFromCellText(const QString& text) {
    // Only "Auto", in any letter case, selects Automatic; any other text, the empty one included,
    // selects Manual.
    setChoice(text.compare("Auto", Qt::CaseInsensitive) == 0 ? Automatic : Manual);
}

QString CAutoDlg::cellText() const {
    return choice() == Automatic ? "Auto" : "Manual";
}

}  // namespace meridan::panel
