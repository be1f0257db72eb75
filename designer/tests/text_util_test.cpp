/*
 * Tests the text helpers: reading numbers, formatting fixed-point numbers, cutting text and
 * splitting lines and fields. Integers are read from a decimal prefix after leading whitespace and
 * an optional sign, and saturate at the bounds of their type. Decimals and fixed formatting must
 * agree with strtod and printf in the C locale. Cutting keeps whole UTF-8 sequences, and splitting
 * never adds an empty line for a final line end.
 */
#include "designer/text_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace meridan::designer;

namespace {

struct IntCase {
    const char* label;
    std::string_view text;
    std::int64_t value;
};

class ReadInt : public testing::TestWithParam<IntCase> {};

// readInt must equal the 64-bit reading clamped to the int range. For example, "4294967295" reads
// as itself in 64 bits and as INT_MAX as an int.
TEST_P(ReadInt, ReadsTheDecimalPrefix) {
    const auto& c = GetParam();
    EXPECT_EQ(readInt64(c.text), c.value);
    const std::int64_t clamped =
        std::clamp<std::int64_t>(c.value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EXPECT_EQ(readInt(c.text), clamped);
}

// Digits stop at the first non-digit, so "1.5" reads 1. A space between the sign and the digits
// gives 0. A value beyond the 64-bit range saturates at the nearest bound, and the lowest value
// reads exactly.
INSTANTIATE_TEST_SUITE_P(
    Prefix, ReadInt,
    testing::Values(
        IntCase{"plain", "5001", 5001}, IntCase{"leading_space", " \t42", 42}, IntCase{"sign", "-17x", -17},
        IntCase{"plus", "+8", 8}, IntCase{"stops_at_point", "1.5", 1}, IntCase{"leading_zero", "01", 1},
        IntCase{"no_digits", "yes", 0}, IntCase{"empty", "", 0}, IntCase{"sign_only", "-", 0},
        IntCase{"space_after_sign", "- 3", 0}, IntCase{"beyond_int32", "4294967295", 4294967295LL},
        IntCase{"beyond_int64", "99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        IntCase{"below_int64", "-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
        IntCase{"lowest_int64", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()}),
    [](const auto& info) { return std::string(info.param.label); });

// Overflow and underflow inputs must give the same results as strtod, along with exponents, lone
// points and trailing junk.
TEST(ReadDouble, ReadsLikeStrtodInTheCLocale) {
    for (const char* text : {"1.25", "  -0.5", "+3", "2e3", "7.", ".5", "12abc", "abc", "", "1e400", "-1e400",
                             "1e-400", "1.30505"}) {
        EXPECT_DOUBLE_EQ(readDouble(text), std::strtod(text, nullptr)) << text;
    }
}

// formatFixed(value, precision, width) must equal "%width.precisionf". Without a width nothing is
// padded, and width 3 pads "1" to "  1".
TEST(FormatFixed, MatchesPrintfInTheCLocale) {
    for (double value : {0.0, 1.5, -2.25, 0.000049, 1.30505, 123456.789, -0.00004}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%2.4f", value);
        EXPECT_EQ(formatFixed(value, 4, 2), expected) << value;
    }
    EXPECT_EQ(formatFixed(4.0, 6), "4.000000");
    EXPECT_EQ(formatFixed(1.0, 0, 3), "  1");
}

struct CutCase {
    const char* label;
    std::string text;
    std::size_t max;
    std::string expected;
};

class CutText : public testing::TestWithParam<CutCase> {};

// The cut never ends inside a multi-byte UTF-8 sequence and backs up to the last whole one. Bytes
// that are not part of a valid sequence are cut at the exact limit.
TEST_P(CutText, KeepsAtMostMaxBytesAndWholeCharacters) {
    const auto& c = GetParam();
    EXPECT_EQ(cutText(c.text, c.max), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cut, CutText,
    testing::Values(CutCase{"short", "abc", 5, "abc"}, CutCase{"exact", "abcde", 5, "abcde"},
                    CutCase{"ascii", "abcdef", 5, "abcde"},
                    CutCase{"utf8_whole", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
                    CutCase{"utf8_split_two_byte", "abc\xC3\xA9", 4, "abc"},
                    CutCase{"utf8_split_three_byte", "a\xE2\x82\xAC", 3, "a"},
                    CutCase{"eight_bit_text_cut_where_asked", "abc\x80\x80", 4, "abc\x80"}),
    [](const auto& info) { return std::string(info.param.label); });

// Empty text has no lines but does have one empty field. Empty lines inside the text are kept, and
// a trailing comma adds an empty last field.
TEST(SplitLines, LastLineNeedsNoLineEndAndAFinalOneAddsNoLine) {
    EXPECT_EQ(splitLines(""), std::vector<std::string_view>{});
    EXPECT_EQ(splitLines("a\nb"), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(splitLines("a\nb\n"), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(splitLines("a\n\nb"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_EQ(splitFields(""), std::vector<std::string_view>{""});
    EXPECT_EQ(splitFields("a,,b,"), (std::vector<std::string_view>{"a", "", "b", ""}));
}

}  // namespace
