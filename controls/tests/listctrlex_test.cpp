/*
 * Widget checks for CListCtrlEx on the ListWindow fixture, which supplies the list, a second
 * focusable widget and helpers to fill rows, click headers and read columns. They cover header
 * sorting by value type and its painted arrow, and row records that travel with sorting. They
 * follow an in-cell edit from beginEdit through every way it can end, which editor a cell gets,
 * and drop-downs that must not end an edit. Colour precedence, the Tab and Delete keys, and
 * columns that widen to fit their titles and texts complete them.
 */
#include "controls/listctrlex.h"

#include "controls/msghook.h"
#include "listtestutil.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <tuple>

using namespace meridan::controls;
using meridan::controls::testing::ListWindow;

namespace {

// Builds a QStringList from UTF-8 literals, for short expected columns.
QStringList texts(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) {
        out << QString::fromUtf8(item);
    }
    return out;
}

// ---- sorting ----------------------------------------------------------------------------------

struct HeaderSortCase {
    const char* label;
    // One of the kSort constants, passed to setColumnSort.
    int sortType;
    // The column's texts in fill order.
    QStringList cells;
    // The column after the first header click.
    QStringList ascending;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const HeaderSortCase& c, std::ostream* os) {
    *os << c.label;
}

class HeaderSort : public ListWindow, public ::testing::WithParamInterface<HeaderSortCase> {};

TEST_P(HeaderSort, FirstClickAscendingSecondDescending) {
    const auto& c = GetParam();
    std::vector<std::vector<QString>> rows;
    for (const QString& cell : c.cells) {
        // One row per cell, so the only column holds the case's texts.
        rows.push_back({cell});
    }
    fill(1, rows);
    list->setColumnSort(0, c.sortType, kSortToggle);

    clickHeader(0);
    EXPECT_EQ(column(0), c.ascending);
    EXPECT_EQ(list->sortArrow(0), CListCtrlEx::SortArrow::Up);
    for (int r = 0; r < list->rowCount(); ++r) {  // user values travel with their rows
        // The check needs fill to give each row its original index as user value, since the case's
        // texts are looked up by it.
        EXPECT_EQ(list->text(r, 0), c.cells[list->rowValue(r).toInt()]);
    }

    clickHeader(0);
    QStringList descending = c.ascending;
    // The second click on the same header reverses the order exactly.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(column(0), descending);
    EXPECT_EQ(list->sortArrow(0), CListCtrlEx::SortArrow::Down);
}

INSTANTIATE_TEST_SUITE_P(
    Types, HeaderSort,
    ::testing::Values(
        HeaderSortCase{"whole", kSortWhole, texts({"10", "9", "100"}), texts({"9", "10", "100"})},
        HeaderSortCase{"text", kSortText, texts({"10", "9", "100"}), texts({"10", "100", "9"})},
        HeaderSortCase{"numbers_or_text", kSortNumberOrText, texts({"7", "10", "007"}),
                       texts({"007", "7", "10"})},
        HeaderSortCase{"real", kSortReal, texts({"0.7", "0.5", "-1"}), texts({"-1", "0.5", "0.7"})},
        HeaderSortCase{"dates", kSortDateTime,
                       texts({"2024.03.01 16:40", "2024.02.27 08:30", "2024.03.01 09:00"}),
                       texts({"2024.02.27 08:30", "2024.03.01 09:00", "2024.03.01 16:40"})}),
    [](const auto& info) { return std::string(info.param.label); });

using ListSort = ListWindow;

TEST_F(ListSort, ArrowMovesToTheSortedColumnAndUnsortableColumnsIgnoreClicks) {
    // Column 2 gets no sort type, so its header is not sortable.
    fill(3, {{"b", "2", "x"}, {"a", "1", "y"}, {"c", "3", "z"}});
    list->setColumnSort(0, kSortText, kSortToggle);
    list->setColumnSort(1, kSortWhole, kSortToggle);

    clickHeader(0);
    EXPECT_EQ(list->sortColumn(), 0);
    clickHeader(1);
    EXPECT_EQ(list->sortColumn(), 1);
    EXPECT_EQ(list->sortArrow(0), CListCtrlEx::SortArrow::None);
    EXPECT_EQ(list->sortArrow(1), CListCtrlEx::SortArrow::Up);

    list->setText(0, 2, "zz");  // would sort last as text, if column 2 sorted at all
    clickHeader(2);
    // Clicking column 2 leaves the rows in column 1's order, so "zz" stays in row 0.
    EXPECT_EQ(column(2), texts({"zz", "x", "z"}));
    EXPECT_EQ(list->sortColumn(), 1);
    EXPECT_EQ(list->sortArrow(1), CListCtrlEx::SortArrow::Up);
    EXPECT_EQ(list->sortArrow(2), CListCtrlEx::SortArrow::None);
}

