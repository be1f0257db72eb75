#pragma once
// The editable report list of the panel's tables.
//
// On top of a plain report view it adds in-place cell editors (any widget the owner supplies,
// placed over the cell), colours and read-only marks per cell, row and column, a user value per
// row, sorting by typed column comparisons with header arrows, Tab navigation from cell to cell
// and deletion of the selected rows with the Delete key. Editors are ended by CMsgHook when the
// user clicks or scrolls elsewhere, presses Enter or Escape, or moves the focus away.
//
// Editor widgets stay the owner's: while an edit runs the list makes the editor a child of its
// viewport, and when the edit ends it hands the widget back to the parent it had before. An
// editor that takes no focus is given click focus, so that a click on it keeps the edit.

#include "controls/ids.h"
#include "controls/listlogic.h"

#include <QEvent>
#include <QPointer>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace meridan::controls {

class CListCtrlEx;

// What an editor callback sees.
struct EditEvent {
    CListCtrlEx& list;
    QWidget* editor;
    int row;
    int column;
    QString& text;              // the cell text; an end callback that writes leaves the new text here
    const QVariant& userValue;  // the row's user value
    bool flag;                  // init: false; end: true when the edit is accepted (Enter, click away)
};

// Fills the editor when an edit starts. Returning false refuses the edit (the editor stays hidden).
using InitEditFn = std::function<bool(EditEvent&)>;
// Decides the cell text when an edit ends; the result is one of kEndKeep, kEndWrite, kEndWriteAndSort
// (any other nonzero value writes too).
using EndEditFn = std::function<int(EditEvent&)>;
inline constexpr int kEndKeep = 0;
inline constexpr int kEndWrite = 1;
inline constexpr int kEndWriteAndSort = -1;

// Compares two rows by their user values for a sort of `column`: < 0, 0, > 0.
using RowCompareFn = std::function<int(const QVariant& a, const QVariant& b, int column)>;
// Asked when Tab passes the last cell (or hits an empty list) of a list that appends on Tab;
// returns true when it appended a row.
using AppendRowFn = std::function<bool(CListCtrlEx& list)>;

struct EditorInfo {
    QPointer<QWidget> editor;  // null: this record names no editor
    InitEditFn init;
    EndEditFn end;
    bool readOnly = false;
};

struct CellInfo {
    int column = -1;
    EditorInfo editorInfo;
    ColorPair colors;
};

struct ColumnInfo {
    int column = -1;
    EditorInfo editorInfo;
    ColorPair colors;
    int sortFlags = 0;
    int sortType = kSortNone;
    RowCompareFn compare;
};

// Settings of one row, created when the row gets its first one.
struct ItemData {
    EditorInfo editorInfo;
    std::vector<CellInfo> cells;
    ColorPair colors;
    QVariant userValue;

    const CellInfo* cell(int column) const;
    CellInfo& cellFor(int column);  // creates the record
};

// The end-edit message as an event; post it with CListCtrlEx::postEndEdit.
class EndEditEvent : public QEvent {
  public:
    explicit EndEditEvent(bool acceptText) : QEvent(kListEndEditEvent), acceptText_(acceptText) {}
    bool acceptText() const { return acceptText_; }

  private:
    bool acceptText_;
};

class CListCtrlEx : public QTableView {
    Q_OBJECT

  public:
    enum class SortArrow { None, Up, Down };

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;
    CListCtrlEx(const CListCtrlEx&) = delete;
    CListCtrlEx& operator=(const CListCtrlEx&) = delete;

    // Columns. insertColumn clamps the position and returns it.
    int insertColumn(int column, const QString& title, Qt::Alignment alignment = Qt::AlignLeft,
                     int width = 80);
    int columnCount() const;
    QString columnTitle(int column) const;

    // Rows. insertRow clamps the position, puts text into column 0 and returns the row.
    int insertRow(int row, const QString& text = {});
    int rowCount() const;
    void setText(int row, int column, const QString& text);
    QString text(int row, int column) const;
    void setRowValue(int row, const QVariant& value);
    QVariant rowValue(int row) const;
    int findRowByValue(const QVariant& value) const;  // -1 when no row holds it
    QList<int> selectedRows() const;                  // ascending

    // Deleting frees the rows' records; deleteAll also removes the columns (their editor, colour
    // and sort settings stay with the column numbers).
    void deleteRow(int row);
    void deleteSelectedRows();
    void deleteAllRows();
    void deleteAll();

