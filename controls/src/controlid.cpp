/*
 * Tags widgets with a numeric id kept in a dynamic property and finds them again. setControlId
 * stores the id and names an unnamed widget after it, controlId reads it back, and
 * findControlWidget searches a widget tree level by level for the first widget carrying a given
 * id.
 */
#include "controls/controlid.h"

#include <QVariant>

#include <deque>

namespace meridan::controls {

void setControlId(QWidget* widget, int id) {
    if (widget == nullptr) {
        return;
    }
    widget->setProperty(kControlIdProperty, id);
    // An existing object name is kept; only an unnamed widget gets one, e.g. id 12 gives
    // "control12".
    if (widget->objectName().isEmpty()) {
        widget->setObjectName(QStringLiteral("control%1").arg(id));
    }
}

int controlId(const QObject* widget) {
    if (widget == nullptr) {
        return -1;
    }
    bool ok = false;
    const int id = widget->property(kControlIdProperty).toInt(&ok);
    // A widget without the property gives an invalid variant whose conversion fails, so the result
    // is -1 rather than 0.
    return ok ? id : -1;
}

QWidget* findControlWidget(const QWidget* root, int id) {
    if (root == nullptr) {
        return nullptr;
    }
    std::deque<const QWidget*> level{root};
    while (!level.empty()) {
        const QWidget* parent = level.front();
        level.pop_front();
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // Child windows are neither matched nor searched. Each level is queued before the
            // next, so a shallower match wins over a deeper one.
            if (widget == nullptr || widget->isWindow()) {
                continue;
            }
            if (controlId(widget) == id) {
                return widget;
            }
            level.push_back(widget);
        }
    }
    return nullptr;
}

}  // namespace meridan::controls
