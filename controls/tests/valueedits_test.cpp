#include "controls/valueedits.h"

#include <QLocale>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <clocale>

#include "controls/numspinctrl.h"

using namespace meridan::controls;

namespace {

constexpr NumericEditFormat kLot{5, 2, 0.01, 10, true};
constexpr NumericEditFormat kMaxTime{6, 0, -1, 6000, false};

void type(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, text);
}

// Leaves the field as the trader does, by moving the focus elsewhere.
void leave(QWidget& window, QLineEdit& edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
    window.setFocus();
}

// A user with a comma as decimal separator (Qt's own locale data; the C library's, when installed).
class GermanUser : public testing::Test {
  protected:
    GermanUser() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        window.show();
    }
    ~GermanUser() override {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
    QWidget window;
};

TEST_F(GermanUser, NumericEditHoldsAPointAndCorrectsOutOfRangeValuesOnLeaving) {
    auto* edit = new CNumericEdit(&window);
    edit->setFormat(kLot);
    edit->showValue(QStringLiteral("0.1"));
    type(*edit, QStringLiteral("-0,255"));  // the minus and the third decimal are refused
    EXPECT_EQ(edit->text(), "0.25");
    EXPECT_EQ(edit->storedText(), "0.25");

    type(*edit, QStringLiteral("12"));
    leave(window, *edit);
    EXPECT_EQ(edit->text(), "10");

    // The spin beside it writes with a point as well, and may go beyond the edit's range.
    auto* spin = new CNumSpinCtrl(&window);
    spin->setBuddy(edit);
    spin->setRangeAndDelta(0.1, 10, 0.1);
    edit->showValue(QStringLiteral("0.1"));
    spin->step(4);
    EXPECT_EQ(edit->text(), "0.5");
}

TEST_F(GermanUser, ShownValuesComeBackUntouchedUntilEdited) {
    auto* edit = new CNumericEdit(&window);
    edit->setFormat(kMaxTime);
    // Values the editor's limits would not allow are kept when nobody edits them.
    edit->showValue(QStringLiteral("120000"));
    EXPECT_EQ(edit->storedText(), "120000");
    leave(window, *edit);
    EXPECT_EQ(edit->storedText(), "120000");
    edit->showValue(QString());
    EXPECT_EQ(edit->storedText(), "");

    // A spin value beyond the edit's range is corrected when stored.
    auto* spin = new CNumSpinCtrl(&window);
    spin->setBuddy(edit);
    spin->setRangeAndDelta(-1, 120000, 60);
    edit->showValue(QStringLiteral("5990"));
    spin->step(1);
    EXPECT_EQ(edit->text(), "6050");
    EXPECT_EQ(edit->storedText(), "6000");
}

TEST(TimeEditWidget, KeepsNotSetAndFinishesTypedTimes) {
    QWidget window;
    auto* edit = new CTimeEdit(&window);
    auto* spin = new CTimeSpin(&window);
    spin->setBuddy(edit);
    window.show();

    edit->showValue(QStringLiteral("-1"));
    EXPECT_EQ(edit->storedText(), "-1");
    type(*edit, QStringLiteral("7:5"));
    leave(window, *edit);
    EXPECT_EQ(edit->text(), "07:05");
    type(*edit, QStringLiteral("25"));  // no hour 25: the 5 is refused
    EXPECT_EQ(edit->text(), "2");
    EXPECT_EQ(edit->storedText(), "02:00");

    // The spin steps the part under the cursor, and is locked with its edit.
    edit->showValue(QStringLiteral("09:30"));
    edit->setCursorPosition(4);
    QTest::mouseClick(spin->findChild<QToolButton*>(QStringLiteral("up")), Qt::LeftButton);
    EXPECT_EQ(edit->text(), "09:31");
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "08:31");
    edit->setEnabled(false);
    EXPECT_FALSE(spin->isEnabled());
    spin->step(1);
    EXPECT_EQ(edit->text(), "08:31");
}

TEST(ImageCheckBox, ClickAnywhereTogglesAndThePictureFollowsTheState) {
    CImageCheckBox box(QStringLiteral("Initial Lot"));
    box.show();
    const QImage clear = box.grab().toImage();
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 3, box.height() / 2));
    EXPECT_TRUE(box.isChecked());
    const QImage ticked = box.grab().toImage();
    EXPECT_NE(clear, ticked);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(4, box.height() / 2));
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(box.grab().toImage(), clear);
    EXPECT_EQ(box.text(), "Initial Lot");
}

}  // namespace
