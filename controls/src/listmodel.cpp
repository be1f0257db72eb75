/*
 * Implements a flat table model whose rows are owned ListRow objects, each holding per-column
 * texts, an optional ItemData record and a check state, while columns hold a title and an
 * alignment. Structural edits go through Qt's begin/end insert, remove and reset calls so attached
 * views stay in step. Content edits emit dataChanged, with the role list narrowed where only text,
 * colours or check state moved. Cell colours come from layering cell, row, column and list records
 * through resolveColors. reorder permutes the rows and carries persistent indexes along with them.
 */
#include "listmodel.h"

#include <QColor>

#include <algorithm>

namespace meridan::controls {

// Searches by the record's column field, not by position in cells; returns null when the column
// has no record of its own.
const CellInfo* ItemData::cell(int column) const {
    auto it =
        std::find_if(cells.begin(), cells.end(), [column](const CellInfo& c) { return c.column == column; });
    return it == cells.end() ? nullptr : &*it;
}

// Find-or-create, so a column never gets a second record here; a new record starts default apart
// from its column.
CellInfo& ItemData::cellFor(int column) {
    auto it =
        std::find_if(cells.begin(), cells.end(), [column](const CellInfo& c) { return c.column == column; });
    if (it != cells.end()) {
        return *it;
    }
    CellInfo& created = cells.emplace_back();
    created.column = column;
    return created;
}

// The position is clamped to 0..columns(), so inserting at 10 into three columns appends at 3; the
// position actually used is returned.
int ListModel::insertColumn(int column, const QString& title, Qt::Alignment alignment) {
    column = std::clamp(column, 0, columns());
    beginInsertColumns({}, column, column);
    columns_.insert(columns_.begin() + column, Column{title, alignment});
    for (auto& row : rows_) {
        // Rows store texts lazily and may be shorter than the column count; only rows that already
        // hold a text at or after the new column need shifting, because text() reads missing
        // entries as empty anyway.
        if (static_cast<int>(row->texts.size()) > column) {
            row->texts.insert(row->texts.begin() + column, QString());
        }
    }
    endInsertColumns();
    return column;
}

// Without this guard an empty model would announce the invalid range 0..-1.
void ListModel::removeAllColumns() {
    if (columns_.empty()) {
        return;
    }
    beginRemoveColumns({}, 0, columns() - 1);
    columns_.clear();
    for (auto& row : rows_) {
        row->texts.clear();
    }
    endRemoveColumns();
}

// Clamped like insertColumn; the new row has no texts, no ItemData and starts unchecked.
int ListModel::insertListRow(int row) {
    row = std::clamp(row, 0, rows());
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, std::make_unique<ListRow>());
    endInsertRows();
    return row;
}