// Which way the painted arrow points: an up arrow is wider at its foot.
int arrowPointing(const QImage& image, const QRect& area) {
    // The area's top-left pixel is taken as the background.
    const QRgb background = image.pixel(area.left(), area.top());
    int top = 0;
    int bottom = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A pixel counts when its grey value is more than 40 below the background's; pixels
            // above the centre line count as top, the rest as bottom.
            if (qGray(image.pixel(x, y)) + 40 < qGray(background)) {
                (y < area.center().y() ? top : bottom) += 1;
            }
        }
    }
    if (top + bottom == 0) {
        return 0;
    }
    // More ink below the centre means an up arrow and gives 1; more above gives -1; none gives 0.
    return bottom > top ? 1 : -1;
}

TEST_F(ListSort, HeaderPaintsTheArrowTheWayItSorts) {
    fill(2, {{"b", "1"}, {"a", "2"}});
    list->setColumnSort(0, kSortText, kSortToggle);
    QHeaderView* header = list->horizontalHeader();
    const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
    // The arrow's room at the right end, short of the section's border line.
    const QRect arrowArea(section.right() - 12, section.top() + 2, 10, section.height() - 4);
    auto painted = [&] { return arrowPointing(header->viewport()->grab().toImage(), arrowArea); };

    // No arrow before any sort, up after the first click, down after the second.
    EXPECT_EQ(painted(), 0);
    clickHeader(0);
    EXPECT_EQ(painted(), 1);
    clickHeader(0);
    EXPECT_EQ(painted(), -1);
}

TEST_F(ListSort, CompareFunctionOrdersByUserValuesAndServesColumnsWithoutOne) {
    fill(2, {{"a", "p"}, {"b", "q"}, {"c", "r"}});
    // Values 0, 1, 2; the function puts them in reverse, whatever the texts say.
    list->setColumnSort(0, kSortText, kSortToggle,
                        [](const QVariant& a, const QVariant& b, int) { return b.toInt() - a.toInt(); });
    list->setColumnSort(1, kSortText, kSortAscending);
    list->sort(0, true);
    // User values 0, 1 and 2 belong to a, b and c, so reverse value order gives c, b, a.
    EXPECT_EQ(column(0), texts({"c", "b", "a"}));
    list->sort(1, true);  // no function of its own: the list's, taken from column 0
    EXPECT_EQ(column(1), texts({"r", "q", "p"}));
}

TEST_F(ListSort, RecordsAndSelectionFollowTheirRows) {
    fill(1, {{"b"}, {"c"}, {"a"}});
    // Before the sort, row 0 ("b") is red, row 1 ("c") is read-only and row 2 ("a") is selected.
    list->setCellColors(0, 0, Qt::red, QColor());
    list->setRowReadOnly(1);
    list->selectRow(2);
    list->setColumnSort(0, kSortText, kSortToggle);
    list->sort(0, true);
    ASSERT_EQ(column(0), texts({"a", "b", "c"}));
    // After sorting, "a" is row 0, "b" row 1 and "c" row 2, and each keeps its colour, read-only
    // mark and selection.
    EXPECT_EQ(list->backgroundAt(1, 0), QColor(Qt::red));
    EXPECT_TRUE(list->itemData(2)->editorInfo.readOnly);
    EXPECT_EQ(list->selectedRows(), QList<int>{0});
}

// ---- editing ----------------------------------------------------------------------------------

class ListEdit : public ListWindow {
  protected:
    void SetUp() override {
        ListWindow::SetUp();
        fill(3, {{"r0c0", "old", "r0c2"}, {"r1c0", "r1c1", "r1c2"}, {"r2c0", "r2c1", "r2c2"}});
        // The editor is held by the fixture, not the list, so a case can destroy it while an edit
        // runs.
        editor = std::make_unique<QLineEdit>();
        list->setColumnEditor(1, editor.get());
    }

    void typeIntoEditor(const char* text) {
        // beginEdit must show the editor with focus and the cell's text before typing starts.
        ASSERT_TRUE(list->beginEdit(0, 1));
        ASSERT_TRUE(editor->isVisible());
        ASSERT_TRUE(editor->hasFocus());
        EXPECT_EQ(editor->text(), "old");
        QTest::keyClicks(editor.get(), text);  // the text starts selected: typing replaces it
    }

    void expectEnded() {
        EXPECT_FALSE(list->isEditing());
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(editor->parentWidget(), nullptr) << "the editor goes back where it came from";
        // The message hook must hold no registrations once an edit has ended.
        EXPECT_EQ(CMsgHook::instance()->registeredCount(), 0);
    }

    std::unique_ptr<QLineEdit> editor;
};

// Ways an edit can end: keys in the editor, a click or focus elsewhere, a wheel turn on the list,
// or an end posted to the event loop.
enum class EndBy { Enter, Escape, ClickOtherRow, FocusElsewhere, Wheel, PostAccept, PostReject };

struct EndCase {
    const char* label;
    EndBy action;
    // The cell text expected afterwards: "new" if the edit was written, "old" if it was kept.
    const char* expected;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.label;
}

