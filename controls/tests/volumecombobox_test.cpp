/*
 * Drives a CVolumeComboBox with real key presses and checks what it reports to its owner.
 * OrderPanel records the validity and button state the box pushes into it, and it answers the
 * stop-loss and take-profit questions from plain flags that tests can flip between keystrokes. The
 * fixture fills the list with thirteen lots, selects "0.05" and caps the line edit at five
 * characters before it attaches the panel, so none of those setup changes reach an owner.
 */
#include "controls/volumecombobox.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Lets googletest print QString values in failure messages as quoted text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using namespace meridan::controls;

namespace {

// The order panel's side of the box: three readiness marks and the two order buttons.
struct OrderPanel : VolumeComboOwner {
    // All four start true, so a test only sees false when the box has set it.
    bool volumeValid = true;
    bool stopLoss = true;
    bool takeProfit = true;
    bool buttonsEnabled = true;
    void setVolumeValid(bool valid) override { volumeValid = valid; }
    bool stopLossPresent() const override { return stopLoss; }
    bool takeProfitPresent() const override { return takeProfit; }
    void setOrderButtonsEnabled(bool enabled) override { buttonsEnabled = enabled; }
};

class VolumeBox : public testing::Test {
  protected:
    void SetUp() override {
        box.addItems({"0.01", "0.02", "0.03", "0.04", "0.05", "1.00", "2.00", "3.00", "4.00", "5.00", "6.00",
                      "7.00", "8.00"});
        box.setCurrentIndex(4);  // "0.05"
        // QLineEdit drops keystrokes beyond five characters. Typing "0.0001" therefore leaves
        // "0.000" in the edit, and that is the text the too_small case checks.
        box.lineEdit()->setMaxLength(5);
        box.setOwner(&panel);
    }
    // Replaces the whole text the way a trader would. Select all and Backspace clear the edit,
    // then each character is typed as its own keystroke, so "8.5" passes through "8" and "8."
    // before it is complete.
    void type(const QString& text) {
        box.lineEdit()->selectAll();
        QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(box.lineEdit(), text);
    }
    OrderPanel panel;
    CVolumeComboBox box;
};

struct TypedCase {
    const char* label;
    const char* text;
    bool enabled;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.label;
}

class TypedVolume : public VolumeBox, public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedVolume, EnablesTheOrderButtonsOnlyForUsableLots) {
    const auto& c = GetParam();
    // Starts every case from a valid lot with the buttons on, so a false result can only come from
    // the case's own text.
    type("1.00");
    ASSERT_TRUE(panel.buttonsEnabled);
    type(QString::fromLatin1(c.text));
    EXPECT_EQ(panel.buttonsEnabled, c.enabled);
    EXPECT_EQ(panel.volumeValid, c.enabled);
}

// The name generator turns each label into the case's test name, for example
// Texts/TypedVolume.EnablesTheOrderButtonsOnlyForUsableLots/zero.
INSTANTIATE_TEST_SUITE_P(Texts, TypedVolume,
                         testing::Values(TypedCase{"zero", "0", false},
                                         TypedCase{"above_eight", "8.5", false},
                                         TypedCase{"comma", "1,5", false},
                                         TypedCase{"too_small", "0.0001", false},
                                         TypedCase{"empty", "", false}, TypedCase{"eight", "8", true},
                                         TypedCase{"smallest", "0.01", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(VolumeBox, ValidLotWaitsForStopLossAndTakeProfit) {
    // Makes the lot invalid first, so the "2" typed next is a real change to a valid lot.
    type("0");
    panel.stopLoss = false;
    type("2");
    EXPECT_TRUE(panel.volumeValid);
    EXPECT_FALSE(panel.buttonsEnabled);
    // The flag is restored and another edit is typed before the buttons are checked again.
    panel.stopLoss = true;
    type("3");
    EXPECT_TRUE(panel.buttonsEnabled);
}

TEST_F(VolumeBox, ChoosingAnItemMakesTheLotValid) {
    type("9");
    ASSERT_FALSE(panel.buttonsEnabled);
    // The box starts on "0.05" at index 4, so the next item is "1.00" at index 5.
    QTest::keyClick(&box, Qt::Key_Down);  // the trader moves to the next item of the list
    EXPECT_EQ(box.currentText(), "1.00");
    EXPECT_TRUE(panel.volumeValid);
    EXPECT_TRUE(panel.buttonsEnabled);
}

TEST_F(VolumeBox, ProgramChangesAreNotTheTradersEdits) {
    // "9" turns the buttons off when it is typed (see the test above), but set from code it leaves
    // them on.
    box.setCurrentText("9");
    EXPECT_TRUE(panel.buttonsEnabled);
}

}  // namespace
