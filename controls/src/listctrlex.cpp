/*
 * An editable table view over its own ListModel. Rows carry optional data holding colours,
 * editors, read-only marks and a user value, and columns carry sort settings. An edit runs through
 * beginEdit, which lays an editor widget over the cell and registers it with the message hook, and
 * endEdit, which writes the text back and may re-sort. Rows are tracked by pointer identity, so
 * the model's signals can cancel or move the edit and the Tab position as rows come and go.
 * Sorting orders the row numbers by cell keys or user values and applies the order in one reorder.
 */
#include "controls/listctrlex.h"

#include "controls/msghook.h"
#include "editortext.h"
#include "listheader.h"
#include "listmodel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace meridan::controls {

namespace {

// An invalid QColor means "not set", so it maps to an empty optional, which resolveColors passes
// over.
std::optional<Rgb> toRgb(const QColor& color) {
    return color.isValid() ? std::optional<Rgb>(color.rgba()) : std::nullopt;
}

ColorPair toPair(const QColor& background, const QColor& text) {
    return {toRgb(background), toRgb(text)};
}

// Selected rows keep their cell colours: the selection is a light tint of the highlight colour over them and
// a frame along the row, instead of the style's solid fill that would hide what the colours say.
class SelectionFrameDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The item is first painted as if unselected so that its own colours show. A translucent
    // highlight (alpha 60 of 255) then covers the cell, and opaque 2-pixel bands are drawn along
    // its top and bottom.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        const bool selected = plain.state.testFlag(QStyle::State_Selected);
        plain.state.setFlag(QStyle::State_Selected, false);
        QStyledItemDelegate::paint(painter, plain, index);
        if (!selected)
            return;
        QColor tint = option.palette.color(QPalette::Highlight);
        painter->save();
        tint.setAlpha(60);
        painter->fillRect(option.rect, tint);
        tint.setAlpha(255);
        const QRect r = option.rect;
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 2), tint);
        painter->fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), tint);
        // With whole-row selection only the first and last columns get side bands, so one frame
        // runs around the row. With cell selection, or outside a table view, every cell is framed
        // on all four sides.
        const auto* view = qobject_cast<const QTableView*>(option.widget);
        const bool rowSelection =
            view == nullptr || view->selectionBehavior() == QAbstractItemView::SelectRows;
        const int columns = index.model()->columnCount(index.parent());
        if (!rowSelection || index.column() == 0)
            painter->fillRect(QRect(r.left(), r.top(), 2, r.height()), tint);
        if (!rowSelection || index.column() == columns - 1)
            painter->fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), tint);
        painter->restore();
    }
};

}  // namespace

struct CListCtrlEx::Private {
    // The model is owned here, not by the view; the destructor detaches it from the view before it
    // is destroyed.
    std::unique_ptr<ListModel> model = std::make_unique<ListModel>();
    ListHeader* header = nullptr;  // owned by the view
    EditorInfo defaultEditor;

    // The running edit. Rows are held by identity: sorting and inserting move them.
    const ListRow* editRow = nullptr;
    // -1 while no edit runs.
    int editColumn = -1;
    QPointer<QWidget> editor;
    QPointer<QWidget> editorHome;  // the editor's parent before the edit
    EditorInfo active;             // callbacks of the running edit
    bool ending = false;           // guards endEdit against the events it causes itself

    // Tab moves on from here; no row = before the first cell.
    const ListRow* tabRow = nullptr;
    int tabColumn = -1;

    int sortColumn = -1;
    // The value comparer used for columns without their own. When none is set, the first column
    // comparer that a sort meets becomes it.
    RowCompareFn listCompare;

    bool allowDelete = false;
    bool appendOnTab = false;
    AppendRowFn appendRow;
    bool fitColumns = false;
    // Advances of the Latin-1 characters in the list's font (negative for those that are not printable),
    // filled on first use and forgotten when the font or style changes.
    std::array<qreal, 256> advances{};
    bool advancesKnown = false;
    // Laid-out widths of texts that were measured; figures of a list come back again and again.
    mutable QHash<QString, int> textWidths;
};