class EditEnd : public ListEdit, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EditEnd, WritesOrKeepsTheText) {
    const auto& c = GetParam();
    typeIntoEditor("new");
    switch (c.action) {
        case EndBy::Enter:
            QTest::keyClick(editor.get(), Qt::Key_Return);
            break;
        case EndBy::Escape:
            QTest::keyClick(editor.get(), Qt::Key_Escape);
            break;
        case EndBy::ClickOtherRow:
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCenter(2, 0));
            EXPECT_EQ(list->selectedRows(), QList<int>{2}) << "the click still selects";
            break;
        case EndBy::FocusElsewhere:
            other->setFocus(Qt::TabFocusReason);
            break;
        case EndBy::Wheel: {
            const QPoint at = cellCenter(2, 0);
            // One notch down (angle delta -120) over row 2 of the list's viewport.
            QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &wheel);
            break;
        }
        case EndBy::PostAccept:
        case EndBy::PostReject:
            list->postEndEdit(c.action == EndBy::PostAccept);
            EXPECT_TRUE(list->isEditing()) << "posted: ends from the event loop";
            // Delivers the posted end.
            QCoreApplication::processEvents();
            break;
    }
    EXPECT_EQ(list->text(0, 1), QString::fromLatin1(c.expected));
    expectEnded();
}

