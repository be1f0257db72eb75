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
    void setText(int row, int column, const QString& text);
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

    // Puts the rows into the order given: order[new position] = old position.
    void reorder(const std::vector<int>& order);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    struct Column {
        QString title;
        Qt::Alignment alignment;
    };
    std::vector<Column> columns_;
    std::vector<std::unique_ptr<ListRow>> rows_;
    std::map<int, ColumnInfo> columnInfos_;
    ColorPair listColors_;
    bool checkBoxes_ = false;
};

}  // namespace meridan::controls
