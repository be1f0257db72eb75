/*
 * Checks that one CMsgHook exists while at least one CListCtrlEx is alive, and that every list
 * shares it. Also checks that an in-place edit is committed, not dropped, when another list starts
 * editing or a menu pops up. Keys sent to other widgets leave the edit running. TwoLists adds a
 * second single-cell list to the ListWindow fixture and gives each list its own QLineEdit as the
 * column editor.
 */
#include "controls/msghook.h"

#include "controls/listctrlex.h"
#include "listtestutil.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace meridan::controls;
using meridan::controls::testing::ListWindow;

namespace {

// instance() is null before the first list exists and again after the last one is destroyed.
// Destroying the inner list alone keeps the same hook.
TEST(MsgHook, LivesAsLongAsTheLists) {
    EXPECT_EQ(CMsgHook::instance(), nullptr);
    {
        CListCtrlEx first;
        CMsgHook* hook = CMsgHook::instance();
        ASSERT_NE(hook, nullptr);
        {
            CListCtrlEx second;
            EXPECT_EQ(CMsgHook::instance(), hook) << "one hook for all lists";
        }
        EXPECT_EQ(CMsgHook::instance(), hook);
    }
    EXPECT_EQ(CMsgHook::instance(), nullptr);
}

class TwoLists : public ListWindow {
  protected:
    void SetUp() override {
        ListWindow::SetUp();
        fill(1, {{"a"}, {"b"}});
        second = std::make_unique<CListCtrlEx>().release();
        window->layout()->addWidget(second);
        second->insertColumn(0, "only");
        second->insertRow(0, "x");
        list->setColumnEditor(0, &firstEditor);
        second->setColumnEditor(0, &secondEditor);
    }
    CListCtrlEx* second = nullptr;  // owned by window
    QLineEdit firstEditor;
    QLineEdit secondEditor;
};

TEST_F(TwoLists, StartingAnEditElsewhereEndsTheRunningOne) {
    ASSERT_TRUE(list->beginEdit(0, 0));
    QTest::keyClicks(&firstEditor, "A");
    ASSERT_TRUE(second->beginEdit(0, 0));
    EXPECT_FALSE(list->isEditing());
    // Ending the first edit kept the typed text in the cell.
    EXPECT_EQ(list->text(0, 0), "A");
    EXPECT_TRUE(second->isEditing());
    // Only the list that is editing stays registered with the hook.
    EXPECT_EQ(CMsgHook::instance()->registeredCount(), 1);
}

TEST_F(TwoLists, AMenuPoppingUpEndsTheEdit) {
    ASSERT_TRUE(list->beginEdit(1, 0));
    QTest::keyClicks(&firstEditor, "B");
    QMenu menu(window.get());
    menu.addAction("Orders");
    menu.popup(window->mapToGlobal(QPoint(5, 5)));
    // The popup alone ends the edit, with no key or click sent.
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(list->text(1, 0), "B");
    menu.close();
}

TEST_F(TwoLists, OnlyKeysOfTheEditorCount) {
    ASSERT_TRUE(list->beginEdit(0, 0));
    // Escape goes to a widget outside the list, so it neither cancels nor commits the edit.
    QTest::keyClick(other, Qt::Key_Escape);  // a key elsewhere (focus stays in the editor)
    EXPECT_TRUE(list->isEditing());
    QTest::keyClick(&firstEditor, Qt::Key_X);
    EXPECT_TRUE(list->isEditing());
    EXPECT_EQ(firstEditor.text(), "x");
}

}  // namespace
