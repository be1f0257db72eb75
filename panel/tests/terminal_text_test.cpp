/*
 * Tests the parsing of terminal texts. It covers splitting a text into verb and arguments, and
 * scanning arguments into key = [value] items. It also covers the field parsers for engine flag
 * masks, signal groups and order records, and the names of signal periods.
 */
#include "panel/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace meridan::panel;

namespace {

// The expected error and views. In every error case both views are expected empty.
struct SplitCase {
    const char* label;
    std::string text;
    TextError error;
    std::string_view verb;
    std::string_view arguments;
};

class SplitTerminalText : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTerminalText, FindsVerbAndArguments) {
    const auto& c = GetParam();
    const auto split = splitTerminalText(c.text);
    EXPECT_EQ(split.error, c.error);
    EXPECT_EQ(split.verb, c.verb);
    EXPECT_EQ(split.arguments, c.arguments);
}

// A text must start with * and have a space after its verb. The arguments keep everything after
// that space, including a trailing *. An empty verb is accepted, but a verb of 252 characters is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitTerminalText,
    testing::Values(
        SplitCase{"items", "*INIT AccountName = [x] *", TextError::None, "INIT", "AccountName = [x] *"},
        SplitCase{"no_arguments", "*GET_NEWS *", TextError::None, "GET_NEWS", "*"},
        SplitCase{"empty", "", TextError::Empty, "", ""},
        SplitCase{"no_star", "INIT a = [b]", TextError::NoLeadingStar, "", ""},
        SplitCase{"no_space", "*INIT*", TextError::NoSpaceAfterVerb, "", ""},
        SplitCase{"star_only", "*", TextError::NoSpaceAfterVerb, "", ""},
        SplitCase{"empty_verb", "* x = [1]", TextError::None, "", "x = [1]"},
        SplitCase{"verb_too_long", "*" + std::string(252, 'V') + " a", TextError::VerbTooLong, "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// 251 characters is the longest verb kept whole, one below the length refused above.
TEST(SplitTerminalText, LongestVerbIsKeptWhole) {
    const std::string text = "*" + std::string(251, 'V') + " ";
    EXPECT_EQ(splitTerminalText(text).verb.size(), 251u);
}

struct ItemsCase {
    const char* label;
    std::string arguments;
    std::vector<std::pair<std::string, std::string>> items;
};

class ScanItems : public testing::TestWithParam<ItemsCase> {};

TEST_P(ScanItems, FollowsTheItemGrammar) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& item : scanItems(GetParam().arguments))
        got.emplace_back(item.key, item.value);
    EXPECT_EQ(got, GetParam().items);
}

using KV = std::vector<std::pair<std::string, std::string>>;
// The key is the text before " = [" minus one character, so Session= loses its last letter and "=
// [v]" gives an empty key. A value ends at the first ], and the character after it is skipped. In
// a = [x]y] the y is dropped and "] b" becomes the next key. An unclosed value runs to the end,
// and text with no = gives no items.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ScanItems,
    testing::Values(
        ItemsCase{"two_items_then_star", "Session = [7] 3 = [abc] *", KV{{"Session", "7"}, {"3", "abc"}}},
        ItemsCase{"last_item_at_end", "a = [1] b = [2]", KV{{"a", "1"}, {"b", "2"}}},
        ItemsCase{"spaces_in_key_and_value", "EXIT BUY = [x y] ", KV{{"EXIT BUY", "x y"}}},
        ItemsCase{"key_without_space_loses_last_letter", "Session= [7] ", KV{{"Sessio", "7"}}},
        ItemsCase{"empty_value", "a = [] b = [2] ", KV{{"a", ""}, {"b", "2"}}},
        ItemsCase{"value_stops_at_first_bracket", "a = [x]y] b = [2] ", KV{{"a", "x"}, {"] b", "2"}}},
        ItemsCase{"no_closing_bracket", "a = [open", KV{{"a", "open"}}},
        ItemsCase{"equals_at_item_start", "= [v] ", KV{{"", "v"}}},
        ItemsCase{"equals_at_the_end", "a =", KV{{"a", ""}}}, ItemsCase{"no_items", "*", KV{}},
        ItemsCase{"nothing", "", KV{}}, ItemsCase{"no_equals", "just text", KV{}}),
    [](const auto& info) { return std::string(info.param.label); });

