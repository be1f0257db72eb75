/*
 * Horizontal header view that draws its own sort arrow in one section and can wrap long titles
 * onto two lines. setArrow records a single arrow section and repaints both the old and the new
 * one. paintSection then draws the plain section frame, the label in the space left of the arrow
 * strip, and the arrow itself. With two-line titles on, sectionSizeFromContents reserves two lines
 * of height, paintSection wraps labels through wrappedTitle, and viewportEvent replaces tooltips
 * with the full one-line title.
 */
#include "listheader.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionHeaderV2>
#include <QToolTip>

#include <algorithm>

namespace meridan::controls {

// The style's sort indicator is turned off because paintSection draws the arrow, and sections stay
// clickable so the header reports clicks on them.
ListHeader::ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
}

void ListHeader::setArrow(int section, CListCtrlEx::SortArrow arrow) {
    const int previous = arrowSection_;
    // Only one section carries an arrow at a time, and SortArrow::None clears it by storing -1;
    // both the section that lost the arrow and the one that gained it are repainted.
    arrowSection_ = arrow == CListCtrlEx::SortArrow::None ? -1 : section;
    arrow_ = arrow;
    if (previous >= 0) {
        updateSection(previous);
    }
    if (arrowSection_ >= 0) {
        updateSection(arrowSection_);
    }
}

CListCtrlEx::SortArrow ListHeader::arrow(int section) const {
    return section == arrowSection_ ? arrow_ : CListCtrlEx::SortArrow::None;
}

// Reads the display text from the model, so with no model every title is empty.
QString ListHeader::title(int logicalIndex) const {
    return model() != nullptr ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                              : QString();
}

int ListHeader::margins() const {
    // The style's margin on both sides of the label, and the section's frame.
    return 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 4;
}

QString ListHeader::wrappedTitle(const QString& text, int width) const {
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    QString best = text;
    int bestWidth = metrics.horizontalAdvance(text);
    for (qsizetype space = text.indexOf(u' '); space >= 0; space = text.indexOf(u' ', space + 1)) {
        const QString first = text.left(space);
        const QString second = text.mid(space + 1);
        const int lines = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (lines < bestWidth) {
            bestWidth = lines;
            best = first + u'\n' + second;
        }
    }
    return best;
}

int ListHeader::titleWidth(int logicalIndex) const {
    // A width of 0 makes every title count as too wide, so any title with a space is measured at
    // its best two-line split.
    const QString text = wrappedTitle(title(logicalIndex), 0);
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, fontMetrics().horizontalAdvance(line));
    return widest + margins();
}

void ListHeader::setTwoLineTitles(bool on) {
    twoLineTitles_ = on;
    // Header height depends on twoLineTitles_ through sectionSizeFromContents, so geometry is
    // recomputed before the repaint.
    updateGeometries();
    viewport()->update();
}

bool ListHeader::viewportEvent(QEvent* event) {
    // Wrapped labels may still be cut, so the tooltip shows the whole title; the event is consumed
    // even off any section, where an open tooltip is hidden instead.
    if (twoLineTitles_ && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        if (section >= 0) {
            QToolTip::showText(help->globalPos(), title(section), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

QSize ListHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (!twoLineTitles_)
        return size;
    // Room for two lines in every section, so that the header keeps one height when columns are resized.
    const int lines =
        2 * fontMetrics().lineSpacing() + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // The larger of the style's height and two lines is kept, so a style that asks for more room
    // still gets it.
    size.setHeight(std::max(size.height(), lines));
    return size;
}

void ListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) {
        return;
    }
    QStyleOptionHeaderV2 opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // Suppressing the style's indicator leaves the arrow drawn below as the only one.
    opt.sortIndicator = QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    const CListCtrlEx::SortArrow shown = arrow(logicalIndex);
    QStyleOptionHeaderV2 label = opt;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    if (shown != CListCtrlEx::SortArrow::None) {
        // Keeps kArrowSpace pixels free at the section's right edge for the arrow, unless the
        // label already ends left of that strip.
        label.rect.setRight(std::min(label.rect.right(), rect.right() - kArrowSpace));
    }
    if (label.rect.width() > 0) {
        // Wrapping uses the narrowed label width, so the text never runs into the arrow strip.
        if (twoLineTitles_)
            label.text = wrappedTitle(label.text, label.rect.width());
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    }
    if (shown != CListCtrlEx::SortArrow::None) {
        QStyleOption arrowOpt;
        arrowOpt.initFrom(this);
        const int size = 8;
        // An 8-pixel square centred in the arrow strip: with kArrowSpace 14 its left edge is 3
        // pixels into the strip, and it is centred vertically on the section.
        arrowOpt.rect = QRect(rect.right() - kArrowSpace + (kArrowSpace - size) / 2,
                              rect.center().y() - size / 2, size, size);
        style()->drawPrimitive(
            shown == CListCtrlEx::SortArrow::Up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
            &arrowOpt, painter, this);
    }
}

}  // namespace meridan::controls
