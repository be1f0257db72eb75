/*
 * Table-driven checks of the order panel's rules that need no dialog: the market order text built
 * from a side, a volume, a stop loss and a take profit; whether typed text is a whole number
 * within a length and an optional maximum; and the colour each account value is shown in. Every
 * table's label names its generated test through the lambda passed to INSTANTIATE_TEST_SUITE_P,
 * and the PrintTo overloads make failure messages show that label instead of the raw bytes of the
 * case.
 */
#include "panel/dialogs/order_logic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace meridan::panel;

namespace {

struct OrderCase {
    const char* label;
    Side side;
    const char* volume;
    const char* stopLoss;
    const char* takeProfit;
    const char* expected;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.label;
}

class OrderText : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderText, IsAMarketOrderWithEachFieldAtMostNineCharacters) {
    const auto& c = GetParam();
    // Each field is followed by one space and cut to nine characters, so "1234567890" becomes
    // "123456789" and two empty fields leave three spaces before the closing bracket.
    EXPECT_EQ(orderPanelCommand(c.side, c.volume, c.stopLoss, c.takeProfit), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OrderText,
    testing::Values(OrderCase{"buy", Side::Buy, "0.05", "20", "40", "BUY -1 = [0.05 20 40 ]"},
                    OrderCase{"sell", Side::Sell, "8", "0", "500", "SELL -1 = [8 0 500 ]"},
                    OrderCase{"empty_fields_keep_their_places", Side::Buy, "1", "", "", "BUY -1 = [1   ]"},
                    OrderCase{"long_fields_cut", Side::Sell, "1.0000000001", "1234567890", "9876543210",
                              "SELL -1 = [1.0000000 123456789 987654321 ]"}),
    [](const auto& info) { return std::string(info.param.label); });

struct EntryCase {
    const char* label;
    const char* text;
    std::optional<int> maxValue;
    NumberEntry expected;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.label;
}

class WholeNumberEntry : public testing::TestWithParam<EntryCase> {};

// The same field length limit is passed in every case; "ten_digits" is refused while nine digits
// with no maximum are accepted, so the length alone rejects it.
TEST_P(WholeNumberEntry, TakesDigitsUpToTheLimits) {
    const auto& c = GetParam();
    EXPECT_EQ(checkWholeNumberEntry(c.text, kOrderFieldMaxLength, c.maxValue), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumberEntry,
    testing::Values(EntryCase{"empty_may_be_typed", "", std::nullopt, NumberEntry::Intermediate},
                    EntryCase{"zero", "0", 500, NumberEntry::Acceptable},
                    EntryCase{"at_the_maximum", "500", 500, NumberEntry::Acceptable},
                    EntryCase{"above_the_maximum", "501", 500, NumberEntry::Invalid},
                    EntryCase{"far_above_the_maximum", "999999999", 500, NumberEntry::Invalid},
                    EntryCase{"no_maximum", "999999999", std::nullopt, NumberEntry::Acceptable},
                    EntryCase{"ten_digits", "1234567890", std::nullopt, NumberEntry::Invalid},
                    EntryCase{"sign", "-5", std::nullopt, NumberEntry::Invalid},
                    EntryCase{"decimal_point", "2.5", std::nullopt, NumberEntry::Invalid},
                    EntryCase{"space", "2 ", std::nullopt, NumberEntry::Invalid},
                    // A "]" or a space in a field would end the command's value early.
                    EntryCase{"bracket", "2]", std::nullopt, NumberEntry::Invalid}),
    [](const auto& info) { return std::string(info.param.label); });

struct ColourCase {
    const char* label;
    AccountValue which;
    const char* text;
    Rgb expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.label;
}

class AccountColour : public testing::TestWithParam<ColourCase> {};

// A profit counts as positive only when its whole part is at least one: "0.75" has whole part 0
// and is red, "1.20" is green, and empty text is red.
TEST_P(AccountColour, ProfitsShowTheSignOfTheirWholePart) {
    const auto& c = GetParam();
    EXPECT_EQ(accountValueColour(c.which, c.text), c.expected);
}

// Colour values the cases below expect; Equity and NumberOfLots stay white whatever their sign.
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Values, AccountColour,
    testing::Values(ColourCase{"profit_below_one", AccountValue::Profit, "0.75", kRed},
                    ColourCase{"profit_above_one", AccountValue::Profit, "1.20", kGreen},
                    ColourCase{"profit_negative", AccountValue::Profit, "-12.40", kRed},
                    ColourCase{"profit_empty", AccountValue::Profit, "", kRed},
                    ColourCase{"total_profit_positive", AccountValue::TotalProfit, "250", kGreen},
                    ColourCase{"total_profit_zero", AccountValue::TotalProfit, "0.00", kRed},
                    ColourCase{"equity_negative_stays_white", AccountValue::Equity, "-5", kWhite},
                    ColourCase{"lots", AccountValue::NumberOfLots, "3.00", kWhite}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