// Keys and values of 250 characters pass. 251 in either one marks the item tooLong, but the item
// stays in place and scanning goes on to d.
TEST(ScanItems, KeysAndValuesOver250CharactersAreMarkedAndKeepTheirPlace) {
    const std::string atLimit(250, 'v');
    const std::string arguments =
        "a = [" + atLimit + "] " + std::string(251, 'k') + " = [x] c = [" + atLimit + "w] d = [4] ";
    const auto items = scanItems(arguments);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_FALSE(items[0].tooLong);
    EXPECT_TRUE(items[1].tooLong);
    EXPECT_TRUE(items[2].tooLong);
    EXPECT_FALSE(items[3].tooLong);
    EXPECT_EQ(items[3].value, "4");
}

// The overload that fills a caller's vector clears it first, so no old items remain, and an empty
// text leaves it empty.
TEST(ScanItems, ScanningIntoUsedStorageReplacesWhatItHeld) {
    std::vector<Item> items;
    scanItems("a = [1] b = [2] c = [3] ", items);
    scanItems("d = [4] ", items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].key, "d");
    EXPECT_EQ(items[0].value, "4");
    scanItems("", items);
    EXPECT_TRUE(items.empty());
}

// Each token is low/high. The mask puts high above the low 32 bits, so -1/1 gives 0x1FFFFFFFF. A
// token with no slash is the low part alone, and a doubled space between tokens is skipped.
TEST(EngineFlagTokens, LowAndHighFormOneMask) {
    const auto tokens = parseEngineFlagTokens("5/0 3/0 ");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].mask(), 5u);
    EXPECT_EQ(tokens[1].mask(), 3u);
    const auto wide = parseEngineFlagTokens("-1/1  4294967295/2 7 ");
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0].mask(), 0x1FFFFFFFFull);
    EXPECT_EQ(wide[1].mask(), 0x2FFFFFFFFull);
    EXPECT_EQ(wide[2].mask(), 7u);
    EXPECT_TRUE(parseEngineFlagTokens("").empty());
}

// Each bracketed group needs four fields: object, signal, period and value. Text before the first
// [ is ignored. A group with fewer fields, or one left unclosed, is counted as malformed and
// skipped: [5 12] and [9 9 9 make 2.
TEST(SignalGroups, ReadFourFieldsPerGroupWrittenBackToBack) {
    const auto parsed = parseSignalGroups("x = [5 12 4 1.25][7 3 0 0]*");
    ASSERT_EQ(parsed.groups.size(), 2u);
    EXPECT_EQ(parsed.groups[0].object, 5);
    EXPECT_EQ(parsed.groups[0].signal, 12);
    EXPECT_EQ(parsed.groups[0].period, 4);
    EXPECT_DOUBLE_EQ(parsed.groups[0].value, 1.25);
    EXPECT_EQ(parsed.groups[1].object, 7);
    EXPECT_EQ(parsed.malformed, 0u);

    const auto broken = parseSignalGroups("[5 12][1 2 3 4][9 9 9");
    EXPECT_EQ(broken.groups.size(), 1u);
    EXPECT_EQ(broken.malformed, 2u);
    EXPECT_TRUE(parseSignalGroups("no groups").groups.empty());
}

// Fields are split at every single space, so two spaces give an empty field, and a record keeps
// only the fields it has. Fields past kOrderFieldCount are dropped, and an unclosed bracket gives
// no record.
TEST(DataRecords, FieldsAreSplitAtSingleSpaces) {
    const auto records = parseDataRecords("= [7 0 71 1001 1700000000 1 0.10 EURUSD][7 1  1002]*");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (OrderRecord{"7", "0", "71", "1001", "1700000000", "1", "0.10", "EURUSD"}));
    EXPECT_EQ(records[1], (OrderRecord{"7", "1", "", "1002"}));

    std::string many = "= [";
    for (int k = 0; k < 20; ++k)
        many += std::to_string(k) + " ";
    many += "]";
    ASSERT_EQ(parseDataRecords(many).size(), 1u);
    EXPECT_EQ(parseDataRecords(many)[0].size(), kOrderFieldCount);
    EXPECT_TRUE(parseDataRecords("= [unclosed").empty());
    EXPECT_TRUE(parseDataRecords("").empty());
}

// Only periods 0 to 8 have names; any other number gives an empty string.
TEST(SignalPeriods, NamesZeroToEight) {
    EXPECT_EQ(signalPeriodName(0), "1 Minute");
    EXPECT_EQ(signalPeriodName(8), "1 month");
    EXPECT_EQ(signalPeriodName(9), "");
    EXPECT_EQ(signalPeriodName(-1), "");
}

}  // namespace
