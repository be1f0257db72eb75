#pragma once
// Storage of CListCtrlEx: rows with their texts and records, columns, column records.

#include "controls/listctrlex.h"

#include <QAbstractTableModel>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace meridan::controls {

struct ListRow {
    std::vector<QString> texts;
    std::unique_ptr<ItemData> data;
    Qt::CheckState check = Qt::Unchecked;
};

class ListModel : public QAbstractTableModel {
  public:
    ListModel() = default;

    int insertColumn(int column, const QString& title, Qt::Alignment alignment);
    void removeAllColumns();
    int insertListRow(int row);
    void removeListRow(int row);
    void removeAllListRows();

    ListRow* listRow(int row);
    const ListRow* listRow(int row) const;
    int indexOf(const ListRow* row) const;  // -1 when it is gone
    int rows() const { return static_cast<int>(rows_.size()); }
    int columns() const { return static_cast<int>(columns_.size()); }
    QString columnTitle(int column) const;

    QString text(int row, int column) const;
    // True when the text changed.
    bool setText(int row, int column, const QString& text);
    void rowChanged(int row);
    // Only the colours of cells first..last of the row changed.
    void colorsChanged(int row, int first, int last);
    void allChanged();

    ColumnInfo& columnInfoFor(int column);
    const ColumnInfo* columnInfo(int column) const;

    void setListColors(const ColorPair& colors);
    void setCheckBoxes(bool on);
    bool checkBoxes() const { return checkBoxes_; }
    // Colours of the cell layers above the list; the view adds its palette for what stays unset.
    ColorPair cellColors(int row, int column) const;

    // Between these, changed texts and colours are told to the views once, as one range, at the end (or
    // before rows or columns come or go). Nests.
    void beginBatch();
    void endBatch();
    // While the range of a batch is being told: the cells whose texts changed in it.
    struct Cell {
        int row, column;
    };
    const std::vector<Cell>* flushedTextCells() const { return flushing_ ? &batchedTexts_ : nullptr; }

    // Puts the rows into the order given: order[new position] = old position.
    void reorder(const std::vector<int>& order);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    void cellsChanged(int top, int bottom, int first, int last, const QList<int>& roles);
    void flushBatch();

    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    std::vector<Column> columns_;
    std::vector<std::unique_ptr<ListRow>> rows_;
    std::map<int, ColumnInfo> columnInfos_;
    ColorPair listColors_;
    bool checkBoxes_ = false;
    int batchDepth_ = 0;
    struct Range {
        int top, bottom, first, last;
    };
    std::optional<Range> batched_;
    std::vector<Cell> batchedTexts_;
    bool flushing_ = false;
};

}  // namespace meridan::controls