INSTANTIATE_TEST_SUITE_P(Ways, EditEnd,
                         ::testing::Values(EndCase{"enter_writes", EndBy::Enter, "new"},
                                           EndCase{"escape_keeps", EndBy::Escape, "old"},
                                           EndCase{"click_on_other_row_writes", EndBy::ClickOtherRow, "new"},
                                           EndCase{"focus_elsewhere_writes", EndBy::FocusElsewhere, "new"},
                                           EndCase{"wheel_on_list_writes", EndBy::Wheel, "new"},
                                           EndCase{"end_message_accept_writes", EndBy::PostAccept, "new"},
                                           EndCase{"end_message_reject_keeps", EndBy::PostReject, "old"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ListEdit, ClicksInsideTheEditorDoNotEndIt) {
    typeIntoEditor("new");
    // A click at (3, 3) lands inside the editor itself.
    QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(list->isEditing());
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(ListEdit, EditorSitsOverItsCell) {
    ASSERT_TRUE(list->beginEdit(1, 1));
    const QRect cell = list->visualRect(list->model()->index(1, 1));
    // The editor is moved into the list's viewport and given exactly the cell's rectangle.
    EXPECT_EQ(editor->parentWidget(), list->viewport());
    EXPECT_EQ(editor->geometry(), cell);
    EXPECT_TRUE(list->selectedRows().isEmpty()) << "rows are deselected while editing";
    list->insertRow(0, "above");
    // Inserting a row above moves the edit from row 1 to row 2.
    EXPECT_EQ(list->editRow(), 2);
    EXPECT_EQ(editor->geometry(), list->visualRect(list->model()->index(2, 1))) << "it follows its row";
}

TEST_F(ListEdit, EndWritesIntoTheRowThatWasEditedEvenAfterRowsMoved) {
    typeIntoEditor("new");
    // The edited row moves from 0 to 1; the written text follows it, and the new row 0 stays empty
    // in column 1.
    list->insertRow(0, "above");
    QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(list->text(1, 1), "new");
    EXPECT_EQ(list->text(0, 1), "");
}

TEST_F(ListEdit, DeletingTheEditedRowDropsTheEdit) {
    typeIntoEditor("new");
    // The edit ends without writing, and the remaining rows keep their texts.
    list->deleteRow(0);
    expectEnded();
    EXPECT_EQ(column(1), texts({"r1c1", "r2c1"}));
}

TEST_F(ListEdit, DestroyingTheListWhileEditingHandsTheEditorBack) {
    typeIntoEditor("new");
    list->deleteLater();  // as when its dialog goes
    // The fixture's pointer is cleared so it does not refer to the deleted list.
    list = nullptr;
    // Runs the deferred deletion now instead of waiting for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editor->parentWidget(), nullptr);
    EXPECT_FALSE(editor->isVisible());
    // With the list gone, the message hook instance is gone as well.
    EXPECT_EQ(CMsgHook::instance(), nullptr);
}

TEST_F(ListEdit, DestroyedEditorEndsNothingLater) {
    typeIntoEditor("new");
    // Destroying the editor ends the edit; the later endEdit(true) has nothing to write, so the
    // cell keeps "old".
    editor.reset();
    EXPECT_FALSE(list->isEditing());
    list->endEdit(true);
    EXPECT_EQ(list->text(0, 1), "old");
    EXPECT_EQ(CMsgHook::instance()->registeredCount(), 0);
}

struct EndResultCase {
    const char* label;
    // The end callback's return value: kEndKeep, kEndWrite or kEndWriteAndSort.
    int result;
    QStringList columnAfter;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const EndResultCase& c, std::ostream* os) {
    *os << c.label;
}

class EndCallbackResult : public ListWindow, public ::testing::WithParamInterface<EndResultCase> {};

TEST_P(EndCallbackResult, DecidesWriteAndSort) {
    const auto& c = GetParam();
    fill(1, {{"a"}, {"b"}, {"c"}});
    list->setColumnSort(0, kSortText, kSortToggle);
    // Rows a, b and c are sorted ascending, so row 0 is "a" with user value 0.
    list->sort(0, true);
    QLineEdit editor;
    bool accepted = false;
    list->setColumnEditor(0, &editor, {}, [&](EditEvent& e) {
        // flag is true for an accepted end, as with Enter here.
        accepted = e.flag;
        EXPECT_EQ(e.text, "a") << "the callback starts from the cell text";
        EXPECT_EQ(e.userValue.toInt(), 0);
        // The callback copies the editor's text into e.text, which is what a write puts in the
        // cell.
        e.text = static_cast<QLineEdit*>(e.editor)->text();
        return c.result;
    });
    ASSERT_TRUE(list->beginEdit(0, 0));
    QTest::keyClicks(&editor, "zz");
    QTest::keyClick(&editor, Qt::Key_Enter);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(column(0), c.columnAfter);
    EXPECT_EQ(list->sortArrow(0), CListCtrlEx::SortArrow::Up) << "a re-sort keeps the direction";
}

// Keep leaves "a"; write puts "zz" in row 0; write-and-sort re-sorts, moving "zz" after "b" and
// "c".
INSTANTIATE_TEST_SUITE_P(Results, EndCallbackResult,
                         ::testing::Values(EndResultCase{"keep", kEndKeep, texts({"a", "b", "c"})},
                                           EndResultCase{"write", kEndWrite, texts({"zz", "b", "c"})},
                                           EndResultCase{"write_and_sort", kEndWriteAndSort,
                                                         texts({"b", "c", "zz"})}),
                         [](const auto& info) { return std::string(info.param.label); });

using EditorChoice = ListWindow;

TEST_F(EditorChoice, CellThenRowThenColumnThenDefault) {
    fill(2, {{"", ""}, {"", ""}});
    QLineEdit cellEditor, rowEditor, columnEditor, defaultEditor;
    list->setDefaultEditor(&defaultEditor);
    list->setColumnEditor(0, &columnEditor);
    list->setRowEditor(1, &rowEditor);
    list->setCellEditor(1, 0, &cellEditor);
    // Cell (1, 0) has every level set, (1, 1) row and default, (0, 0) column and default, and (0,
    // 1) only the default.
    const struct {
        int row, column;
        QWidget* expected;
    } cases[] = {{1, 0, &cellEditor}, {1, 1, &rowEditor}, {0, 0, &columnEditor}, {0, 1, &defaultEditor}};
    for (const auto& c : cases) {
        ASSERT_TRUE(list->beginEdit(c.row, c.column));
        EXPECT_EQ(list->activeEditor(), c.expected) << c.row << "," << c.column;
    }
    list->endEdit(false);
}

TEST_F(EditorChoice, ReadOnlyMarksAndMissingEditorsRefuse) {
    fill(3, {{"", "", ""}, {"", "", ""}});
    QLineEdit editor;
    list->setDefaultEditor(&editor);
    list->setColumnReadOnly(0);
    list->setCellEditor(0, 0, &editor);  // a read-only column refuses even with a cell editor
    list->setRowReadOnly(1);
    list->setCellReadOnly(0, 2);
    // Refused in turn: read-only column, read-only row, read-only cell, then row 5 and column 3,
    // which lie outside the list.
    EXPECT_FALSE(list->beginEdit(0, 0));
    EXPECT_FALSE(list->beginEdit(1, 1));
    EXPECT_FALSE(list->beginEdit(0, 2));
    EXPECT_FALSE(list->beginEdit(5, 1));
    EXPECT_FALSE(list->beginEdit(0, 3));
    EXPECT_TRUE(list->beginEdit(0, 1));
    // Once the default editor is cleared, the same cell is refused and the editor shown before is
    // hidden.
    list->setDefaultEditor(nullptr);
    EXPECT_FALSE(list->beginEdit(0, 1)) << "no editor named";
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(EditorChoice, InitCallbackFillsTheEditorOrRefuses) {
    fill(1, {{"Auto"}, {"S"}});
    QComboBox editor;
    editor.addItems({"M", "A"});
    // The init callback sees the cell text with flag false; returning false refuses the edit.
    list->setColumnEditor(0, &editor, [](EditEvent& e) {
        if (e.text == "S") {
            return false;
        }
        EXPECT_FALSE(e.flag);
        static_cast<QComboBox*>(e.editor)->setCurrentIndex(
            e.text.compare("auto", Qt::CaseInsensitive) == 0 ? 1 : 0);
        return true;
    });
    ASSERT_TRUE(list->beginEdit(0, 0));
    EXPECT_EQ(editor.currentText(), "A");
    EXPECT_FALSE(list->beginEdit(1, 0));
    EXPECT_FALSE(list->isEditing());
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(EditorChoice, DoubleClickStartsTheEdit) {
    fill(2, {{"a", "b"}});
    QLineEdit editor;
    list->setColumnEditor(1, &editor);
    // The first click selects the cell; the double-click then opens the column's editor with the
    // cell's text.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCenter(0, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellCenter(0, 1));
    EXPECT_TRUE(list->isEditing());
    EXPECT_EQ(list->editColumn(), 1);
    EXPECT_EQ(editor.text(), "b");
}

// ---- combo box editor with its drop-down ------------------------------------------------------

TEST_F(EditorChoice, PickingFromTheDropDownDoesNotEndTheEdit) {
    fill(1, {{"Manual"}});
    QComboBox editor;
    editor.addItems({"Auto", "Manual"});
    list->setColumnEditor(0, &editor);
    ASSERT_TRUE(list->beginEdit(0, 0));
    // beginEdit sets the combo to the item matching the cell text.
    EXPECT_EQ(editor.currentText(), "Manual");

    editor.showPopup();
    QListView* popupView = qobject_cast<QListView*>(editor.view());
    ASSERT_NE(popupView, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popupView->window()));
    // CMsgHook sees the popup as open.
    EXPECT_TRUE(CMsgHook::dropDownOpen(&editor));
    const QRect item = popupView->visualRect(editor.model()->index(0, 0));
    QTest::mouseClick(popupView->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_TRUE(list->isEditing()) << "the click in the drop-down belongs to the editor";
    EXPECT_FALSE(CMsgHook::dropDownOpen(&editor));
    EXPECT_EQ(editor.currentText(), "Auto");

    // A click outside the editor, with its popup closed, ends the edit and writes the picked item.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(list->text(0, 0), "Auto");
}

TEST_F(EditorChoice, OpenDropDownHoldsTheEditWhenFocusOrKeysMove) {
    fill(1, {{"Manual"}});
    QComboBox editor;
    editor.addItems({"Auto", "Manual"});
    list->setColumnEditor(0, &editor);
    ASSERT_TRUE(list->beginEdit(0, 0));
    editor.showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.view()->window()));
    // Keys go the way the window system sends them: to the window, then its focus.
    QWindow* popup = editor.view()->window()->windowHandle();
    ASSERT_NE(popup, nullptr);
    // Enter in the open list picks the item; it is not the editor's Enter.
    QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(CMsgHook::dropDownOpen(&editor));
    EXPECT_TRUE(list->isEditing());
    // Up moved the list from "Manual" to "Auto".
    EXPECT_EQ(editor.currentText(), "Auto");
    // Escape in the open list closes it, and only that.
    editor.showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.view()->window()));
    QTest::keyClick(editor.view()->window()->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(CMsgHook::dropDownOpen(&editor));
    EXPECT_TRUE(list->isEditing());
    // With the popup closed, Escape to the main window cancels the edit, so the cell keeps
    // "Manual".
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(list->text(0, 0), "Manual");
}

TEST_F(EditorChoice, DateEditorKeepsItsEditWhileTheCalendarIsOpen) {
    fill(1, {{"2024.03.05 11:02"}});
    QDateTimeEdit editor;
    editor.setDisplayFormat("yyyy.MM.dd hh:mm");
    editor.setCalendarPopup(true);
    list->setColumnEditor(0, &editor);
    ASSERT_TRUE(list->beginEdit(0, 0));
    EXPECT_EQ(editor.dateTime(), QDateTime(QDate(2024, 3, 5), QTime(11, 2)));

    // Open the calendar with a click on the editor's arrow, as the trader would.
    QStyleOptionComboBox arrow;
    arrow.initFrom(&editor);
    arrow.editable = true;
    arrow.subControls = QStyle::SC_All;
    // The arrow button's rectangle comes from the style's combo-box layout for this editor.
    const QRect button =
        editor.style()->subControlRect(QStyle::CC_ComboBox, &arrow, QStyle::SC_ComboBoxArrow, &editor);
    QTest::mouseClick(&editor, Qt::LeftButton, {}, button.center());
    ASSERT_TRUE(CMsgHook::dropDownOpen(&editor));
    // A click 40 pixels below the cell, on the list, while the calendar is open.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCenter(0, 0) + QPoint(0, 40));
    EXPECT_TRUE(list->isEditing()) << "no end while the calendar shows";

    // The calendar is closed without a pick; the date is then set directly.
    QApplication::activePopupWidget()->close();
    editor.setDate(QDate(2024, 3, 9));
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_FALSE(list->isEditing());
    // Return writes the date in the editor's display format.
    EXPECT_EQ(list->text(0, 0), "2024.03.09 11:02");
}

TEST_F(EditorChoice, CompositeEditorTakesClicksOnItsPartsAndItsBackground) {
    // Two radio buttons "M" and "A" on a small panel, as the automatic switches are edited.
    fill(1, {{"Manual"}});
    QWidget editor;
    auto* manual = std::make_unique<QRadioButton>("M", &editor).release();
    auto* automatic = std::make_unique<QRadioButton>("A", &editor).release();
    manual->setGeometry(0, 0, 30, 18);
    automatic->setGeometry(60, 0, 30, 18);
    editor.resize(120, 20);
    list->setColumnWidth(0, 120);
    list->setColumnEditor(
        0, &editor,
        [&](EditEvent& e) {
            (e.text == "Auto" ? automatic : manual)->setChecked(true);
            return true;
        },
        [&](EditEvent& e) {
            e.text = automatic->isChecked() ? "Auto" : "Manual";
            return kEndWrite;
        });
    ASSERT_TRUE(list->beginEdit(0, 0));
    EXPECT_TRUE(manual->isChecked());
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_TRUE(list->isEditing());
    QTest::mouseClick(&editor, Qt::LeftButton, {}, QPoint(45, 5));  // between the buttons
    EXPECT_TRUE(list->isEditing()) << "a click the panel ignores still happened on the editor";
    // Return on a part of the composite editor ends the edit, and the end callback writes "Auto".
    QTest::keyClick(automatic, Qt::Key_Return);
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(list->text(0, 0), "Auto");
}

// ---- colours ----------------------------------------------------------------------------------

TEST_F(EditorChoice, ColoursComeFromCellRowColumnListInThatOrder) {
    fill(3, {{"x", "x", "x"}, {"x", "x", "x"}});
    const QColor listBg(10, 10, 10), listFg(11, 11, 11), columnBg(20, 20, 20), rowFg(30, 30, 30),
        cellBg(40, 40, 40);
    list->setListColors(listBg, listFg);
    list->setColumnColors(1, columnBg, QColor());
    list->setRowColors(0, QColor(), rowFg);
    list->setCellColors(0, 1, cellBg, QColor());

    EXPECT_EQ(list->backgroundAt(0, 1), cellBg);
    // The cell sets only a background, so for text the row's colour wins over the list's.
    EXPECT_EQ(list->textColorAt(0, 1), rowFg);
    EXPECT_EQ(list->backgroundAt(1, 1), columnBg);
    EXPECT_EQ(list->textColorAt(1, 1), listFg);
    EXPECT_EQ(list->backgroundAt(0, 0), listBg);
    EXPECT_EQ(list->textColorAt(0, 0), rowFg);

    // And that is what is painted (corner pixels: away from the text).
    list->clearSelection();
    list->setCurrentIndex({});
    const QImage image = list->viewport()->grab().toImage();
    auto painted = [&](int row, int column) {
        const QRect cell = list->visualRect(list->model()->index(row, column));
        // Two pixels in from the cell's top-left corner.
        return QColor(image.pixel(cell.left() + 2, cell.top() + 2));
    };
    EXPECT_EQ(painted(0, 1), cellBg);
    EXPECT_EQ(painted(1, 1), columnBg);
    EXPECT_EQ(painted(0, 0), listBg);

    list->setCellColors(0, 1, QColor(), QColor());  // not set: the column shows through again
    EXPECT_EQ(list->backgroundAt(0, 1), columnBg);
}

// ---- Tab -------------------------------------------------------------------------------------

class TabKeys : public ListWindow {
  protected:
    void SetUp() override {
        ListWindow::SetUp();
        fill(3, {{"a", "b", "c"}, {"d", "e", "f"}});
        for (int c = 0; c < 3; ++c) {
            list->setColumnEditor(c, &editor);
        }
        // Column 1 is read-only, so Tab skips it: the editable cells are (0,0), (0,2), (1,0) and
        // (1,2).
        list->setColumnReadOnly(1);
    }

    void tab(bool backward = false) {
        // The key goes to whichever widget has focus, the editor or the list; Backtab is sent with
        // Shift, as a keyboard produces it.
        QTest::keyClick(QApplication::focusWidget(), backward ? Qt::Key_Backtab : Qt::Key_Tab,
                        backward ? Qt::ShiftModifier : Qt::NoModifier);
    }

    std::pair<int, int> at() const { return {list->editRow(), list->editColumn()}; }

    QLineEdit editor;
};

TEST_F(TabKeys, MovesOverEditableCellsAndWraps) {
    ASSERT_TRUE(list->beginEdit(0, 0));
    QTest::keyClicks(&editor, "A");
    tab();
    EXPECT_EQ(list->text(0, 0), "A") << "Tab ends the edit accepting it";
    EXPECT_EQ(at(), std::make_pair(0, 2)) << "column 1 is read-only";
    tab();
    EXPECT_EQ(at(), std::make_pair(1, 0));
    // Two more Tabs: to (1, 2), then past the end to (0, 0).
    tab();
    tab();
    EXPECT_EQ(at(), std::make_pair(0, 0)) << "past the last cell: back to the first";
    tab(true);
    EXPECT_EQ(at(), std::make_pair(1, 2)) << "Shift+Tab from the first cell: to the last";
    // From (1, 2) back to (1, 0), skipping the read-only column.
    tab(true);
    EXPECT_EQ(at(), std::make_pair(1, 0));
}

TEST_F(TabKeys, FromTheListStartsAtTheFirstCell) {
    list->setFocus();
    tab();
    EXPECT_EQ(at(), std::make_pair(0, 0));
    EXPECT_TRUE(editor.hasFocus());
}

TEST_F(TabKeys, AppendsARowPastTheLastCellWhenTheOwnerAgrees) {
    int asked = 0;
    bool agree = true;
    // The callback decides: it adds a row and returns true, or it returns false and adds nothing.
    list->setAppendOnTab(true, [&](CListCtrlEx& l) {
        ++asked;
        if (agree) {
            l.insertRow(l.rowCount(), "new");
        }
        return agree;
    });
    ASSERT_TRUE(list->beginEdit(1, 2));
    tab();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(list->rowCount(), 3);
    // The new row is row 2, and the edit continues in its first editable cell.
    EXPECT_EQ(at(), std::make_pair(2, 0));

    agree = false;
    ASSERT_TRUE(list->beginEdit(2, 2));
    // A refusal ends the edit with no new row.
    tab();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_FALSE(list->isEditing());
}

TEST_F(TabKeys, ControlTabIsNotOurs) {
    ASSERT_TRUE(list->beginEdit(0, 0));
    // Ctrl+Tab is left alone, and the edit stays where it was.
    QTest::keyClick(&editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(at(), std::make_pair(0, 0));
}

// ---- Delete ----------------------------------------------------------------------------------

using DeleteKey = ListWindow;

TEST_F(DeleteKey, RemovesTheSelectedRowsWhenAllowed) {
    fill(1, {{"a"}, {"b"}, {"c"}, {"d"}});
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Rows 0 ("a") and 2 ("c") are selected.
    list->selectRow(0);
    list->selectRow(2);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->rowCount(), 4) << "deleting is off by default";

    QSignalSpy deleting(list, &CListCtrlEx::rowAboutToBeDeleted);
    list->setAllowDelete(true);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(column(0), texts({"b", "d"}));
    ASSERT_EQ(deleting.count(), 2);
    EXPECT_EQ(deleting[0][1].toInt(), 2) << "the user value goes with the signal";
    // Rows go from the bottom up: row 2's signal comes before row 0's.
    EXPECT_EQ(deleting[1][1].toInt(), 0);
}

TEST_F(DeleteKey, DeleteAllRemovesRowsAndColumns) {
    fill(2, {{"a", "b"}});
    list->setColumnSort(0, kSortText, kSortToggle);
    list->sort(0, true);
    list->deleteAll();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->columnCount(), 0);
    // The sort column is reset to -1 along with the contents.
    EXPECT_EQ(list->sortColumn(), -1);
}

// ---- columns sized to their titles and texts --------------------------------------------------

using FittedColumns = ListWindow;

TEST_F(FittedColumns, TitlesAndTextsSetTheWidthWhichOnlyGrowsUpToItsCap) {
    // The widths 10 and 400 are given at insertion; fitting ignores them.
    list->insertColumn(0, QStringLiteral("Hedge Sell Profit"), Qt::AlignLeft, 10);
    list->insertColumn(1, QStringLiteral("Nbr"), Qt::AlignLeft, 400);
    list->insertRow(0);
    list->setText(0, 1, QStringLiteral("12345.67"));
    list->fitColumnsToContents();
    const QFontMetrics metrics = list->fontMetrics();

    // A long title takes two lines: its column is narrower than the title in one line, wider than each line.
    EXPECT_GE(list->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("Hedge Sell")));
    EXPECT_LT(list->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("Hedge Sell Profit")));
    // The fitted width equals the wrapped title's width that titleWidth reports.
    EXPECT_EQ(list->columnWidth(0), list->titleWidth(0));
    QApplication::processEvents();  // the view lays out its header
    EXPECT_GE(list->horizontalHeader()->height(), 2 * metrics.height());
    // The width given at insertion does not count; the cell's text does.
    EXPECT_GT(list->columnWidth(1), metrics.horizontalAdvance(QStringLiteral("12345.67")));
    EXPECT_LT(list->columnWidth(1), 400);

    const int before = list->columnWidth(1);
    list->setText(0, 1, QStringLiteral("1"));
    EXPECT_EQ(list->columnWidth(1), before) << "a shorter text leaves the column as it is";
    list->setText(0, 1, QStringLiteral("-123456789.12"));
    EXPECT_GT(list->columnWidth(1), before) << "a longer text widens it";
    list->setText(0, 1, QString(500, u'W'));
    // A very long text stops at the cap.
    EXPECT_EQ(list->columnWidth(1), CListCtrlEx::kMaxFittedWidth);
}