// The message hook is acquired first, so CMsgHook::instance() is set for every edit this list
// starts; the destructor releases it last.
CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableView(parent), d_(std::make_unique<Private>()) {
    CMsgHook::acquire();
    auto header = std::make_unique<ListHeader>(this);
    d_->header = header.get();
    // The header is made under a unique_ptr and released to the view, which owns it from here on.
    setHorizontalHeader(header.release());
    setModel(d_->model.get());
    setItemDelegate(new SelectionFrameDelegate(this));

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Qt's own edit triggers are off: edits start only through beginEdit, from a double click or
    // from the Tab walk.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFullRowSelect(true);
    setGridLines(false);
    setWordWrap(false);
    // Tab key navigation is off so that Tab reaches event(), where handleTab walks to the next
    // editable cell.
    setTabKeyNavigation(false);
    // Rows are 6 pixels taller than the font's line height.
    setItemHeight(fontMetrics().height() + 6);

    connect(d_->header, &QHeaderView::sectionClicked, this, [this](int column) { sort(column, true); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { beginEdit(index.row(), index.column()); });

    ListModel* model = d_->model.get();
    // Rows are held by pointer, so their positions are looked up before they go. An edit in a
    // removed row is cancelled without writing back, and a Tab start inside the range falls back
    // to before the first cell.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                auto gone = [&](const ListRow* row) {
                    const int at = d_->model->indexOf(row);
                    return at >= first && at <= last;
                };
                if (gone(d_->editRow)) {
                    cancelEdit();
                }
                if (gone(d_->tabRow)) {
                    d_->tabRow = nullptr;
                    d_->tabColumn = -1;
                }
            });
    // A reset drops every row, so both the edit and the Tab start are cleared.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        cancelEdit();
        d_->tabRow = nullptr;
        d_->tabColumn = -1;
    });
    // Removing any column cancels the edit, because its column index may no longer be valid.
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this] { cancelEdit(); });
    // Inserted or removed rows, inserted columns and layout changes such as a sort's reorder move
    // the edited cell, so the editor is laid over it again.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                        &QAbstractItemModel::columnsInserted}) {
        connect(model, signal, this, [this] { relocateEditor(); });
    }
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { relocateEditor(); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // A batch's range holds many cells that did not change; only those that did can widen.
                if (const auto* texts = d_->model->flushedTextCells()) {
                    // Each flushed text cell is measured on its own, and the signal's roles and
                    // range are not used.
                    for (const ListModel::Cell& cell : *texts)
                        growColumns(cell.row, cell.row, cell.column, cell.column);
                    return;
                }
                // Colours and check marks leave the texts as they were.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    growColumns(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
            });
    // Resizing a column or scrolling also moves the cell under the editor.
    connect(d_->header, &QHeaderView::sectionResized, this, [this] { relocateEditor(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { relocateEditor(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relocateEditor(); });
}

CListCtrlEx::~CListCtrlEx() {
    // The edit is dropped without moving the focus, and the model is detached before the Private
    // member destroys it. The hook is released only after cancelEdit has unregistered the editor.
    cancelEdit(false);
    setModel(nullptr);
    CMsgHook::release();
}

// ---- columns and rows ------------------------------------------------------------------------

int CListCtrlEx::insertColumn(int column, const QString& title, Qt::Alignment alignment, int width) {
    // Only the horizontal part of the alignment is kept. The width is applied at the position the
    // model returns.
    const int at = d_->model->insertColumn(column, title, alignment & Qt::AlignHorizontal_Mask);
    setColumnWidth(at, width);
    return at;
}

int CListCtrlEx::columnCount() const {
    return d_->model->columns();
}

QString CListCtrlEx::columnTitle(int column) const {
    return d_->model->columnTitle(column);
}

int CListCtrlEx::insertRow(int row, const QString& text) {
    const int at = d_->model->insertListRow(row);
    // An empty text leaves column 0 as the new row holds it.
    if (!text.isEmpty()) {
        d_->model->setText(at, 0, text);
    }
    return at;
}

int CListCtrlEx::rowCount() const {
    return d_->model->rows();
}

void CListCtrlEx::beginUpdate() {
    d_->model->beginBatch();
}

void CListCtrlEx::endUpdate() {
    d_->model->endBatch();
}

void CListCtrlEx::setText(int row, int column, const QString& text) {
    d_->model->setText(row, column, text);
}

QString CListCtrlEx::text(int row, int column) const {
    return d_->model->text(row, column);
}

// Row data is created on first use, so rows that never get colours, editors, read-only marks or a
// value hold only a null pointer. The row must exist (asserted), and the public setters check this
// before calling.
ItemData& CListCtrlEx::itemDataFor(int row) {
    ListRow* r = d_->model->listRow(row);
    Q_ASSERT(r != nullptr);
    if (!r->data) {
        r->data = std::make_unique<ItemData>();
    }
    return *r->data;
}

void CListCtrlEx::setRowValue(int row, const QVariant& value) {
    if (d_->model->listRow(row) != nullptr) {
        itemDataFor(row).userValue = value;
    }
}

QVariant CListCtrlEx::rowValue(int row) const {
    const ListRow* r = d_->model->listRow(row);
    return r != nullptr && r->data ? r->data->userValue : QVariant();
}

// Rows without a valid value never match, even when an invalid QVariant is searched for. The first
// matching row is returned.
int CListCtrlEx::findRowByValue(const QVariant& value) const {
    for (int row = 0; row < rowCount(); ++row) {
        const ListRow* r = d_->model->listRow(row);
        if (r->data && r->data->userValue.isValid() && r->data->userValue == value) {
            return row;
        }
    }
    return -1;
}

QList<int> CListCtrlEx::selectedRows() const {
    QList<int> rows;
    // With full-row selection every cell of a row is selected, so row numbers repeat; sorting and
    // unique leave each row once, in ascending order.
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CListCtrlEx::deleteRow(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    // The signal comes before the removal, while the row number and value still describe the row.
    emit rowAboutToBeDeleted(row, rowValue(row));
    d_->model->removeListRow(row);
}

void CListCtrlEx::deleteSelectedRows() {
    const QList<int> rows = selectedRows();
    // Deleting from the highest row down keeps the lower row numbers in the list valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        deleteRow(*it);
    }
}

void CListCtrlEx::deleteAllRows() {
    // Every row is announced in order, and then all rows are removed in one step.
    for (int row = 0; row < rowCount(); ++row) {
        emit rowAboutToBeDeleted(row, rowValue(row));
    }
    d_->model->removeAllListRows();
}

void CListCtrlEx::deleteAll() {
    deleteAllRows();
    d_->model->removeAllColumns();
    // The columns go too, so the sort arrow and the sorted column are forgotten.
    d_->header->setArrow(-1, SortArrow::None);
    d_->sortColumn = -1;
}

// ---- look ------------------------------------------------------------------------------------

void CListCtrlEx::setFullRowSelect(bool on) {
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void CListCtrlEx::setGridLines(bool on) {
    setShowGrid(on);
}

void CListCtrlEx::setCheckBoxes(bool on) {
    d_->model->setCheckBoxes(on);
}

bool CListCtrlEx::checkBoxes() const {
    return d_->model->checkBoxes();
}

bool CListCtrlEx::isChecked(int row) const {
    const ListRow* r = d_->model->listRow(row);
    return r != nullptr && r->check == Qt::Checked;
}

void CListCtrlEx::setChecked(int row, bool checked) {
    if (d_->model->listRow(row) != nullptr) {
        d_->model->setData(d_->model->index(row, 0), checked ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole);
    }
}

void CListCtrlEx::setItemHeight(int pixels) {
    // The minimum section size is lowered when needed so that a small height is honoured; it is
    // never raised.
    verticalHeader()->setMinimumSectionSize(std::min(pixels, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(pixels);
}

// Widths are cached by text. When 8192 texts are remembered, the whole cache is cleared rather
// than evicted entry by entry.
int CListCtrlEx::cellTextWidth(const QString& text) const {
    constexpr qsizetype kRememberedTexts = 8192;
    auto known = d_->textWidths.constFind(text);
    if (known == d_->textWidths.cend()) {
        if (d_->textWidths.size() >= kRememberedTexts)
            d_->textWidths.clear();
        known = d_->textWidths.insert(text, fontMetrics().horizontalAdvance(text));
    }
    return *known + cellTextMargins();
}

int CListCtrlEx::cellTextMargins() const {
    // The delegate's text margins on both sides and the grid line.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // E.g. a focus frame margin of 2 gives margin 3, and 2 × 3 + 3 = 9 pixels.
    return 2 * margin + 3;
}

std::optional<int> CListCtrlEx::textWidthBound(const QString& text) const {
    // Laying a text out costs far more than adding up its characters' advances, and most texts that change
    // are plainly narrower than their column. Letter or word spacing would add to every character.
    if (font().letterSpacing() != 0 || font().wordSpacing() != 0)
        return std::nullopt;
    // The table covers code points 0..255. Control characters (below 0x20 and 0x7F..0x9F) get -1,
    // so a text containing them falls back to the full layout.
    if (!d_->advancesKnown) {
        const QFontMetricsF metrics(font());
        for (std::size_t c = 0; c < d_->advances.size(); ++c) {
            const bool printable = (c >= 0x20 && c < 0x7F) || c >= 0xA0;
            d_->advances[c] = printable ? metrics.horizontalAdvance(QChar(static_cast<char16_t>(c))) : -1;
        }
        d_->advancesKnown = true;
    }
    qreal sum = 0;
    for (const QChar ch : text) {
        // Other scripts are shaped in ways the single advances do not tell.
        if (ch.unicode() >= d_->advances.size() || d_->advances[ch.unicode()] < 0)
            return std::nullopt;
        sum += d_->advances[ch.unicode()];
    }
    // The laid-out width is these advances plus kerning, rounded: room for rounding and for the small
    // positive kerning of a few pairs.
    constexpr qreal kKerningPerPair = 0.25;
    // E.g. 10 characters whose advances sum to 60.3 give ceil(60.3 + 1 + 2.5) = 64 pixels, an
    // upper bound that growColumns compares with the column width.
    return static_cast<int>(std::ceil(sum + 1 + kKerningPerPair * static_cast<qreal>(text.size())));
}

int CListCtrlEx::titleWidth(int column) const {
    // Only the sorted column shows an arrow; it makes room for it when sorted.
    return d_->header->titleWidth(column) + (column == d_->sortColumn ? ListHeader::kArrowSpace : 0);
}

// From here on columns only grow. Each starts at its title width, capped at kMaxFittedWidth, with
// titles allowed two lines, then widens to its widest cell. Later text changes widen it through
// the dataChanged connection.
void CListCtrlEx::fitColumnsToContents() {
    d_->fitColumns = true;
    d_->header->setTwoLineTitles(true);
    for (int column = 0; column < columnCount(); ++column)
        setColumnWidth(column, std::min(titleWidth(column), kMaxFittedWidth));
    // With no rows, bottom is -1 and no row is measured.
    growColumns(0, rowCount() - 1, 0, columnCount() - 1);
}

bool CListCtrlEx::columnsFitted() const {
    return d_->fitColumns;
}

// Only rows and columns that exist are measured, and negative starts are raised to 0. A column
// stops measuring once it reaches kMaxFittedWidth and is never narrowed.
void CListCtrlEx::growColumns(int top, int bottom, int first, int last) {
    if (!d_->fitColumns)
        return;
    const int margins = cellTextMargins();
    for (int column = std::max(first, 0); column <= last && column < columnCount(); ++column) {
        int needed = columnWidth(column);
        for (int row = std::max(top, 0); row <= bottom && row < rowCount(); ++row) {
            if (needed >= kMaxFittedWidth)
                break;
            const QString cell = text(row, column);
            const std::optional<int> bound = textWidthBound(cell);
            // When the cheap upper bound already fits, the cell cannot widen the column and the
            // exact layout is skipped. Without a bound (spacing, other scripts) the cell is laid
            // out.
            if (bound && *bound + margins <= needed)
                continue;
            needed = std::max(needed, std::min(cellTextWidth(cell), kMaxFittedWidth));
        }
        if (needed > columnWidth(column))
            setColumnWidth(column, needed);
    }
}

void CListCtrlEx::setListColors(const QColor& background, const QColor& text) {
    d_->model->setListColors(toPair(background, text));
}

void CListCtrlEx::setColumnColors(int column, const QColor& background, const QColor& text) {
    d_->model->columnInfoFor(column).colors = toPair(background, text);
    // Column colours apply to every row, so the whole model is reported changed.
    d_->model->allChanged();
}

void CListCtrlEx::setRowColors(int row, const QColor& background, const QColor& text) {
    if (d_->model->listRow(row) == nullptr) {
        return;
    }
    ColorPair& colors = itemDataFor(row).colors;
    // Setting the same colours again sends no change signal.
    if (colors == toPair(background, text))
        return;
    colors = toPair(background, text);
    d_->model->colorsChanged(row, 0, columnCount() - 1);
}

void CListCtrlEx::setCellColors(int row, int column, const QColor& background, const QColor& text) {
    if (d_->model->listRow(row) == nullptr || column < 0) {
        return;
    }
    ColorPair& colors = itemDataFor(row).cellFor(column).colors;
    if (colors == toPair(background, text))
        return;
    colors = toPair(background, text);
    d_->model->colorsChanged(row, column, column);
}

QColor CListCtrlEx::backgroundAt(int row, int column) const {
    // cellColors has already chosen among the cell, row, column and list colours. Where none is
    // set, the palette's base and text colours are shown.
    const auto set = d_->model->cellColors(row, column).background;
    return set ? QColor::fromRgba(*set) : palette().color(QPalette::Base);
}

QColor CListCtrlEx::textColorAt(int row, int column) const {
    const auto set = d_->model->cellColors(row, column).text;
    return set ? QColor::fromRgba(*set) : palette().color(QPalette::Text);
}

// ---- editors ---------------------------------------------------------------------------------

void CListCtrlEx::setEditor(EditorInfo& info, QWidget* editor, InitEditFn init, EndEditFn end) {
    info.editor = editor;
    info.init = std::move(init);
    info.end = std::move(end);
    // A newly set editor is hidden until an edit shows it; the editor of the running edit stays
    // visible.
    if (editor != nullptr && editor != d_->editor) {
        editor->hide();
    }
}

void CListCtrlEx::setDefaultEditor(QWidget* editor, InitEditFn init, EndEditFn end) {
    setEditor(d_->defaultEditor, editor, std::move(init), std::move(end));
}

void CListCtrlEx::setColumnEditor(int column, QWidget* editor, InitEditFn init, EndEditFn end) {
    setEditor(d_->model->columnInfoFor(column).editorInfo, editor, std::move(init), std::move(end));
}

void CListCtrlEx::setRowEditor(int row, QWidget* editor, InitEditFn init, EndEditFn end) {
    if (d_->model->listRow(row) != nullptr) {
        setEditor(itemDataFor(row).editorInfo, editor, std::move(init), std::move(end));
    }
}

void CListCtrlEx::setCellEditor(int row, int column, QWidget* editor, InitEditFn init, EndEditFn end) {
    if (d_->model->listRow(row) != nullptr && column >= 0) {
        setEditor(itemDataFor(row).cellFor(column).editorInfo, editor, std::move(init), std::move(end));
    }
}

void CListCtrlEx::setColumnReadOnly(int column, bool readOnly) {
    d_->model->columnInfoFor(column).editorInfo.readOnly = readOnly;
}

void CListCtrlEx::setRowReadOnly(int row, bool readOnly) {
    if (d_->model->listRow(row) != nullptr) {
        itemDataFor(row).editorInfo.readOnly = readOnly;
    }
}

void CListCtrlEx::setCellReadOnly(int row, int column, bool readOnly) {
    if (d_->model->listRow(row) != nullptr && column >= 0) {
        itemDataFor(row).cellFor(column).editorInfo.readOnly = readOnly;
    }
}

// Any running edit ends first, accepting its text. The cell is refused when it is out of range, or
// when any one of its column, row or cell is read-only. The editor is the first one set among
// cell, row, column and the list default. An init callback may refuse the edit or fill the editor
// itself; otherwise the cell text is put into it.
bool CListCtrlEx::beginEdit(int row, int column) {
    endEdit(true);
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return false;
    }
    const ListRow* r = d_->model->listRow(row);
    const ItemData* item = r->data.get();
    const CellInfo* cell = item != nullptr ? item->cell(column) : nullptr;
    const ColumnInfo* col = d_->model->columnInfo(column);
    if ((col != nullptr && col->editorInfo.readOnly) || (item != nullptr && item->editorInfo.readOnly) ||
        (cell != nullptr && cell->editorInfo.readOnly)) {
        return false;
    }

    const QModelIndex index = d_->model->index(row, column);
    scrollTo(index);
    QRect rect = visualRect(index);
    // The editor is at most 4 pixels narrower than the viewport, so it is kept inside the
    // viewport's width.
    rect.setWidth(std::min(rect.width(), viewport()->width() - 4));

    const EditorInfo* chosen = nullptr;
    const EditorInfo* defaultInfo = &d_->defaultEditor;
    for (const EditorInfo* info :
         {cell != nullptr ? &cell->editorInfo : nullptr, item != nullptr ? &item->editorInfo : nullptr,
          col != nullptr ? &col->editorInfo : nullptr, defaultInfo}) {
        if (info != nullptr && !info->editor.isNull()) {
            chosen = info;
            break;
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    // A copy: the edit keeps these callbacks even if the editor settings change while it runs.
    EditorInfo active = *chosen;
    const QVariant userValue = item != nullptr ? item->userValue : QVariant();

    // The Tab start moves to this cell even when init refuses the edit below, so the walk
    // continues past it.
    d_->editRow = r;
    d_->editColumn = column;
    d_->tabRow = r;
    d_->tabColumn = column;
    QString text = d_->model->text(row, column);
    if (active.init) {
        EditEvent event{*this, active.editor, row, column, text, userValue, false};
        // The edit is abandoned when init returns false, when the editor has been destroyed, or
        // when the row has been removed.
        if (!active.init(event) || active.editor.isNull() || d_->model->indexOf(r) < 0) {
            d_->editRow = nullptr;
            d_->editColumn = -1;
            return false;
        }
    }
    clearSelection();
    if (!active.init) {
        setEditorText(active.editor, text);
    }

    QWidget* editor = active.editor;
    d_->editorHome = editor->parentWidget();
    // The editor is moved into the viewport so that it scrolls and clips with the cells. Its old
    // parent is restored when the edit ends.
    if (editor->parentWidget() != viewport()) {
        editor->setParent(viewport());
    }
    if (editor->focusPolicy() == Qt::NoFocus) {
        // Otherwise a click on a bare part of a composite editor gives the focus to the list
        // behind it, which ends the edit.
        editor->setFocusPolicy(Qt::ClickFocus);
    }
    d_->editor = editor;
    d_->active = std::move(active);
    editor->setGeometry(rect);
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    // Registering with the hook lets a click elsewhere, a loss of focus, Enter and Escape end the
    // edit.
    if (CMsgHook* hook = CMsgHook::instance()) {
        hook->registerEditor(editor, this);
    }
    return true;
}

// The end callback's result decides whether the text is kept, written, or written and re-sorted;
// without a callback, an accepted edit writes the editor's text. ending blocks the re-entry that
// the focus change and hide below would otherwise cause.
void CListCtrlEx::endEdit(bool accept) {
    if (d_->ending) {
        return;
    }
    CMsgHook* hook = CMsgHook::instance();
    QPointer<QWidget> editor = d_->editor;
    // When the editor was destroyed the edit is cleared silently. When the editor is not
    // registered, or there is no hook, nothing is done.
    if (editor.isNull() || hook == nullptr || !hook->isRegistered(editor)) {
        if (editor.isNull()) {
            d_->editor = nullptr;
            d_->editRow = nullptr;
            d_->editColumn = -1;
        }
        return;
    }
    d_->ending = true;
    hook->unregisterEditor(editor);
    // Keep the keyboard in the list rather than letting it jump to the next control.
    if (editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    editor->hide();
    if (editor->parentWidget() != d_->editorHome) {
        editor->setParent(d_->editorHome);
    }

    const EditorInfo active = std::move(d_->active);
    const ListRow* editRow = d_->editRow;
    const int column = d_->editColumn;
    // Cleared before the callback, which may well start the next edit.
    d_->active = {};
    d_->editor = nullptr;
    d_->editRow = nullptr;
    d_->editColumn = -1;

    // row is -1 when the edited row has gone; then no callback runs and nothing is written.
    int row = d_->model->indexOf(editRow);
    int result = kEndKeep;
    QString text = d_->model->text(row, column);
    if (row >= 0) {
        if (active.end) {
            const QVariant userValue = rowValue(row);
            EditEvent event{*this, editor, row, column, text, userValue, accept};
            result = active.end(event);
        } else if (accept) {
            text = editorText(editor);
            result = kEndWrite;
        }
    }
    // The callback may have moved or removed rows.
    row = d_->model->indexOf(editRow);
    if (row >= 0 && result != kEndKeep) {
        d_->model->setText(row, column, text);
    }
    d_->model->rowChanged(row);
    d_->ending = false;
    // The re-sort runs after ending is cleared, and toggle = false keeps the column's direction.
    if (row >= 0 && result == kEndWriteAndSort) {
        sort(column, false);
    }
}

// Drops the edit without calling the end callback and without writing any text. keepFocus moves
// the focus to the list only when the focus was in the editor.
void CListCtrlEx::cancelEdit(bool keepFocus) {
    QPointer<QWidget> editor = d_->editor;
    if (CMsgHook* hook = CMsgHook::instance(); hook != nullptr && !editor.isNull()) {
        hook->unregisterEditor(editor);
    }
    if (!editor.isNull()) {
        if (keepFocus && (editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus())) {
            setFocus(Qt::OtherFocusReason);
        }
        editor->hide();
        if (editor->parentWidget() != d_->editorHome) {
            editor->setParent(d_->editorHome);
        }
    }
    d_->editor = nullptr;
    d_->active = {};
    d_->editRow = nullptr;
    d_->editColumn = -1;
}

void CListCtrlEx::postEndEdit(bool accept) {
    // The edit then ends after the current event has been handled, when event() receives
    // kListEndEditEvent.
    QCoreApplication::postEvent(this, std::make_unique<EndEditEvent>(accept).release());
}

bool CListCtrlEx::isEditing() const {
    // Both the editor widget and the edited row must still be there.
    return !d_->editor.isNull() && d_->editRow != nullptr;
}

int CListCtrlEx::editRow() const {
    return isEditing() ? d_->model->indexOf(d_->editRow) : -1;
}

int CListCtrlEx::editColumn() const {
    return isEditing() ? d_->editColumn : -1;
}

QWidget* CListCtrlEx::activeEditor() const {
    return d_->editor;
}

// Skipped while endEdit runs and when the edited row has gone.
void CListCtrlEx::relocateEditor() {
    if (!isEditing() || d_->ending) {
        return;
    }
    const int row = d_->model->indexOf(d_->editRow);
    if (row < 0) {
        return;
    }
    QRect rect = visualRect(d_->model->index(row, d_->editColumn));
    rect.setWidth(std::min(rect.width(), viewport()->width() - 4));
    d_->editor->setGeometry(rect);
}

// ---- sorting ---------------------------------------------------------------------------------

void CListCtrlEx::setColumnSort(int column, int sortType, int sortFlags, RowCompareFn compare) {
    ColumnInfo& info = d_->model->columnInfoFor(column);
    info.sortType = sortType;
    info.sortFlags = sortFlags;
    info.compare = std::move(compare);
}

void CListCtrlEx::setListCompare(RowCompareFn compare) {
    d_->listCompare = std::move(compare);
}

void CListCtrlEx::sort(int column, bool toggle) {
    // A column without stored info is not sortable.
    if (column < 0 || column >= columnCount() || d_->model->columnInfo(column) == nullptr) {
        return;
    }
    ColumnInfo* info = &d_->model->columnInfoFor(column);
    // No decision means the column has no sort flags, and the rows stay as they are.
    const auto decision = decideSort(info->sortFlags, toggle);
    if (!decision) {
        return;
    }
    info->sortFlags = decision->flags;
    // When no list comparer is set, the first column comparer used becomes it, so later sorts of
    // columns without their own comparer use it too.
    if (!d_->listCompare && info->compare) {
        d_->listCompare = info->compare;
    }
    // A value comparer, when there is one, sorts by the rows' user values instead of the cell
    // texts.
    const RowCompareFn& byValue = info->compare ? info->compare : d_->listCompare;

    // The old column's arrow is cleared before sortColumn changes, so titleWidth below counts the
    // arrow space for the new column.
    d_->header->setArrow(d_->sortColumn, SortArrow::None);
    d_->sortColumn = column;
    // The sorted column makes room for its arrow beside its title.
    if (d_->fitColumns && columnWidth(column) < titleWidth(column))
        setColumnWidth(column, titleWidth(column));
    const int direction = decision->ascending ? 1 : -1;

    const int n = rowCount();
    // order lists the old row numbers in their new sequence, and reorder applies it in one step.
    // Rows keep their identity, so the edit and the Tab start follow them.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (byValue) {
        // Values and keys are gathered once per row before sorting, not inside each comparison.
        std::vector<QVariant> values(order.size());
        for (int row = 0; row < n; ++row) {
            values[static_cast<std::size_t>(row)] = rowValue(row);
        }
        // Multiplying by the direction reverses every comparison when descending. stable_sort
        // keeps equal rows in their current order, and so keeps all rows in place under kSortNone.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return byValue(values[static_cast<std::size_t>(a)], values[static_cast<std::size_t>(b)], column) *
                       direction <
                   0;
        });
    } else {
        const int type = info->sortType;
        const QLocale locale;
        std::vector<SortKey> keys(order.size());
        for (int row = 0; row < n; ++row) {
            keys[static_cast<std::size_t>(row)] = makeSortKey(text(row, column), type, locale);
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return compareSortKeys(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)],
                                   type) *
                       direction <
                   0;
        });
    }
    d_->model->reorder(order);
    d_->header->setArrow(column, decision->ascending ? SortArrow::Up : SortArrow::Down);
}

int CListCtrlEx::sortColumn() const {
    return d_->sortColumn;
}

CListCtrlEx::SortArrow CListCtrlEx::sortArrow(int column) const {
    return d_->header->arrow(column);
}

// ---- keys ------------------------------------------------------------------------------------

void CListCtrlEx::setAllowDelete(bool on) {
    d_->allowDelete = on;
}

void CListCtrlEx::setAppendOnTab(bool on, AppendRowFn appendRow) {
    d_->appendOnTab = on;
    // An empty callback leaves the one set before in place.
    if (appendRow) {
        d_->appendRow = std::move(appendRow);
    }
}

// The walk starts at the last edited cell, or before the first cell (row 0, column -1) when there
// is none or its row has gone. Appending is offered only when append on Tab is on and a callback
// is set. The result is false when no edit started, and event() then lets the key go on.
bool CListCtrlEx::handleTab(bool backward) {
    // End the running edit first, so that a re-sort it asks for happens before the walk.
    endEdit(true);
    CellPos cursor{0, -1};
    if (const int row = d_->model->indexOf(d_->tabRow); row >= 0) {
        cursor = {row, d_->tabColumn};
    }
    TabGrid grid;
    grid.rowCount = [this] { return rowCount(); };
    grid.columnCount = columnCount();
    grid.tryEdit = [this](CellPos cell) { return beginEdit(cell.row, cell.column); };
    if (d_->appendOnTab && d_->appendRow) {
        grid.appendRow = [this] { return d_->appendRow(*this); };
    }
    return walkTab(grid, cursor, backward).has_value();
}

bool CListCtrlEx::event(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        // The cached advances and widths depend on the font and style, so they are dropped.
        d_->advancesKnown = false;
        d_->textWidths.clear();
    }
    if (e->type() == kListEndEditEvent) {
        endEdit(static_cast<EndEditEvent*>(e)->acceptText());
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Ctrl+Tab is left to Qt. Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift
        // held.
        if (tab && !(key->modifiers() & Qt::ControlModifier)) {
            const bool backward = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // When the walk starts no edit, the key goes on to QTableView's own handling.
            if (handleTab(backward)) {
                return true;
            }
        }
    }
    return QTableView::event(e);
}

void CListCtrlEx::keyPressEvent(QKeyEvent* e) {
    // Delete removes the selected rows only when deleting is allowed; otherwise the key goes to
    // the table view.
    if (e->key() == Qt::Key_Delete && d_->allowDelete) {
        deleteSelectedRows();
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

// ---- records ---------------------------------------------------------------------------------

const ItemData* CListCtrlEx::itemData(int row) const {
    // nullptr both for a missing row and for a row that never got data.
    const ListRow* r = d_->model->listRow(row);
    return r != nullptr ? r->data.get() : nullptr;
}

const ColumnInfo* CListCtrlEx::columnInfo(int column) const {
    return d_->model->columnInfo(column);
}

}  // namespace meridan::controls
