/*
 * Checks that setControlId stores a number, and gives an unnamed widget a "control<number>" object
 * name. It also checks that findControl searches descendants level by level, filters by widget
 * kind and stops at separate windows.
 */
#include "controls/controlid.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace meridan::controls;

namespace {

template <class T>
T* child(QWidget* parent) {
    // The parent takes ownership; release keeps unique_ptr from deleting the child as well.
    return std::make_unique<T>(parent).release();  // owned by parent
}

TEST(ControlId, CarriesTheNumberAndAName) {
    QLineEdit edit;
    // -1 means no number has been set.
    EXPECT_EQ(controlId(&edit), -1);
    setControlId(&edit, 1089);
    EXPECT_EQ(controlId(&edit), 1089);
    EXPECT_EQ(edit.objectName(), "control1089");
    QLineEdit named;
    named.setObjectName("stopLoss");
    setControlId(&named, 1089);
    // An existing object name is kept.
    EXPECT_EQ(named.objectName(), "stopLoss");
}

TEST(ControlId, FindsTheNearestDescendantOfTheKindAsked) {
    QWidget page;
    auto* group = child<QGroupBox>(&page);
    auto* deep = child<QLineEdit>(group);
    setControlId(deep, 1091);
    auto* button = child<QPushButton>(&page);
    setControlId(button, 1020);
    auto* shallow = child<QCheckBox>(&page);
    setControlId(shallow, 1091);

    EXPECT_EQ(findControl(&page, 1091), shallow) << "level by level: the page's own control first";
    EXPECT_EQ(findControl<QPushButton>(&page, 1020), button);
    EXPECT_EQ(findControl<QLineEdit>(&page, 1020), nullptr) << "wrong kind";
    EXPECT_EQ(findControl<QLineEdit>(group, 1091), deep);
    EXPECT_EQ(findControl(&page, 4242), nullptr);
    // A null root finds nothing.
    EXPECT_EQ(findControl(nullptr, 1020), nullptr);
}

TEST(ControlId, DoesNotLookIntoSeparateWindows) {
    QWidget main;
    auto* dialog = child<QDialog>(&main);  // a modeless dialog parented to the window
    auto* inDialog = child<QPushButton>(dialog);
    setControlId(inDialog, 1007);
    // The dialog is a child of main but a window of its own, so main's search does not enter it.
    EXPECT_EQ(findControl(&main, 1007), nullptr);
    EXPECT_EQ(findControl(dialog, 1007), inDialog);
}

}  // namespace
