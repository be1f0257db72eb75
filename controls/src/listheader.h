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

    // A title that is wider than `width` is broken at the space that makes its longer line shortest, so that
    // long titles take two lines instead of being cut; one without a space stays as it is.
    QString wrappedTitle(const QString& title, int width) const;
    // The least width that shows the section's title whole in at most two lines, margins included.
    int titleWidth(int logicalIndex) const;
    // With two-line titles on, titles wider than their section wrap, the header is two lines high, and
    // hovering a section shows its whole title in one line.
    void setTwoLineTitles(bool on);

  protected:
    bool viewportEvent(QEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

  private:
    QString title(int logicalIndex) const;
    int margins() const;

    bool twoLineTitles_ = false;
    int arrowSection_ = -1;
    CListCtrlEx::SortArrow arrow_ = CListCtrlEx::SortArrow::None;
};

}  // namespace meridan::controls
