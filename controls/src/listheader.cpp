#include "listheader.h"

#include <QPainter>
#include <QStyleOptionHeaderV2>

namespace meridan::controls {

ListHeader::ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
}

void ListHeader::setArrow(int section, CListCtrlEx::SortArrow arrow) {
    const int previous = arrowSection_;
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

void ListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) {
        return;
    }
    QStyleOptionHeaderV2 opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    opt.sortIndicator = QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    const CListCtrlEx::SortArrow shown = arrow(logicalIndex);
    QStyleOptionHeaderV2 label = opt;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    if (shown != CListCtrlEx::SortArrow::None) {
        label.rect.setRight(std::min(label.rect.right(), rect.right() - kArrowSpace));
    }
    if (label.rect.width() > 0) {
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    }
    if (shown != CListCtrlEx::SortArrow::None) {
        QStyleOption arrowOpt;
        arrowOpt.initFrom(this);
        const int size = 8;
        arrowOpt.rect = QRect(rect.right() - kArrowSpace + (kArrowSpace - size) / 2,
                              rect.center().y() - size / 2, size, size);
        style()->drawPrimitive(
            shown == CListCtrlEx::SortArrow::Up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
            &arrowOpt, painter, this);
    }
}

}  // namespace meridan::controls
