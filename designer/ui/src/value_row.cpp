/*
 * Builds the widgets of one value row from a ValueControl: a check box, one control chosen by the
 * value's kind, and, when the table gives a spin id, a spin tied to that control. All of them get
 * control ids and accessible names and start disabled. The constructor records which control it
 * made in one of four kind pointers and in control_. text() and show() then dispatch on whichever
 * of those pointers is set. setItems only acts on list rows, and setEditable only enables the
 * value control.
 */
#include "value_row.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QValidator>

#include "controls/controlid.h"
#include "controls/numspinctrl.h"
#include "controls/valueedits.h"

namespace meridan::designer::ui {

namespace {

// Fixed pixel widths: one for list controls and one for every kind of edit.
constexpr int kListWidth = 118;
constexpr int kEditWidth = 64;

// A field of the engines file holds neither a comma nor a line end; a typed comma becomes a point.
class PlainFieldValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    // The comma is replaced in the edit's own text, so typing "1,5" leaves "1.5" in the field. Any
    // CR or LF makes the whole input Invalid and the change is refused. Every other text, the
    // empty one included, is Acceptable.
    State validate(QString& input, int&) const override {
        input.replace(u',', u'.');
        return input.contains(u'\n') || input.contains(u'\r') ? Invalid : Acceptable;
    }
};

}  // namespace

// The size is passed explicitly because a string_view need not end in a null byte.
QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only a pointer to valueControl is kept, so the ValueControl must outlive the row. Every widget
// is created with `parent` as its parent, and the parent owns them.
ValueRow::ValueRow(const ValueControl& valueControl, QWidget* parent, QComboBox* list)
    : valueControl_(&valueControl) {
    const QString label = toQString(propertyLabel(valueControl.property));
    checkBox_ = new controls::CImageCheckBox(toQString(valueControl.caption), parent);
    controls::setControlId(checkBox_, valueControl.checkBox);
    // The check box, the control and the spin all start disabled. setEditable later enables only
    // the control.
    checkBox_->setEnabled(false);
    // Captions repeat between groups ("BUY Take Profit"); the label tells them apart.
    checkBox_->setAccessibleDescription(label);

    switch (valueControl.kind) {
        case ValueKind::List:
            // A list handed in by the caller is reparented to `parent` and gets the same fixed
            // width as a list the row creates itself.
            list_ = list != nullptr ? list : new QComboBox(parent);
            list_->setParent(parent);
            list_->setFixedWidth(kListWidth);
            control_ = list_;
            break;
        case ValueKind::Numeric:
            numeric_ = new controls::CNumericEdit(parent);
            numeric_->setFormat(valueControl.limits);
            numeric_->setFixedWidth(kEditWidth);
            control_ = numeric_;
            break;
        case ValueKind::Plain:
            plain_ = new QLineEdit(parent);
            plain_->setValidator(new PlainFieldValidator(plain_));
            // A plain field takes at most 49 characters.
            plain_->setMaxLength(49);
            plain_->setFixedWidth(kEditWidth);
            control_ = plain_;
            break;
        case ValueKind::Time:
            time_ = new controls::CTimeEdit(parent);
            time_->setFixedWidth(kEditWidth);
            control_ = time_;
            break;
    }
    // This runs after the switch, so it applies whichever control the row's kind chose.
    controls::setControlId(control_, valueControl.control);
    control_->setAccessibleName(label);
    control_->setEnabled(false);

    // The spin depends only on a nonzero spin id. A time edit gets a time spin as its buddy. Every
    // other kind gets a numeric spin with the table's minimum, maximum and step.
    if (valueControl.spin.id != 0 && time_ != nullptr) {
        auto* spin = new controls::CTimeSpin(parent);
        spin->setBuddy(time_);
        spin_ = spin;
    } else if (valueControl.spin.id != 0) {
        auto* spin = new controls::CNumSpinCtrl(parent);
        spin->setRangeAndDelta(valueControl.spin.minimum, valueControl.spin.maximum, valueControl.spin.step);
        if (valueControl.spin.noDecimals)
            spin->setDecimals(0);
        // The numeric edit is passed as a QLineEdit so that both arms of the choice have the same
        // type.
        spin->setBuddy(numeric_ != nullptr ? static_cast<QLineEdit*>(numeric_) : plain_);
        spin_ = spin;
    }
    if (spin_ != nullptr) {
        controls::setControlId(spin_, valueControl.spin.id);
        // The spin is named after the label with " up/down" added, so a screen reader can tell it
        // apart from the control.
        spin_->setAccessibleName(label + QStringLiteral(" up/down"));
        spin_->setEnabled(false);
    }
}

// Uses three grid columns: column, column + 1 and column + 2. The third stays empty when the row
// has no spin.
void ValueRow::addTo(QGridLayout* grid, int row, int column) const {
    grid->addWidget(checkBox_, row, column);
    grid->addWidget(control_, row, column + 1);
    if (spin_ != nullptr)
        grid->addWidget(spin_, row, column + 2);
}

// Checks list, numeric and time in turn. Only when all three are null is the plain edit read.
QString ValueRow::text() const {
    if (list_ != nullptr)
        return list_->currentText();
    if (numeric_ != nullptr)
        return numeric_->storedText();
    if (time_ != nullptr)
        return time_->storedText();
    return plain_->text();
}

// List lookups are exact and case-sensitive. For example, with the items "BUY" and "SELL", the
// text "buy" is not found. With addMissing set it is appended and chosen at index count() - 1,
// which is 2 here. Without addMissing the list keeps its earlier choice.
void ValueRow::show(const QString& text, bool addMissing) {
    if (numeric_ != nullptr) {
        numeric_->showValue(text);
    } else if (time_ != nullptr) {
        time_->showValue(text);
    } else if (plain_ != nullptr) {
        plain_->setText(text);
    } else {
        int index = list_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0 && addMissing) {
            list_->addItem(text);
            index = list_->count() - 1;
        }
        if (index >= 0)
            list_->setCurrentIndex(index);
    }
}

// Edit rows ignore this call. On a list row, clear() drops the earlier items and the current
// choice before the new items are added in order.
void ValueRow::setItems(const std::vector<std::string>& items) {
    if (list_ == nullptr)
        return;
    list_->clear();
    for (const auto& item : items)
        list_->addItem(toQString(item));
}

// Only the value control changes. The check box and the spin are left as they are.
void ValueRow::setEditable(bool editable) {
    control_->setEnabled(editable);
}

}  // namespace meridan::designer::ui