// What a fitted column adds to its widest text, found with a text of a script that is always laid out.
int fittedMargins(CListCtrlEx& list) {
    const QString probe =
        QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645");
    list.insertColumn(0, QString(), Qt::AlignLeft, 10);
    list.insertRow(0, probe);
    list.fitColumnsToContents();
    // The margin is the fitted width minus the probe's laid-out width; deleteAll then leaves the
    // list empty.
    const int margins = list.columnWidth(0) - list.fontMetrics().horizontalAdvance(probe);
    list.deleteAll();
    return margins;
}

TEST_F(FittedColumns, AColumnOneShortOfATextWidensToExactlyItsWidth) {
    const int margins = fittedMargins(*list);
    // Kerning pairs, ligatures, accents, marks, right-to-left text and a tab: none may be taken as narrower
    // than it is laid out.
    for (const QString& text :
         {QStringLiteral("-10.00"), QStringLiteral("12345.67"), QStringLiteral("AVAVAVAVAVAV"),
          QStringLiteral("To Ty Yo Wa LT"), QStringLiteral("office affluent"),
          QStringLiteral("\u00C0\u00C9\u00CE\u00D5\u00DC\u00DF"), QStringLiteral("e\u0301e\u0301e\u0301"),
          QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), QStringLiteral("a\tb")}) {
        SCOPED_TRACE(text.toStdString());
        list->deleteAll();
        list->insertColumn(0, QString(), Qt::AlignLeft, 10);
        list->insertColumn(1, QString(), Qt::AlignLeft, 10);
        list->insertRow(0);
        // Column 1 holds a text, so the row has a second cell that must stay as it was.
        list->setText(0, 1, QStringLiteral("kept"));
        list->fitColumnsToContents();
        const int needed = list->fontMetrics().horizontalAdvance(text) + margins;
        // One pixel short of what the text needs.
        list->setColumnWidth(0, needed - 1);
        list->setCellColors(0, 1, Qt::yellow, Qt::black);  // colours alone leave the width
        EXPECT_EQ(list->columnWidth(0), needed - 1);
        list->setText(0, 0, text);  // the other cell of the row stays as it was
        // Setting the text widens the column to exactly its advance plus the margins.
        EXPECT_EQ(list->columnWidth(0), needed);
    }
}

