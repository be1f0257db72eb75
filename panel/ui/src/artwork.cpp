/*
 * Paints the program's icons in code with QPainter instead of loading image files. The application
 * icon and the About picture share one drawing: a rounded gradient square with a faint grid and a
 * rising line. The two panel toggle buttons get rotated chevrons, with one pixmap for the checked
 * state and another for the unchecked state.
 */
#include "panel/ui/artwork.h"

#include <QPainter>
#include <QPainterPath>

#include "panel/ui/ids.h"

namespace meridan::panel::ui {

namespace {

// Everything is placed in fractions of size, so every pixmap size in applicationIcon scales the
// same drawing. The line's pen is never thinner than 1.5 pixels, so at size 16 (16 / 12 ≈ 1.33) it
// stays at 1.5.
QPixmap drawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QLinearGradient background(0, 0, 0, s);
    background.setColorAt(0, QColor(24, 56, 102));
    background.setColorAt(1, QColor(10, 26, 52));
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    // Inset by half a pixel and drawn one pixel smaller, so the antialiased edge stays inside the
    // pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
    // A rising price line over a faint grid.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    // Three grid lines, at a quarter, a half and three quarters of the height.
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(s * 0.12, s * i / 4.0), QPointF(s * 0.88, s * i / 4.0));
    QPainterPath line;
    line.moveTo(s * 0.14, s * 0.74);
    line.lineTo(s * 0.36, s * 0.50);
    line.lineTo(s * 0.52, s * 0.62);
    line.lineTo(s * 0.84, s * 0.24);
    p.setPen(QPen(QColor(0, 230, 118), std::max(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    return pixmap;
}

// A chevron pointing in `direction` (0 right, 1 down, 2 left, 3 up).
QPixmap drawChevron(int direction, QColor colour) {
    const int size = 20;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn once pointing right about the pixmap's centre, then rotated 90 degrees per step;
    // direction 2 turns it 180 degrees to point left.
    p.translate(size / 2.0, size / 2.0);
    p.rotate(90.0 * direction);
    p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(-3, -6), QPointF(3, 0), QPointF(-3, 6)}));
    // A vertical bar behind the chevron's point, rotated with it.
    p.drawLine(QPointF(-8, -7), QPointF(-8, 7));
    return pixmap;
}

// Any id other than the first three falls to the default case, a left-pointing chevron.
QPixmap toggleArrow(int icon) {
    switch (icon) {
        case ids::kOrderToggleIconReleased:  // order panel hidden: open downwards
            return drawChevron(1, QColor(30, 90, 160));
        case ids::kOrderToggleIconPressed:
            return drawChevron(3, QColor(160, 60, 30));
        case ids::kAutoToggleIconReleased:  // automatic panel hidden: open to the right
            return drawChevron(0, QColor(30, 90, 160));
        case ids::kAutoToggleIconPressed:
        default:
            return drawChevron(2, QColor(160, 60, 30));
    }
}

}  // namespace

// Four sizes, so the platform can pick the closest one instead of scaling a single image.
QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(drawAppIcon(size));
    return icon;
}

// The pressed id's arrow shows while the checkable button is on, and the released id's arrow while
// it is off.
QIcon toggleIcon(int pressedIcon, int releasedIcon) {
    QIcon icon;
    icon.addPixmap(toggleArrow(pressedIcon), QIcon::Normal, QIcon::On);
    icon.addPixmap(toggleArrow(releasedIcon), QIcon::Normal, QIcon::Off);
    return icon;
}

QPixmap aboutPicture() {
    return drawAppIcon(64);
}

}  // namespace meridan::panel::ui
