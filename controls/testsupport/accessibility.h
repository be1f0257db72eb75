#pragma once
// What a screen reader or an outside tool would find unnamed in a window: numbered controls without a caption
// of their own and without an accessible name. A label's text is its name; one that has none at the moment
// (a picture, a value not shown yet) needs a name or a description of what it shows.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "controls/controlid.h"

namespace meridan::controls {

inline QStringList unnamedControls(const QWidget* root) {
    QStringList unnamed;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        const int id = controlId(w);
        if (id < 0)
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty() && label->accessibleName().isEmpty() &&
                label->accessibleDescription().isEmpty())
                unnamed << QStringLiteral("QLabel %1").arg(id);
            continue;
        }
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        const auto* group = qobject_cast<const QGroupBox*>(w);
        const bool captioned = (button != nullptr && !button->text().isEmpty()) ||
                               (group != nullptr && !group->title().isEmpty());
        if (!captioned && w->accessibleName().isEmpty())
            unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className())).arg(id);
    }
    return unnamed;
}

}  // namespace meridan::controls
