/*
 * Tests the text rules behind the numeric and time edits. isNumericEditInput judges text while it
 * is typed against a NumericEditFormat. correctedNumericText moves finished text into range on
 * focus-out. The time functions check, complete and step "HH:MM" texts, where "-1" means not set.
 * numericBoundText prints a bound.
 */
#include "controls/valueeditlogic.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace meridan::controls;

namespace {

// By the cases below, the first two fields are the whole digits and decimals allowed while typing,
// and the next two are the minimum and maximum applied on leaving.
constexpr NumericEditFormat kLot{5, 2, 0.01, 10, true};            // Initial Lot
constexpr NumericEditFormat kStopLoss{6, 0, -1000, 20000, false};  // SESSION Stop Loss
constexpr NumericEditFormat kMinProfit{6, 0, -500, 200000, false};

struct InputCase {
    const char* label;
    NumericEditFormat format;
    const char* text;
    bool accepted;
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.label;
}

class NumericInput : public testing::TestWithParam<InputCase> {};

TEST_P(NumericInput, WhileTyping) {
    const auto& c = GetParam();
    EXPECT_EQ(isNumericEditInput(QString::fromUtf8(c.text), c.format), c.accepted);
}

// Unfinished texts such as "3." and a lone minus pass while typing, but only where the format lets
// a minus in. A minus after digits is refused, and so are letters and a comma.
INSTANTIATE_TEST_SUITE_P(Texts, NumericInput,
                         testing::Values(InputCase{"empty", kLot, "", true},
                                         InputCase{"decimal", kLot, "0.25", true},
                                         InputCase{"unfinished_point", kLot, "3.", true},
                                         InputCase{"too_many_decimals", kLot, "0.125", false},
                                         InputCase{"comma_is_no_point", kLot, "0,25", false},
                                         InputCase{"minus_refused", kLot, "-1", false},
                                         InputCase{"too_many_whole_digits", kLot, "123456", false},
                                         InputCase{"whole_digits_in_limit", kLot, "12345", true},
                                         InputCase{"minus_allowed", kStopLoss, "-", true},
                                         InputCase{"negative", kStopLoss, "-250", true},
                                         InputCase{"no_point_without_decimals", kStopLoss, "1.5", false},
                                         InputCase{"letters", kStopLoss, "1e3", false},
                                         InputCase{"inner_minus", kStopLoss, "1-", false},
                                         InputCase{"arabic_digits", kStopLoss, "\xd9\xa1", false}));

struct CorrectionCase {
    const char* label;
    NumericEditFormat format;
    const char* text;
    const char* expected;
};
void PrintTo(const CorrectionCase& c, std::ostream* os) {
    *os << c.label;
}

class NumericFocusOut : public testing::TestWithParam<CorrectionCase> {};

TEST_P(NumericFocusOut, MovesOutOfRangeValuesToTheNearerEnd) {
    const auto& c = GetParam();
    EXPECT_EQ(correctedNumericText(QString::fromUtf8(c.text), c.format).toStdString(), c.expected);
}

// Empty text, a lone minus and unreadable text count as zero before clamping. Under kLot that zero
// becomes the minimum 0.01, while under kMinProfit 0 lies inside -500 to 200000 and stays. A
// trailing point is dropped.
INSTANTIATE_TEST_SUITE_P(Texts, NumericFocusOut,
                         testing::Values(CorrectionCase{"inside_keeps_its_text", kLot, "0.5", "0.5"},
                                         CorrectionCase{"below_minimum", kLot, "0", "0.01"},
                                         CorrectionCase{"empty_counts_as_zero_below", kLot, "", "0.01"},
                                         CorrectionCase{"above_maximum", kLot, "12.5", "10"},
                                         CorrectionCase{"empty_counts_as_zero_inside", kMinProfit, "", "0"},
                                         CorrectionCase{"lone_minus_is_zero", kMinProfit, "-", "0"},
                                         CorrectionCase{"trailing_point_dropped", kLot, "3.", "3"},
                                         CorrectionCase{"below_negative_minimum", kStopLoss, "-5000",
                                                        "-1000"},
                                         CorrectionCase{"spin_beyond_edit", kMinProfit, "250000", "200000"},
                                         CorrectionCase{"unreadable_counts_as_zero", kLot, "abc", "0.01"}));

TEST(TimeEdit, AcceptsBeginningsOfHoursAndMinutesAndNotSet) {
    // "-" and "-1" are beginnings of the not-set value, but "-2" is not. "23:5" is a minute in
    // progress. Hour 24, minute 60, three minute digits and a second colon are refused.
    for (const char* text : {"", "-", "-1", "1", "23", "23:", "23:5", "23:59", "07:05"})
        EXPECT_TRUE(isTimeEditInput(QString::fromLatin1(text))) << text;
    for (const char* text : {"24", "12:60", "12:345", "1:2:3", "-2", "12.30", "12 30", "ab"})
        EXPECT_FALSE(isTimeEditInput(QString::fromLatin1(text))) << text;
}

TEST(TimeEdit, CompletesToTwoDigitsOrNotSet) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {{"7:5", "07:05"}, {"14", "14:00"}, {"14:", "14:00"}, {"09:30", "09:30"},
                 {"", "-1"},       {"-", "-1"},     {"-1", "-1"}};
    for (const auto& c : cases)
        EXPECT_EQ(completedTimeText(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
    EXPECT_EQ(completedTimeText(QStringLiteral("25:00")), std::nullopt);
}

TEST(TimeEdit, StepsWrapWithinTheDay) {
    // Not set counts as 00:00 before stepping.
    EXPECT_EQ(steppedTimeText(QStringLiteral("-1"), 1, TimeSection::Minutes), "00:00");
    // Minutes wrap around midnight: 23:59 plus one minute is 00:00, and 00:00 minus one is 23:59.
    EXPECT_EQ(steppedTimeText(QStringLiteral("23:59"), 1, TimeSection::Minutes), "00:00");
    EXPECT_EQ(steppedTimeText(QStringLiteral("00:00"), -1, TimeSection::Minutes), "23:59");
    EXPECT_EQ(steppedTimeText(QStringLiteral("09:30"), 3, TimeSection::Hours), "12:30");
    // Hours wrap within the day: 01 minus 2 hours is 23, and the minutes are kept.
    EXPECT_EQ(steppedTimeText(QStringLiteral("01:15"), -2, TimeSection::Hours), "23:15");
}

TEST(NumericBound, ShownWithItsDecimalsAndAPoint) {
    // Trailing zeros and a bare point are dropped, so 10 with 2 decimals shows as "10" and 6.4
    // shows as "6.4".
    EXPECT_EQ(numericBoundText(0.01, 2), "0.01");
    EXPECT_EQ(numericBoundText(10, 2), "10");
    EXPECT_EQ(numericBoundText(-500, 0), "-500");
    EXPECT_EQ(numericBoundText(6.4, 2), "6.4");
}

}  // namespace
