#pragma once
// Header of CListCtrlEx: draws the sort arrow itself, pointing up for ascending and down for
// descending whatever the widget style's own convention is.

#include "controls/listctrlex.h"

#include <QHeaderView>

namespace meridan::controls {

class ListHeader : public QHeaderView {
  public:
    // Room kept right of a title for the arrow.
    static constexpr int kArrowSpace = 14;

    explicit ListHeader(QWidget* parent);

    void setArrow(int section, CListCtrlEx::SortArrow arrow);
    CListCtrlEx::SortArrow arrow(int section) const;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

  private:
    int arrowSection_ = -1;
    CListCtrlEx::SortArrow arrow_ = CListCtrlEx::SortArrow::None;
};

}  // namespace meridan::controls
