/*
 * Tests the dialog-free logic behind the automatic-engines panel. It checks the two-way mapping
 * between switches and list columns, and reading each switch's automatic state from an engine's
 * bit mask. It also checks the switch cell texts and greys, the cell and colour that a rule flag
 * gives for each rule kind and operation, and matching an engine's start-rule letter to a rule
 * index.
 */
#include "panel/dialogs/auto_panel_logic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace meridan::panel;
using meridan::designer::EngineRecord;

namespace {

// automatic[i] is the expected state of kAllSwitches[i], which sits in column kStart + i.
struct MaskCase {
    const char* label;
    std::uint64_t mask;
    // Start, Exit, Buy/Sell, Hedge, DeHedge (the column order)
    bool automatic[5];
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.label;
}

class SwitchMask : public testing::TestWithParam<MaskCase> {};

// For each of the five switches, checks the column mapping both ways and reads its state from the
// case's mask.
TEST_P(SwitchMask, GivesEachSwitchColumnItsState) {
    const auto& c = GetParam();
    for (int i = 0; i < 5; ++i) {
        const Switch which = kAllSwitches[i];
        EXPECT_EQ(autoColumnOfSwitch(which), autocolumn::kStart + i);
        EXPECT_EQ(switchOfAutoColumn(autocolumn::kStart + i), which);
        EXPECT_EQ(switchIsAutomatic(c.mask, which), c.automatic[i]) << "column " << autocolumn::kStart + i;
    }
}

// Bit order differs from column order: bit 0 is Start, bit 1 Buy/Sell, bit 2 Exit, and bits 3 and
// 4 are Hedge and DeHedge. So mask 5 (bits 0 and 2) gives Start and Exit, and mask 3 gives Start
// and Buy/Sell. In the last case only bit 2 counts, so only Exit is automatic.
INSTANTIATE_TEST_SUITE_P(Masks, SwitchMask,
                         testing::Values(MaskCase{"start_and_exit", 5, {true, true, false, false, false}},
                                         MaskCase{"start_and_buy_sell", 3, {true, false, true, false, false}},
                                         MaskCase{"hedge_and_dehedge", 24, {false, false, false, true, true}},
                                         MaskCase{"none", 0, {false, false, false, false, false}},
                                         // Bits 5 and up belong to the engine's other properties.
                                         MaskCase{"other_properties_ignored",
                                                  (std::uint64_t{1} << 40) | (1U << 5) | 4,
                                                  {false, true, false, false, false}}),
                         [](const auto& info) { return std::string(info.param.label); });

// Only "Auto" and "Manual" map to greys; the Name and Operation columns have no switch.
TEST(SwitchCells, TextsAndBackgrounds) {
    EXPECT_EQ(switchCellText(true), "Auto");
    EXPECT_EQ(switchCellText(false), "Manual");
    EXPECT_EQ(switchCellBackground("Auto"), (Rgb{169, 169, 169}));
    EXPECT_EQ(switchCellBackground("Manual"), (Rgb{220, 220, 220}));
    // An engine's own rule letter, shown until the terminal reports the switches, has no switch colour.
    EXPECT_EQ(switchCellBackground("A"), std::nullopt);
    EXPECT_EQ(switchOfAutoColumn(autocolumn::kName), std::nullopt);
    EXPECT_EQ(switchOfAutoColumn(autocolumn::kOperation), std::nullopt);
}

struct RuleCase {
    const char* label;
    RuleKind kind;
    bool start;
    bool bit;
    const char* operation;
    std::optional<RuleCell> expected;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.label;
}

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kVioletRed{199, 21, 133};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBuySellStart{0, 120, 160};

class RuleColour : public testing::TestWithParam<RuleCase> {};

// A nullopt result means the rule flag leaves every cell of that row untouched.
TEST_P(RuleColour, ColoursTheCellOfTheKindOnRowsOfItsOperations) {
    const auto& c = GetParam();
    EXPECT_EQ(autoPanelRuleCell(c.kind, c.start, c.bit, c.operation), c.expected);
}

using namespace autocolumn;
// A start flag of Buy or Sell colours Start only on rows of exactly its operation, so BUY does not
// match BUYSELL. Their state flags colour Buy/Sell on their own operation and on BUYSELL. A
// cleared bit gives black. Exit and HExit colour nothing, and hedge kinds colour rows of any
// operation. ExitBuy and HExitSell use violet red, while ExitSell and HExitBuy use green.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RuleColour,
    testing::Values(
        RuleCase{"buy_start", RuleKind::Buy, true, true, "BUY", RuleCell{kStart, kGreen}},
        RuleCase{"buy_start_not_buysell", RuleKind::Buy, true, true, "BUYSELL", std::nullopt},
        RuleCase{"buy_state", RuleKind::Buy, false, true, "BUY", RuleCell{kBuySell, kGreen}},
        RuleCase{"buy_state_buysell", RuleKind::Buy, false, true, "BUYSELL", RuleCell{kBuySell, kGreen}},
        RuleCase{"buy_state_clear", RuleKind::Buy, false, false, "BUY", RuleCell{kBuySell, kBlack}},
        RuleCase{"buy_state_not_sell", RuleKind::Buy, false, true, "SELL", std::nullopt},
        RuleCase{"sell_start", RuleKind::Sell, true, true, "SELL", RuleCell{kStart, kVioletRed}},
        RuleCase{"sell_state_buysell", RuleKind::Sell, false, true, "BUYSELL",
                 RuleCell{kBuySell, kVioletRed}},
        RuleCase{"buysell_start", RuleKind::BuySell, true, true, "BUYSELL", RuleCell{kStart, kBuySellStart}},
        RuleCase{"buysell_start_clear", RuleKind::BuySell, true, false, "BUYSELL", RuleCell{kStart, kBlack}},
        RuleCase{"buysell_state_colours_nothing", RuleKind::BuySell, false, true, "BUYSELL", std::nullopt},
        RuleCase{"exit_buy", RuleKind::ExitBuy, false, true, "BUYSELL", RuleCell{kExit, kVioletRed}},
        RuleCase{"exit_buy_not_sell", RuleKind::ExitBuy, false, true, "SELL", std::nullopt},
        RuleCase{"exit_sell", RuleKind::ExitSell, false, true, "SELL", RuleCell{kExit, kGreen}},
        RuleCase{"exit_colours_nothing", RuleKind::Exit, false, true, "BUY", std::nullopt},
        RuleCase{"hedge_buy_any_row", RuleKind::HBuy, false, true, "SELL", RuleCell{kHedge, kVioletRed}},
        RuleCase{"hedge_sell_any_row", RuleKind::HSell, false, true, "HOLD", RuleCell{kHedge, kGreen}},
        RuleCase{"dehedge_buy", RuleKind::HExitBuy, false, true, "BUY", RuleCell{kDeHedge, kGreen}},
        RuleCase{"dehedge_sell_clear", RuleKind::HExitSell, false, false, "BUY", RuleCell{kDeHedge, kBlack}},
        RuleCase{"dehedge_sell", RuleKind::HExitSell, false, true, "BUY", RuleCell{kDeHedge, kVioletRed}},
        RuleCase{"hedge_exit_colours_nothing", RuleKind::HExit, false, true, "BUY", std::nullopt},
        // Operations other than the ones a kind names are left as they are, set bit or not.
        RuleCase{"unknown_operation", RuleKind::Buy, false, true, "HOLD", std::nullopt},
        RuleCase{"unknown_operation_clear", RuleKind::ExitSell, false, false, "WAIT", std::nullopt},
        RuleCase{"operation_case_matters", RuleKind::Buy, true, true, "buy", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// Rule n matches only the start-rule letter n places after "A", so 0 is "A" and 17 is "R"; an
// empty, numeric or lowercase letter matches no rule.
TEST(RuleColour, RowsAreThoseWhoseStartRuleIsTheRule) {
    EngineRecord engine;
    for (const auto& [letter, rule, expected] : {std::tuple{"A", 0, true},
                                                 {"A", 1, false},
                                                 {"R", 17, true},
                                                 {"S", 17, false},
                                                 {"", 0, false},
                                                 {"-1", -1, false},
                                                 {"a", 0, false}}) {
        engine.setField(meridan::designer::B_STARTRULE, letter);
        EXPECT_EQ(engineStartsWithRule(engine, rule), expected) << letter << " " << rule;
    }
}

}  // namespace
