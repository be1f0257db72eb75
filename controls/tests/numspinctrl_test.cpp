/*
 * Exercises CNumSpinCtrl against a QLineEdit buddy. Its "up" and "down" tool buttons, and the
 * buddy's arrow keys, step the buddy's text by delta within the range. At the ends the value stops
 * or wraps, and the decimals, zero trimming and an explicit format shape the text that is written.
 * The spin follows the buddy's enabled state. Without a buddy it holds no value.
 */
#include "controls/numspinctrl.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace meridan::controls;

namespace {

class SpinWithBuddy : public testing::Test {
  protected:
    void SetUp() override {
        spin.setBuddy(&edit);
        spin.setRangeAndDelta(0, 1, 0.1);
        spin.setValue(0.5);
    }
    void click(const char* button) {
        auto* b = spin.findChild<QToolButton*>(button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QLineEdit edit;
    CNumSpinCtrl spin;
};

TEST_F(SpinWithBuddy, ButtonsStepTheBuddyText) {
    QSignalSpy stepped(&spin, &CNumSpinCtrl::valueStepped);
    click("up");
    EXPECT_EQ(edit.text(), "0.6");
    click("down");
    click("down");
    EXPECT_EQ(edit.text(), "0.4");
    // One valueStepped signal is emitted per click, three in all.
    EXPECT_EQ(stepped.count(), 3);
    // 0.4 in the range 0 to 1 with an integer range of 10 is position 4.
    EXPECT_EQ(spin.position(), 4);
}

TEST_F(SpinWithBuddy, StopsAtTheEndsOrWraps) {
    spin.setValue(1.0);
    click("up");
    // At the maximum without wrapping, up keeps 1, written without trailing zeros.
    EXPECT_EQ(edit.text(), "1");
    spin.setWrap(true);
    click("up");
    EXPECT_EQ(edit.text(), "0");
    click("down");
    EXPECT_EQ(edit.text(), "1");
}

TEST_F(SpinWithBuddy, StepsFromWhatTheTraderTyped) {
    edit.setText("0.25");
    QTest::keyClick(&edit, Qt::Key_Up);
    // Stepping starts from the typed 0.25, not from the 0.5 set in SetUp.
    EXPECT_EQ(edit.text(), "0.35");
    QTest::keyClick(&edit, Qt::Key_Down);
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.text(), "0.15");
}

TEST_F(SpinWithBuddy, LockedBuddyIsNotStepped) {
    edit.setEnabled(false);
    EXPECT_FALSE(spin.isEnabled());
    spin.step(1);
    EXPECT_EQ(edit.text(), "0.5");
    edit.setEnabled(true);
    EXPECT_TRUE(spin.isEnabled());
}

TEST_F(SpinWithBuddy, DecimalsAndTrimmingShapeTheText) {
    spin.setDecimals(3);
    spin.setValue(0.5);
    EXPECT_EQ(edit.text(), "0.5");
    spin.setTrimZeros(false);
    spin.setValue(0.5);
    EXPECT_EQ(edit.text(), "0.500");
    spin.setFormat("%.1f%%");
    spin.setValue(0.25);
    // Here 0.25 printed with one decimal comes out as 0.2, and the doubled percent gives a literal
    // percent sign.
    EXPECT_EQ(edit.text(), "0.2%");
}

TEST_F(SpinWithBuddy, ZeroDeltaKeepsTheRange) {
    spin.setRangeAndDelta(0, 50, 0);
    // A zero delta leaves the earlier integer range of 10. A delta of 5 also gives 50 / 5 = 10,
    // and a delta of 1 gives 50.
    EXPECT_EQ(spin.settings().integerRange, 10);
    spin.setRangeAndDelta(0, 50, 5);
    EXPECT_EQ(spin.settings().integerRange, 10);
    spin.setRangeAndDelta(0, 50, 1);
    EXPECT_EQ(spin.settings().integerRange, 50);
    EXPECT_EQ(spin.position(), 1);  // 0.5 of 50, rounded half up
}

TEST(SpinAlone, WithoutBuddyThereIsNoValue) {
    CNumSpinCtrl spin;
    spin.setValue(3);
    spin.step(1);
    EXPECT_EQ(spin.value(), 0.0);
}

}  // namespace
