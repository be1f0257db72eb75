#pragma once
// One value of the engine editor or the session values dialog as widgets: its padlock check box, its list or
// edit, and the spin beside it, numbered and named as the value control table says.
#include <QString>

#include <string>
#include <vector>

#include "designer/ui/value_controls.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace meridan::controls {
class CImageCheckBox;
class CNumericEdit;
class CTimeEdit;
}  // namespace meridan::controls

namespace meridan::designer::ui {

class ValueRow {
  public:
    // Creates the widgets with `parent` as their parent; they start disabled and clear. `list` replaces the
    // plain drop-down list the row would create (the engine editor's own operation and start-rule boxes).
    ValueRow(const ValueControl& valueControl, QWidget* parent, QComboBox* list = nullptr);

    // Puts check box, control and spin into one row of a grid, from `column` on (three columns).
    void addTo(QGridLayout* grid, int row, int column) const;

    const ValueControl& valueControl() const { return *valueControl_; }
    controls::CImageCheckBox* checkBox() const { return checkBox_; }
    QWidget* control() const { return control_; }
    QComboBox* list() const { return list_; }
    QWidget* spin() const { return spin_; }

    // A list's chosen text (empty without a choice); an edit's text as it is to be stored.
    QString text() const;
    // An edit shows the text as it is. A list chooses the item with exactly this text; without one it adds
    // the text as an item when addMissing is set, else keeps its choice.
    void show(const QString& text, bool addMissing);
    // Empties a list and gives it these items.
    void setItems(const std::vector<std::string>& items);

    // Whether the value can be changed (the check box stays as it is).
    void setEditable(bool editable);

  private:
    const ValueControl* valueControl_;
    controls::CImageCheckBox* checkBox_ = nullptr;
    QWidget* control_ = nullptr;
    QComboBox* list_ = nullptr;
    controls::CNumericEdit* numeric_ = nullptr;
    QLineEdit* plain_ = nullptr;
    controls::CTimeEdit* time_ = nullptr;
    QWidget* spin_ = nullptr;
};

// std::string and QString.
QString toQString(std::string_view text);

}  // namespace meridan::designer::ui
