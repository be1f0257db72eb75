/*
 * Copies a cell text into an editor widget before an edit and reads the edited text back
 * afterwards. The conversion is chosen by the widget's class, tested in a fixed order, and any
 * other widget falls back to its user property.
 */
#include "editortext.h"

#include "controls/listlogic.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <algorithm>

namespace meridan::controls {

void setEditorText(QWidget* editor, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
        // The whole text is selected so that typing replaces it.
        edit->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // An exact match is preferred; MatchFixedString then accepts an equal text in other case.
        // Without any match the current item stays as it was.
        int item = combo->findText(text, Qt::MatchExactly);
        if (item < 0) {
            item = combo->findText(text, Qt::MatchFixedString);
        }
        if (item >= 0) {
            combo->setCurrentIndex(item);
        }
        // An editable box shows the text even when no item matches it.
        if (combo->isEditable()) {
            combo->setEditText(text);
        }
    } else if (auto* dateTime = qobject_cast<QDateTimeEdit*>(editor)) {
        QDateTime value = QDateTime::fromString(text, dateTime->displayFormat());
        // A text not in the editor's display format is read the way listlogic reads dates, in the
        // user's locale. A text that is still unreadable leaves the editor's value untouched.
        if (!value.isValid()) {
            if (auto read = readDateTime(text)) {
                value = QDateTime(read->date(), read->time());
            }
        }
        if (value.isValid()) {
            dateTime->setDateTime(value);
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        // readWholeNumber gives a 64-bit value, and clamping to the box's range first keeps the
        // int cast from wrapping: "99999999999" in a 0..100 box becomes 100.
        spin->setValue(static_cast<int>(
            std::clamp<std::int64_t>(readWholeNumber(text), spin->minimum(), spin->maximum())));
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(editor)) {
        // The text is read as a real number in the C locale, whatever the user's locale.
        real->setValue(readRealNumber(text));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(editor)) {
        rich->setPlainText(text);
    } else if (editor != nullptr) {
        const QMetaProperty user = editor->metaObject()->userProperty();
        if (user.isValid()) {
            user.write(editor, text);
        }
    }
}

QString editorText(const QWidget* editor) {
    if (auto* edit = qobject_cast<const QLineEdit*>(editor)) {
        return edit->text();
    }
    if (auto* combo = qobject_cast<const QComboBox*>(editor)) {
        return combo->currentText();
    }
    if (auto* dateTime = qobject_cast<const QDateTimeEdit*>(editor)) {
        // A date and time editor gives back its displayed text, in its display format.
        return dateTime->text();
    }
    // cleanText leaves out a spin box's prefix and suffix, so the cell receives only the number.
    // Other spin boxes give their full text.
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(editor)) {
        if (auto* whole = qobject_cast<const QSpinBox*>(spin)) {
            return whole->cleanText();
        }
        if (auto* real = qobject_cast<const QDoubleSpinBox*>(spin)) {
            return real->cleanText();
        }
        return spin->text();
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(editor)) {
        return plain->toPlainText();
    }
    if (auto* rich = qobject_cast<const QTextEdit*>(editor)) {
        return rich->toPlainText();
    }
    if (editor != nullptr) {
        const QMetaProperty user = editor->metaObject()->userProperty();
        if (user.isValid()) {
            return user.read(editor).toString();
        }
    }
    // No editor, or one with no user property, gives an empty text.
    return {};
}

}  // namespace meridan::controls
