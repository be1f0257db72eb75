/*
 * Tests the list control's pure logic: typed comparison of cell text, atoi/atof-style number
 * reading, the plain-whole-number check, sort direction from column flags, colour layer
 * precedence, and the Tab-key walk over editable cells. Each parameterised suite pairs a case
 * struct with a PrintTo overload and a name generator, so each case runs and reports under its
 * label. The Tab tests drive walkTab through a TabGrid of callbacks over local state, which lets
 * them count appends and check every cell the walk asks about.
 */
#include "controls/listlogic.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>
#include <set>
#include <string>
#include <utility>

using namespace meridan::controls;

namespace {

// Used by the suite name generators; gtest accepts only letters, digits and underscores in
// generated test names, so every label must keep to those and be unique within its suite.
std::string nameOf(const char* label) {
    return label;
}

// ---- typed comparison --------------------------------------------------------------------------

struct CompareCase {
    const char* label;
    const char* a;
    const char* b;
    // One of the kSort constants; the case with 42 checks that an unknown value falls back to text
    // order.
    int sortType;
    int expected;  // sign of compare(a, b) in ascending order
    // Locale name handed to QLocale; only the date cases set one, all others compare under "C".
    const char* locale = "C";
};

// Test names show the label, not the bytes of the case.
void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.label;
}

class CompareByType : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareByType, OrdersAsTheTypeSays) {
    const auto& c = GetParam();
    const QLocale locale(QString::fromLatin1(c.locale));
    // Both argument orders are checked, so a case expecting 0 requires equality in both
    // directions, and a nonzero case requires the sign to flip.
    EXPECT_EQ(compareByType(QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.sortType, locale), c.expected);
    EXPECT_EQ(compareByType(QString::fromUtf8(c.b), QString::fromUtf8(c.a), c.sortType, locale), -c.expected)
        << "not antisymmetric";
}

// Worked cases: "12abc" as whole reads 12, above 9; "007" is not a plain number, so mixed mode
// compares text and '0' sorts before '7'; "+900" vs "100" is text too, and '+' precedes '1' in
// ASCII; "2024.02.30" is an impossible day, so it counts as unreadable and ties with "abc", and
// unreadable dates sort before readable ones.
INSTANTIATE_TEST_SUITE_P(
    SortTypes, CompareByType,
    testing::Values(
        CompareCase{"whole_10_after_9", "10", "9", kSortWhole, 1},
        CompareCase{"whole_reads_leading_digits", "12abc", "9", kSortWhole, 1},
        CompareCase{"whole_ignores_fraction", "0.5", "0.7", kSortWhole, 0},
        CompareCase{"text_10_before_9", "10", "9", kSortText, -1},
        CompareCase{"text_is_case_sensitive", "apple", "Banana", kSortText, 1},
        CompareCase{"real_05_before_07", "0.5", "0.7", kSortReal, -1},
        CompareCase{"real_not_text", "10.5", "9.75", kSortReal, 1},
        CompareCase{"real_negative", "-37.20", "-8.75", kSortReal, -1},
        CompareCase{"mixed_plain_numbers_numeric", "10", "9", kSortNumberOrText, 1},
        CompareCase{"mixed_007_is_text", "007", "7", kSortNumberOrText, -1},
        CompareCase{"mixed_one_not_plain_is_text", "9x", "10", kSortNumberOrText, 1},
        CompareCase{"mixed_leading_plus_is_text", "+900", "100", kSortNumberOrText, -1},
        CompareCase{"mixed_negatives_numeric", "-10", "-9", kSortNumberOrText, -1},
        CompareCase{"mixed_text_case_sensitive", "b", "A", kSortNumberOrText, 1},
        CompareCase{"nocase_text", "apple", "Banana", kSortTextNoCase, -1},
        CompareCase{"nocase_equal", "Auto", "AUTO", kSortTextNoCase, 0},
        CompareCase{"nocase_mixed_numeric", "10", "9", kSortNumberOrTextNoCase, 1},
        CompareCase{"nocase_mixed_text", "sell", "BUY", kSortNumberOrTextNoCase, 1},
        CompareCase{"none_keeps_order", "b", "a", kSortNone, 0},
        CompareCase{"unknown_type_is_text", "10", "9", 42, -1},
        CompareCase{"date_terminal_form", "2024.03.01 16:40", "2024.02.27 08:30", kSortDateTime, 1},
        CompareCase{"date_us_locale_not_text", "1/15/24", "12/1/23", kSortDateTime, 1, "en_US"},
        CompareCase{"date_german_locale", "01.02.24 09:30", "15.01.24 17:00", kSortDateTime, 1, "de_DE"},
        CompareCase{"date_iso_with_time", "2024-03-01T08:00:00", "2024-03-01T17:30:00", kSortDateTime, -1},
        CompareCase{"date_time_of_day", "09:05", "10:00", kSortDateTime, -1, "de_DE"},
        CompareCase{"date_seconds_count", "2024.03.01 08:00:30", "2024.03.01 08:00:05", kSortDateTime, 1},
        CompareCase{"date_day_only_before_its_times", "2024.03.01", "2024.03.01 00:01", kSortDateTime, -1},
        CompareCase{"date_impossible_day_unreadable", "2024.02.30", "abc", kSortDateTime, 0},
        CompareCase{"date_both_unreadable_equal", "abc", "xyz", kSortDateTime, 0},
        CompareCase{"date_unreadable_first", "abc", "2024.01.01", kSortDateTime, -1}),
    [](const auto& info) { return nameOf(info.param.label); });