    // Look.
    void setFullRowSelect(bool on);
    void setGridLines(bool on);
    void setCheckBoxes(bool on);
    bool checkBoxes() const;
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    void setItemHeight(int pixels);
    // Sizes every column with the list's font: wide enough for its title in at most two lines (and the sort
    // arrow of the sorted column) and for the widest text of its cells. From then on a column widens when a
    // cell's text needs it (up to kMaxFittedWidth), and never becomes narrower by itself.
    void fitColumnsToContents();
    bool columnsFitted() const;
    // The width column `column` needs for its title alone.
    int titleWidth(int column) const;
    static constexpr int kMaxFittedWidth = 320;

    // Colours; an invalid QColor is "not set", so the next layer (row, column, list) shows.
    // Without list colours the view's palette gives them.
    void setListColors(const QColor& background, const QColor& text);
    void setColumnColors(int column, const QColor& background, const QColor& text);
    void setRowColors(int row, const QColor& background, const QColor& text);
    void setCellColors(int row, int column, const QColor& background, const QColor& text);
    // The colours a cell is drawn with.
    QColor backgroundAt(int row, int column) const;
    QColor textColorAt(int row, int column) const;

    // Editors: the cell's, else the row's, else the column's, else the default one is used.
    void setDefaultEditor(QWidget* editor, InitEditFn init = {}, EndEditFn end = {});
    void setColumnEditor(int column, QWidget* editor, InitEditFn init = {}, EndEditFn end = {});
    void setRowEditor(int row, QWidget* editor, InitEditFn init = {}, EndEditFn end = {});
    void setCellEditor(int row, int column, QWidget* editor, InitEditFn init = {}, EndEditFn end = {});
    void setColumnReadOnly(int column, bool readOnly = true);
    void setRowReadOnly(int row, bool readOnly = true);
    void setCellReadOnly(int row, int column, bool readOnly = true);

    // Ends a running edit (accepting it), then opens the chosen editor over the cell. False when
    // the cell is out of range or read-only, no editor is named, or the init callback refuses.
    bool beginEdit(int row, int column);
    // Ends the running edit; accept says whether the editor's text is taken.
    void endEdit(bool accept);
    // Ends the running edit later, from the event loop (the end-edit message).
    void postEndEdit(bool accept);
    bool isEditing() const;
    int editRow() const;     // -1 when not editing
    int editColumn() const;  // -1 when not editing
    QWidget* activeEditor() const;

    // Sorting.
    void setColumnSort(int column, int sortType, int sortFlags, RowCompareFn compare = {});
    // A compare function for every column that has none of its own. Sorting a column that has one
    // also makes it the list's function when the list has none yet.
    void setListCompare(RowCompareFn compare);
    // Sorts by the column's settings; a header click passes toggle = true.
    void sort(int column, bool toggle);
    int sortColumn() const;  // -1 before the first sort
    SortArrow sortArrow(int column) const;

    // Keys.
    void setAllowDelete(bool on);
    void setAppendOnTab(bool on, AppendRowFn appendRow = {});

    // Records.
    const ItemData* itemData(int row) const;
    const ColumnInfo* columnInfo(int column) const;

  Q_SIGNALS:
    // Emitted before a row is removed (also for each row of deleteAllRows and deleteAll), so that
    // the owner can release what its user value refers to.
    void rowAboutToBeDeleted(int row, const QVariant& userValue);

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    friend class CMsgHook;
    struct Private;

    // Tab or Shift+Tab, from the list or from its editor; true when an edit started.
    bool handleTab(bool backward);
    // Drops the running edit without asking its callback; keepFocus moves the focus to the list
    // when the editor had it.
    void cancelEdit(bool keepFocus = true);
    void relocateEditor();
    // Widens the fitted columns first..last for the texts of rows top..bottom.
    void growColumns(int top, int bottom, int first, int last);
    int cellTextWidth(const QString& text) const;
    int cellTextMargins() const;
    // A width the text cannot exceed in the list's font, without laying it out; nothing when that cannot
    // be told cheaply.
    std::optional<int> textWidthBound(const QString& text) const;
    ItemData& itemDataFor(int row);
    void setEditor(EditorInfo& info, QWidget* editor, InitEditFn init, EndEditFn end);

    std::unique_ptr<Private> d_;
};

}  // namespace meridan::controls
