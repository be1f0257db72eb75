/*
 * Table tests for the spin helpers that need no widgets. formatSpinValue turns a value and
 * NumSpinSettings into text. isSingleRealFormat decides whether a printf format is usable.
 * readSpinValue parses with a given point. integerRangeFor and positionFromValue map the value
 * range onto integer positions. stepSpinValue moves a value by steps of delta, clamping or
 * wrapping at the ends. Each parameterized suite names its cases after their labels, through
 * PrintTo and the name lambda.
 */
#include "controls/numspinlogic.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace meridan::controls;

namespace {

// A decimals value of -1 selects the general form of the first cases, and an empty format means no
// explicit format.
struct FormatCase {
    const char* label;
    double value;
    int decimals;
    bool trim;
    const char* format;
    char point;
    const char* expected;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.label;
}

class SpinValueText : public testing::TestWithParam<FormatCase> {};

TEST_P(SpinValueText, Formats) {
    const auto& c = GetParam();
    NumSpinSettings s;
    s.decimals = c.decimals;
    s.trimZeros = c.trim;
    s.format = QString::fromLatin1(c.format);
    s.decimalPoint = QChar::fromLatin1(c.point);
    EXPECT_EQ(formatSpinValue(c.value, s).toStdString(), c.expected);
}

// A refused format falls back to the settings' own form. For example, "%f %f" with 2 decimals and
// trimming gives 2.50, trimmed to 2.5. Values as small as 1e-12 switch to exponent form even with
// fixed decimals, and trimming then applies to the mantissa.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpinValueText,
    testing::Values(FormatCase{"general", 2.5, -1, true, "", '.', "2.5"},
                    FormatCase{"general_hides_float_noise", 0.1 + 0.2, -1, true, "", '.', "0.3"},
                    FormatCase{"general_large", 1e6, -1, true, "", '.', "1e+06"},
                    FormatCase{"general_negative", -2000, -1, true, "", '.', "-2000"},
                    FormatCase{"decimals_trimmed", 2.5, 3, true, "", '.', "2.5"},
                    FormatCase{"decimals_untrimmed", 2.5, 3, false, "", '.', "2.500"},
                    FormatCase{"whole_value_trims_point", 2, 3, true, "", '.', "2"},
                    FormatCase{"no_point_keeps_zeros", 100, 0, true, "", '.', "100"},
                    FormatCase{"tiny_value_exponent_form", 1e-12, 2, true, "", '.', "1e-12"},
                    FormatCase{"tiny_value_untrimmed", 1e-12, 2, false, "", '.', "1.00e-12"},
                    FormatCase{"exponent_partial_trim", 1.5e-12, 3, true, "", '.', "1.5e-12"},
                    FormatCase{"explicit_format", 3.14159, -1, true, "%.2f", '.', "3.14"},
                    FormatCase{"explicit_format_untouched_by_trim", 2.5, 3, true, "%.3f", '.', "2.500"},
                    FormatCase{"explicit_format_with_percent", 2.5, -1, true, "%%%.1f", '.', "%2.5"},
                    FormatCase{"format_taking_text_is_refused", 2.5, -1, true, "%s", '.', "2.5"},
                    FormatCase{"format_taking_int_is_refused", 2.5, -1, true, "%d", '.', "2.5"},
                    FormatCase{"format_taking_two_is_refused", 2.5, 2, true, "%f %f", '.', "2.5"},
                    FormatCase{"format_with_star_is_refused", 2.5, -1, true, "%*f", '.', "2.5"},
                    FormatCase{"comma_point_trimmed", 2.5, 3, true, "", ',', "2,5"},
                    FormatCase{"comma_point_untrimmed", 2.5, 3, false, "", ',', "2,500"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SpinFormat, OnlySingleRealConversionsAreUsable) {
    // Flags, width, precision, literal text and a doubled percent may surround the one real
    // conversion, and "%a" counts as real.
    for (const char* ok : {"%g", "%.3f", "%+08.2e", "%#G", "lot %-6.1F%%", "%a"}) {
        EXPECT_TRUE(isSingleRealFormat(QString::fromLatin1(ok))) << ok;
    }
    // Refused: no conversion, non-real conversions, two conversions, a star (which takes an int
    // argument), the l and L length modifiers, and a trailing lone percent.
    for (const char* bad : {"", "%%", "%s", "%d", "%n", "%f%f", "%*f", "%.*f", "%Lf", "%lf", "%", "abc %"}) {
        EXPECT_FALSE(isSingleRealFormat(QString::fromLatin1(bad))) << bad;
    }
}

TEST(SpinValue, ReadsTheTextWithItsPoint) {
    EXPECT_DOUBLE_EQ(readSpinValue("2,5", u','), 2.5);
    EXPECT_DOUBLE_EQ(readSpinValue("2.5", u'.'), 2.5);
    // With a point of '.', reading stops at the comma, so "2,5" gives 2.
    EXPECT_DOUBLE_EQ(readSpinValue("2,5", u'.'), 2.0);
    // Text that cannot be read gives 0 when the point argument is left out.
    EXPECT_DOUBLE_EQ(readSpinValue("abc"), 0.0);
}

// The range is (maximum - minimum) / delta, truncated: (6.4 - 1) / 1 = 5.4 gives 5, and 202000 /
// 50 = 4040. A delta of -1 still gives 100. 1e9 is capped at 32767.
TEST(SpinRange, IntegerRangeIsTruncatedAndCapped) {
    EXPECT_EQ(integerRangeFor(0, 1, 0.1), 10);
    EXPECT_EQ(integerRangeFor(1, 6.4, 1), 5);
    EXPECT_EQ(integerRangeFor(-2000, 200000, 50), 4040);
    EXPECT_EQ(integerRangeFor(0, 100, -1), 100);
    EXPECT_EQ(integerRangeFor(0, 1e9, 1), 32767);
}

TEST(SpinRange, PositionFollowsTheValue) {
    NumSpinSettings s;
    s.minimum = 0;
    s.maximum = 1;
    s.integerRange = 10;
    EXPECT_EQ(positionFromValue(-5, s), 0);
    EXPECT_EQ(positionFromValue(7, s), 10);
    // 0.25 of 10 positions is 2.5, which rounds up to 3. 0.24 gives 2.4, which rounds down to 2.
    // Values outside the range clamp to 0 and 10.
    EXPECT_EQ(positionFromValue(0.25, s), 3);  // halves round up
    EXPECT_EQ(positionFromValue(0.24, s), 2);
    s.maximum = 0;
    // When the maximum equals the minimum, there is no position to give.
    EXPECT_FALSE(positionFromValue(0.5, s).has_value());
}

struct StepCase {
    const char* label;
    double minimum, maximum, delta, current;
    int steps;
    bool wrap;
    double expected;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.label;
}

class SpinStep : public testing::TestWithParam<StepCase> {};

TEST_P(SpinStep, StepsWithinTheRange) {
    const auto& c = GetParam();
    NumSpinSettings s;
    s.minimum = c.minimum;
    s.maximum = c.maximum;
    s.delta = c.delta;
    EXPECT_DOUBLE_EQ(stepSpinValue(c.current, c.steps, s, c.wrap), c.expected);
}

// Worked cases: 0.95 + 0.1 overshoots and stops at 1. -1990 - 50 = -2040 clamps to -2000. 199950 +
// 50 is exactly the maximum, so with wrap on it stays 200000 instead of going back to 0.
INSTANTIATE_TEST_SUITE_P(
    Steps, SpinStep,
    testing::Values(StepCase{"up_inside", 0, 100, 1, 50, 1, false, 51},
                    StepCase{"several_steps", 0, 100, 1, 50, 5, false, 55},
                    StepCase{"up_at_max_stays", 0, 1, 0.1, 1.0, 1, false, 1.0},
                    StepCase{"up_at_max_wraps", 0, 1, 0.1, 1.0, 1, true, 0.0},
                    StepCase{"down_at_min_stays", 0, 1, 0.1, 0.0, -1, false, 0.0},
                    StepCase{"down_at_min_wraps", 0, 1, 0.1, 0.0, -1, true, 1.0},
                    StepCase{"overshoot_stops_at_max", 0, 1, 0.1, 0.95, 1, false, 1.0},
                    // 0.2 + 0.1 lands a hair above 0.3: that is the maximum, not a wrap.
                    StepCase{"rounding_noise_is_not_past_the_end", 0, 0.3, 0.1, 0.2, 1, true, 0.2 + 0.1},
                    StepCase{"negative_range_clamps", -2000, 200000, 50, -1990, -1, false, -2000},
                    StepCase{"big_values_tolerance", 0, 200000, 50, 199950, 1, true, 200000}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
