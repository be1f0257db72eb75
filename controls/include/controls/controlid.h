#pragma once
// Control numbers: every control of a dialog carries the number its handlers are tied to, and
// dialogs find their controls by that number.

#include <QWidget>

namespace meridan::controls {

// Name of the property that holds a control's number.
inline constexpr char kControlIdProperty[] = "controlId";

// Gives the widget its control number (and an object name "control<id>" when it has none, so
// that tests and tools can address it too).
void setControlId(QWidget* widget, int id);

// The widget's control number; -1 when it has none.
int controlId(const QObject* widget);

// The nearest descendant of root carrying the number, searched level by level; separate windows
// below root (modeless dialogs parented to it) are not entered. nullptr when there is none.
QWidget* findControlWidget(const QWidget* root, int id);

// As findControlWidget, and only when the widget is a T.
template <class T = QWidget>
T* findControl(const QWidget* root, int id) {
    return qobject_cast<T*>(findControlWidget(root, id));
}

}  // namespace meridan::controls