TEST_F(FittedColumns, TextsSeenBeforeAreMeasuredAgainInANewFont) {
    const int margins = fittedMargins(*list);
    const QString text = QStringLiteral("12345.67");
    list->insertColumn(0, QString(), Qt::AlignLeft, 10);
    list->insertRow(0, text);
    list->fitColumnsToContents();
    const int small = list->columnWidth(0);

    QFont larger = list->font();
    // Twice the point size; the same text in a new row must be measured in the new font.
    larger.setPointSizeF(larger.pointSizeF() * 2);
    list->setFont(larger);
    list->insertRow(1, text);
    EXPECT_GT(list->columnWidth(0), small);
    EXPECT_EQ(list->columnWidth(0), QFontMetrics(larger).horizontalAdvance(text) + margins);
}

TEST_F(FittedColumns, OnlyChangesReachTheView) {
    fill(2, {{"a", "b"}});
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    // The same text, and no colours on a cell that has none, send no dataChanged.
    list->setText(0, 1, QStringLiteral("b"));
    list->setCellColors(0, 1, QColor(), QColor());
    EXPECT_EQ(changed.count(), 0) << "nothing changed";

    list->setCellColors(0, 1, Qt::red, Qt::white);
    list->setRowColors(0, Qt::green, QColor());
    list->setText(0, 0, QStringLiteral("c"));
    ASSERT_EQ(changed.count(), 3);
    const auto range = [&](int signal) {
        const QList<QVariant>& args = changed.at(signal);
        return std::tuple{args[0].toModelIndex().row(), args[0].toModelIndex().column(),
                          args[1].toModelIndex().row(), args[1].toModelIndex().column()};
    };
    // Cell colours report only that cell; row colours report the whole row, columns 0 to 1; a text
    // reports its one cell.
    EXPECT_EQ(range(0), std::tuple(0, 1, 0, 1));
    EXPECT_EQ(range(1), std::tuple(0, 0, 0, 1));
    EXPECT_EQ(range(2), std::tuple(0, 0, 0, 0));
    EXPECT_EQ(list->backgroundAt(0, 1), QColor(Qt::red));
}

TEST_F(FittedColumns, HoveringATitleShowsItWhole) {
    list->insertColumn(0, QStringLiteral("Hedge Sell Profit"), Qt::AlignLeft, 10);
    list->insertColumn(1, QStringLiteral("Nbr"), Qt::AlignLeft, 10);
    list->fitColumnsToContents();
    QHeaderView* header = list->horizontalHeader();
    const QPoint inSecond(header->sectionViewportPosition(1) + 3, header->height() / 2);
    const QPoint inFirst(header->sectionViewportPosition(0) + 3, header->height() / 2);

    for (const auto& [point, title] : {std::pair{inFirst, QStringLiteral("Hedge Sell Profit")},
                                       std::pair{inSecond, QStringLiteral("Nbr")}}) {
        QHelpEvent hover(QEvent::ToolTip, point, header->viewport()->mapToGlobal(point));
        QApplication::sendEvent(header->viewport(), &hover);
        // Each title's tool tip is its full text, even for a title that fits.
        EXPECT_EQ(QToolTip::text(), title);
    }
    // Hides the tool tip so it does not outlast the case.
    QToolTip::hideText();
}

}  // namespace