// Expected reading: skip leading whitespace, take an optional sign, stop at the first non-digit,
// give 0 when there are no digits, and clamp to the int64 limits instead of overflowing.
TEST(ReadNumbers, WholeNumbersReadLikeAtoi) {
    EXPECT_EQ(readWholeNumber(" \t42abc"), 42);
    EXPECT_EQ(readWholeNumber("-7"), -7);
    EXPECT_EQ(readWholeNumber("+7"), 7);
    EXPECT_EQ(readWholeNumber("abc"), 0);
    EXPECT_EQ(readWholeNumber(""), 0);
    EXPECT_EQ(readWholeNumber("99999999999999999999"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(readWholeNumber("-99999999999999999999"), std::numeric_limits<std::int64_t>::min());
}

// Only '.' acts as the decimal point, so "1,5" stops at the comma and reads 1; a doubled sign
// reads 0; overflow gives a signed infinity and underflow gives 0.
TEST(ReadNumbers, RealNumbersReadLikeAtofInTheCLocale) {
    EXPECT_DOUBLE_EQ(readRealNumber("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(readRealNumber(" -1.5e3x"), -1500.0);
    EXPECT_DOUBLE_EQ(readRealNumber("+2"), 2.0);
    EXPECT_DOUBLE_EQ(readRealNumber("1,5"), 1.0);
    EXPECT_DOUBLE_EQ(readRealNumber(".25"), 0.25);
    EXPECT_DOUBLE_EQ(readRealNumber("abc"), 0.0);
    EXPECT_DOUBLE_EQ(readRealNumber("+-3"), 0.0);
    EXPECT_EQ(readRealNumber("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(readRealNumber("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(readRealNumber("1e-999"), 0.0);
}

// True only when the text is exactly the canonical decimal form of an int: no leading zeros, '+',
// spaces or fraction; "0" and "-0" are rejected, and 2147483648 is one past the int maximum.
TEST(ReadNumbers, PlainWholeNumberIsExactlyItsRendering) {
    for (const char* yes : {"7", "-5", "10", "2147483647", "-2147483648"}) {
        EXPECT_TRUE(isPlainWholeNumber(QString::fromLatin1(yes))) << yes;
    }
    for (const char* no : {"007", "0", "-0", "+5", " 5", "5 ", "2147483648", "1.0", "", "-", "12abc"}) {
        EXPECT_FALSE(isPlainWholeNumber(QString::fromLatin1(no))) << no;
    }
}

// ---- sort direction ---------------------------------------------------------------------------

TEST(DecideSort, ColumnWithoutFlagsIsNotSorted) {
    // Flags with no sort bits set give nullopt regardless of the click argument.
    EXPECT_FALSE(decideSort(0, true).has_value());
    EXPECT_FALSE(decideSort(8, true).has_value());
}

TEST(DecideSort, TogglingColumnSortsAscendingFirstThenAlternates) {
    int flags = kSortToggle;
    std::vector<bool> directions;
    // Each click feeds the returned flags back in, as a caller would store them between clicks;
    // the direction starts ascending and then alternates.
    for (int click = 0; click < 3; ++click) {
        const auto d = decideSort(flags, true);
        ASSERT_TRUE(d.has_value());
        flags = d->flags;
        directions.push_back(d->ascending);
    }
    EXPECT_EQ(directions, (std::vector<bool>{true, false, true}));
}

TEST(DecideSort, ResortWithoutToggleKeepsDirection) {
    const auto first = decideSort(kSortToggle, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->ascending);  // no direction yet: descending, so that a click gives ascending
    // With the ascending bit already stored and no toggle, the direction is kept.
    const auto again = decideSort(kSortToggle | kSortAscending, false);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->ascending);
}

TEST(DecideSort, FixedDirectionIgnoresClicks) {
    // Fixed-direction flags ignore the click, and the flags come back unchanged.
    EXPECT_TRUE(decideSort(kSortAscending, true)->ascending);
    EXPECT_FALSE(decideSort(kSortDescending, true)->ascending);
    EXPECT_EQ(decideSort(kSortDescending, true)->flags, kSortDescending);
}

// ---- colours ----------------------------------------------------------------------------------

struct ColorCase {
    const char* label;
    // Each ColorPair holds two optional colours, background and text; {} leaves both unset.
    ColorPair cell, row, column, list;
    ColorPair expected;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.label;
}

class ColorPrecedence : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorPrecedence, FirstSetLayerWinsPerColour) {
    const auto& c = GetParam();
    // Each colour is resolved on its own, taken from the first layer that sets it in the order
    // cell, row, column, list; unset everywhere stays unset.
    EXPECT_EQ(resolveColors(c.cell, c.row, c.column, c.list), c.expected);
}

// Four distinct values, so the resolved colour shows which layer it came from.
constexpr Rgb kCell = 0xff000001, kRow = 0xff000002, kColumn = 0xff000003, kList = 0xff000004;

// In background_and_text_apart the cell sets only the background and the row only the text, giving
// {kCell, kRow}: column and list are never reached.
INSTANTIATE_TEST_SUITE_P(
    Layers, ColorPrecedence,
    testing::Values(
        ColorCase{
            "cell_first", {kCell, kCell}, {kRow, kRow}, {kColumn, kColumn}, {kList, kList}, {kCell, kCell}},
        ColorCase{"row_before_column", {}, {kRow, kRow}, {kColumn, kColumn}, {kList, kList}, {kRow, kRow}},
        ColorCase{"column_before_list", {}, {}, {kColumn, kColumn}, {kList, kList}, {kColumn, kColumn}},
        ColorCase{"list_last", {}, {}, {}, {kList, kList}, {kList, kList}},
        ColorCase{"nothing_set", {}, {}, {}, {}, {}},
        ColorCase{"background_and_text_apart",
                  {kCell, std::nullopt},
                  {std::nullopt, kRow},
                  {kColumn, kColumn},
                  {kList, kList},
                  {kCell, kRow}}),
    [](const auto& info) { return nameOf(info.param.label); });

// ---- Tab walk ---------------------------------------------------------------------------------

enum class Append { Off, Accept, Decline };

struct TabCase {
    const char* label;
    int rows;
    int columns;
    std::set<std::pair<int, int>> locked;  // cells where no edit starts
    // A column of -1 means no current cell; the walk then starts from the first cell of the row.
    CellPos cursor;
    bool backward;
    Append append;
    // nullopt means the walk starts no edit.
    std::optional<CellPos> expected;
    // Row count after the walk; one more than rows means a row was appended.
    int rowsAfter;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const TabCase& c, std::ostream* os) {
    *os << c.label;
}

class TabWalk : public testing::TestWithParam<TabCase> {};

TEST_P(TabWalk, StartsAtTheNextEditableCell) {
    const auto& c = GetParam();
    // Kept mutable and read through a lambda, so rowCount reflects a row added by appendRow during
    // the same walk.
    int rows = c.rows;
    int asked = 0;
    TabGrid grid;
    grid.rowCount = [&] { return rows; };
    grid.columnCount = c.columns;
    // Fails if walkTab ever asks about a cell outside the current grid; returns whether an edit
    // started there.
    grid.tryEdit = [&](CellPos cell) {
        EXPECT_TRUE(cell.row >= 0 && cell.row < rows && cell.column >= 0 && cell.column < c.columns);
        // Locked cells of the appended rows are given by row -1.
        const int lockedRow = cell.row >= c.rows ? -1 : cell.row;
        return c.locked.count({lockedRow, cell.column}) == 0;
    };
    // With Append::Off appendRow stays empty, so walkTab must cope with no append callback; asked
    // counts the calls made.
    if (c.append != Append::Off) {
        grid.appendRow = [&] {
            ++asked;
            if (c.append == Append::Decline) {
                return false;
            }
            ++rows;
            return true;
        };
    }
    const auto got = walkTab(grid, c.cursor, c.backward);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_EQ(got->row, c.expected->row);
        EXPECT_EQ(got->column, c.expected->column);
    }
    EXPECT_EQ(rows, c.rowsAfter);
    EXPECT_LE(asked, 1) << "one append per key at most";
}

// Forward from the last cell wraps to (0,0) without append, but appends a row when append is
// accepted. Appending is tried only past the end, so no_append_inside_list just moves to the next
// row. In locked_new_row_wraps_once the appended row's cells are locked, so the walk wraps to
// (0,0) without a second append and ends with 2 rows. Backward on an empty list appends and lands
// on the new row's last column, (0,2).
INSTANTIATE_TEST_SUITE_P(
    Cells, TabWalk,
    testing::Values(
        TabCase{"right", 2, 3, {}, {0, 0}, false, Append::Off, CellPos{0, 1}, 2},
        TabCase{"from_no_cursor", 2, 3, {}, {0, -1}, false, Append::Off, CellPos{0, 0}, 2},
        TabCase{"wraps_to_next_row", 2, 3, {}, {0, 2}, false, Append::Off, CellPos{1, 0}, 2},
        TabCase{"wraps_around_the_list", 2, 3, {}, {1, 2}, false, Append::Off, CellPos{0, 0}, 2},
        TabCase{"left", 2, 3, {}, {1, 1}, true, Append::Off, CellPos{1, 0}, 2},
        TabCase{"back_to_previous_row", 2, 3, {}, {1, 0}, true, Append::Off, CellPos{0, 2}, 2},
        TabCase{"back_around_the_list", 2, 3, {}, {0, 0}, true, Append::Off, CellPos{1, 2}, 2},
        TabCase{"skips_locked_cells", 2, 3, {{0, 1}, {0, 2}}, {0, 0}, false, Append::Off, CellPos{1, 0}, 2},
        TabCase{"nothing_editable",
                2,
                3,
                {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}},
                {0, 0},
                false,
                Append::Off,
                std::nullopt,
                2},
        TabCase{"appends_past_last_cell", 2, 3, {}, {1, 2}, false, Append::Accept, CellPos{2, 0}, 3},
        TabCase{"declined_append_stops", 2, 3, {}, {1, 2}, false, Append::Decline, std::nullopt, 2},
        TabCase{"no_append_inside_list", 2, 3, {}, {0, 2}, false, Append::Accept, CellPos{1, 0}, 2},
        TabCase{"locked_new_row_wraps_once",
                1,
                2,
                {{-1, 0}, {-1, 1}},
                {0, 1},
                false,
                Append::Accept,
                CellPos{0, 0},
                2},
        TabCase{"empty_list_without_append", 0, 3, {}, {0, -1}, false, Append::Off, std::nullopt, 0},
        TabCase{"empty_list_appends", 0, 3, {}, {0, -1}, false, Append::Accept, CellPos{0, 0}, 1},
        TabCase{"empty_list_backward_appends", 0, 3, {}, {0, -1}, true, Append::Accept, CellPos{0, 2}, 1},
        TabCase{"empty_list_declined", 0, 3, {}, {0, -1}, false, Append::Decline, std::nullopt, 0}),
    [](const auto& info) { return nameOf(info.param.label); });

}  // namespace