// Out-of-range rows are ignored silently.
void ListModel::removeListRow(int row) {
    if (row < 0 || row >= rows()) {
        return;
    }
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

// A reset instead of a remove range also copes with an empty model, and views drop every index at
// once.
void ListModel::removeAllListRows() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

ListRow* ListModel::listRow(int row) {
    return row >= 0 && row < rows() ? rows_[static_cast<std::size_t>(row)].get() : nullptr;
}

const ListRow* ListModel::listRow(int row) const {
    return row >= 0 && row < rows() ? rows_[static_cast<std::size_t>(row)].get() : nullptr;
}

// Matches by pointer identity; a row that was removed no longer appears, so the result is -1 just
// as for null.
int ListModel::indexOf(const ListRow* row) const {
    if (row == nullptr) {
        return -1;
    }
    auto it = std::find_if(rows_.begin(), rows_.end(), [row](const auto& r) { return r.get() == row; });
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

QString ListModel::columnTitle(int column) const {
    return column >= 0 && column < columns() ? columns_[static_cast<std::size_t>(column)].title : QString();
}

// A column past the row's stored texts reads as an empty string.
QString ListModel::text(int row, int column) const {
    const ListRow* r = listRow(row);
    if (r == nullptr || column < 0 || column >= static_cast<int>(r->texts.size())) {
        return {};
    }
    return r->texts[static_cast<std::size_t>(column)];
}

// Only existing columns can be written; texts grows up to the column on demand, so writing column
// 4 of a row with two texts leaves columns 2 and 3 empty.
void ListModel::setText(int row, int column, const QString& text) {
    ListRow* r = listRow(row);
    if (r == nullptr || column < 0 || column >= columns()) {
        return;
    }
    if (static_cast<int>(r->texts.size()) <= column) {
        r->texts.resize(static_cast<std::size_t>(column) + 1);
    }
    QString& cell = r->texts[static_cast<std::size_t>(column)];
    if (cell == text) {
        return;  // nothing to redraw or to fit
    }
    cell = text;
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at, {Qt::DisplayRole});
}

// No role list means views treat every role of the row as changed.
void ListModel::rowChanged(int row) {
    if (row >= 0 && row < rows() && columns() > 0) {
        emit dataChanged(index(row, 0), index(row, columns() - 1));
    }
}

// Needs 0 <= first <= last < columns(); any other range emits nothing.
void ListModel::colorsChanged(int row, int first, int last) {
    if (row >= 0 && row < rows() && first >= 0 && first <= last && last < columns()) {
        emit dataChanged(index(row, first), index(row, last), {Qt::BackgroundRole, Qt::ForegroundRole});
    }
}

void ListModel::allChanged() {
    if (rows() > 0 && columns() > 0) {
        emit dataChanged(index(0, 0), index(rows() - 1, columns() - 1));
    }
}

// try_emplace default-constructs the record only when it is missing, so the column field is set
// once and an existing record is returned untouched.
ColumnInfo& ListModel::columnInfoFor(int column) {
    auto [it, created] = columnInfos_.try_emplace(column);
    if (created) {
        it->second.column = column;
    }
    return it->second;
}

// Unlike columnInfoFor, this lookup never creates a record.
const ColumnInfo* ListModel::columnInfo(int column) const {
    auto it = columnInfos_.find(column);
    return it == columnInfos_.end() ? nullptr : &it->second;
}

// Always notifies, even when the colours are the same.
void ListModel::setListColors(const ColorPair& colors) {
    listColors_ = colors;
    allChanged();
}

void ListModel::setCheckBoxes(bool on) {
    if (checkBoxes_ != on) {
        checkBoxes_ = on;
        allChanged();
    }
}

// A row without ItemData contributes neither row nor cell colours; missing layers are passed as
// empty ColorPairs.
ColorPair ListModel::cellColors(int row, int column) const {
    ColorPair cell;
    ColorPair rowColors;
    if (const ListRow* r = listRow(row); r != nullptr && r->data) {
        rowColors = r->data->colors;
        if (const CellInfo* c = r->data->cell(column)) {
            cell = c->colors;
        }
    }
    const ColumnInfo* col = columnInfo(column);
    return resolveColors(cell, rowColors, col != nullptr ? col->colors : ColorPair{}, listColors_);
}

// order must name each old position exactly once. The inverse newRowOf maps old to new: order
// {2,0,1} gives newRowOf[2]=0, newRowOf[0]=1, newRowOf[1]=2. A size mismatch changes nothing.
void ListModel::reorder(const std::vector<int>& order) {
    if (order.size() != rows_.size()) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRowOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    }
    // Persistent indexes are read while rows_ still has the old order, and each is rewritten to
    // the new row of its old row, keeping its column.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from) {
        to.append(index(newRowOf[static_cast<std::size_t>(idx.row())], idx.column()));
    }
    std::vector<std::unique_ptr<ListRow>> sorted;
    sorted.reserve(rows_.size());
    // Only the owning pointers move, so ListRow addresses stay the same and pointers held for
    // indexOf keep working.
    for (int old : order) {
        sorted.push_back(std::move(rows_[static_cast<std::size_t>(old)]));
    }
    rows_ = std::move(sorted);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A flat table: a valid parent has no children.
int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows();
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows() || index.column() >= columns()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return text(index.row(), index.column());
        case Qt::TextAlignmentRole:
            // Vertical centring is added to each column's horizontal alignment.
            return (columns_[static_cast<std::size_t>(index.column())].alignment | Qt::AlignVCenter).toInt();
        case Qt::BackgroundRole:
            // An unset colour returns an empty QVariant, so the view uses its own palette for it.
            if (auto c = cellColors(index.row(), index.column()).background) {
                return QColor::fromRgba(*c);
            }
            return {};
        case Qt::ForegroundRole:
            if (auto c = cellColors(index.row(), index.column()).text) {
                return QColor::fromRgba(*c);
            }
            return {};
        case Qt::CheckStateRole:
            // Only column 0 carries a check state, and only while check boxes are on.
            if (checkBoxes_ && index.column() == 0) {
                return listRow(index.row())->check;
            }
            return {};
        default:
            return {};
    }
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only check-state edits of column 0 with check boxes on are accepted; everything else reports
    // false.
    if (role != Qt::CheckStateRole || !checkBoxes_ || index.column() != 0 || !index.isValid()) {
        return false;
    }
    ListRow* r = listRow(index.row());
    if (r == nullptr) {
        return false;
    }
    r->check = static_cast<Qt::CheckState>(value.toInt());
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Column 0 becomes checkable only while check boxes are on, which matches data and setData.
    if (checkBoxes_ && index.column() == 0) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and out-of-range sections have no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return columns_[static_cast<std::size_t>(section)].title;
    }
    if (role == Qt::TextAlignmentRole) {
        return (columns_[static_cast<std::size_t>(section)].alignment | Qt::AlignVCenter).toInt();
    }
    return {};
}

}  // namespace meridan::controls
