#pragma once
// Small bridges between the dialogs' logic (standard C++) and Qt.
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>

#include <string>
#include <string_view>

#include "panel/colour.h"

namespace meridan::panel {

inline QColor toQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStdString(const QString& text) {
    return text.toStdString();
}

// Text and background of a label, drawn with its own palette.
inline void paintLabel(QLabel* label, Rgb text, Rgb background) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toQColor(text));
    palette.setColor(QPalette::Window, toQColor(background));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
}

}  // namespace meridan::panel
