/*
 * Checks the panel's rule-flag logic: how rule keys map to kinds, which kind and position count as
 * start flags, how counters become the six-label rule strip, and which session cells a rule flag
 * colours. The strip and cell tests are parameterised. Each case holds its expected output as one
 * space-joined string or a list, so a failing case shows every label or cell at once. All cell
 * cases run against the same five sessions from sessions(), so their expected rows follow from
 * that table's rules, operations, engines and switch letters.
 */
#include "panel/rule_flags.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "recorders.h"

using namespace meridan::panel;
using meridan::panel::testing_support::rgbText;

namespace {

// Key lookup is exact: case and trailing spaces matter, and an unknown key gives an empty result.
// Only Buy at 0, Sell at 1 and BuySell at 2 are start flags. Another kind at position 0, or a
// start kind at another position, is not.
TEST(RuleKinds, KeysAreExactAndOnlyThreePositionsAreStartFlags) {
    EXPECT_EQ(ruleKindOfKey("H EXIT SELL"), RuleKind::HExitSell);
    EXPECT_FALSE(ruleKindOfKey("buy"));
    EXPECT_FALSE(ruleKindOfKey("BUY "));
    EXPECT_TRUE(isStartFlag(RuleKind::Buy, 0));
    EXPECT_TRUE(isStartFlag(RuleKind::Sell, 1));
    EXPECT_TRUE(isStartFlag(RuleKind::BuySell, 2));
    EXPECT_FALSE(isStartFlag(RuleKind::Sell, 0));
    EXPECT_FALSE(isStartFlag(RuleKind::Buy, 3));
    EXPECT_FALSE(isStartFlag(RuleKind::ExitBuy, 0));
}

// One strip case: the counters given, then the expected text of each label, joined by single
// spaces in the order buy, sell, exitBuy, exitSell, orientation, rules.
struct StripCase {
    const char* label;
    RuleCounters counters;
    std::string texts;  // buy sell exitBuy exitSell orientation rules
    // Backgrounds in the same order as the texts, each as r,g,b, or "-" for a label left
    // uncoloured.
    std::string backgrounds;
};

class RuleStrip : public testing::TestWithParam<StripCase> {};

// Renders a label's optional background for comparison, with "-" for none.
std::string background(const StripLabel& label) {
    return label.background ? rgbText(*label.background) : "-";
}

// Joins all six labels in a fixed order, so one comparison covers the whole strip.
TEST_P(RuleStrip, ShowsCountersAndColoursTheLeadingSide) {
    const auto look = ruleStripLook(GetParam().counters);
    EXPECT_EQ(look.buy.text + " " + look.sell.text + " " + look.exitBuy.text + " " + look.exitSell.text +
                  " " + look.orientation.text + " " + look.rules.text,
              GetParam().texts);
    EXPECT_EQ(background(look.buy) + " " + background(look.sell) + " " + background(look.exitBuy) + " " +
                  background(look.exitSell) + " " + background(look.orientation) + " " +
                  background(look.rules),
              GetParam().backgrounds);
}

// In buy_side_leads the counters 3,1,0,2 give the rules text 5/1, that is buy plus exitSell (3+2)
// over sell plus exitBuy (1+0). sell_side_leads gives 0/3 from 0+0 over 2+1. Only the leading
// side's nonzero labels are coloured, together with orientation and rules. The even case colours
// only the orientation, in 169,169,169. The last argument names each instance after its label.
INSTANTIATE_TEST_SUITE_P(Counters, RuleStrip,
                         testing::Values(StripCase{"buy_side_leads",
                                                   {3, 1, 0, 2, Orientation::Up},
                                                   "3 1 0 2 UP 5/1",
                                                   "0,255,0 - - 0,255,0 0,255,0 0,255,0"},
                                         StripCase{"sell_side_leads",
                                                   {0, 2, 1, 0, Orientation::Down},
                                                   "0 2 1 0 DOWN 0/3",
                                                   "- 199,21,133 199,21,133 - 199,21,133 199,21,133"},
                                         StripCase{"even",
                                                   {1, 1, 0, 0, Orientation::Sideway},
                                                   "1 1 0 0 SIDEWAY 1/1",
                                                   "- - - - 169,169,169 -"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Sessions of the page in list order: number, start rule, operation, engine, and the switch texts.
std::vector<std::shared_ptr<SessionRecord>> sessions() {
    // One session row. Its five switch letters are A for Auto and M for Manual.
    struct Row {
        const char* number;
        const char* rule;
        const char* op;
        const char* engine;
        const char* switches;  // Start, BuySell, Exit, Hedge, DeHedge as A/M
    };
    // Row 4 has no engine, and row 5 alone uses start rule B; row 5 never appears in any expected
    // cell list.
    const Row rows[] = {
        {"1", "A", "BUY", "0", "AMAAM"},     {"2", "A", "SELL", "1", "MAMAA"},
        {"3", "A", "BUYSELL", "2", "AAAMA"}, {"4", "A", "BUY", "", "AAAAA"},
        {"5", "B", "BUY", "3", "AAAAA"},
    };
    std::vector<std::shared_ptr<SessionRecord>> out;
    for (const auto& row : rows) {
        auto record = std::make_shared<SessionRecord>();
        record->setSlot(slot::kSession, row.number);
        record->setSlot(slot::kStartRule, row.rule);
        record->setSlot(slot::kOperation, row.op);
        record->setSlot(slot::kEngine, row.engine);
        // Writes the switch letters into slots 0 to 4, in the order the Row comment gives.
        for (int s = 0; s < 5; ++s)
            record->setSlot(s, row.switches[s] == 'A' ? "Auto" : "Manual");
        out.push_back(std::move(record));
    }
    return out;
}

// One cell case: the flag's kind, its bit, whether it is treated as the start flag, and the
// expected cells.
struct CellCase {
    const char* label;
    RuleKind kind;
    bool bit;
    bool start;
    std::vector<std::string> cells;  // "session column r,g,b"
};

class RuleCells : public testing::TestWithParam<CellCase> {};

TEST_P(RuleCells, ColourTheRowsOfTheRulesLetter) {
    const auto& c = GetParam();
    const auto records = sessions();
    std::vector<std::string> got;
    // Every case uses rule index 0. Each cell is rendered as session number, column and
    // background, so the order of the returned cells is checked too.
    for (const auto& cell : ruleCellColours(records, c.kind, 0, c.bit, c.start)) {
        got.push_back(cell.record->slot(slot::kSession) + " " + std::to_string(cell.column) + " " +
                      rgbText(cell.background));
    }
    EXPECT_EQ(got, c.cells);
}

using Cells = std::vector<std::string>;
// With start set, Buy colours column 4 of the BUY rows 1 and 4. With start cleared, only row 1 is
// coloured, because row 4 has no engine. Non-start flags use columns 5 to 8. A cleared flag gives
// 220,220,220 where that row's matching switch is M and 169,169,169 where it is A. For example,
// exit_sell_clear gives row 2 (Exit switch M) 220 and row 3 (A) 169. Exit, and BuySell as a
// non-start flag, colour nothing.
INSTANTIATE_TEST_SUITE_P(
    Flags, RuleCells,
    testing::Values(
        CellCase{"start_buy_set", RuleKind::Buy, true, true, Cells{"1 4 0,255,0", "4 4 0,255,0"}},
        CellCase{"start_buy_clear_needs_an_engine", RuleKind::Buy, false, true, Cells{"1 4 169,169,169"}},
        CellCase{"start_sell_set", RuleKind::Sell, true, true, Cells{"2 4 199,21,133"}},
        CellCase{"start_sell_clear_manual_cell", RuleKind::Sell, false, true, Cells{"2 4 220,220,220"}},
        CellCase{"start_buysell_set", RuleKind::BuySell, true, true, Cells{"3 4 220,220,220"}},
        CellCase{"state_buy_set", RuleKind::Buy, true, false, Cells{"1 6 0,255,0", "4 6 0,255,0"}},
        CellCase{"state_buy_clear_changes_nothing", RuleKind::Buy, false, false, Cells{}},
        CellCase{"state_sell_set", RuleKind::Sell, true, false, Cells{"2 6 199,21,133"}},
        CellCase{"exit_buy_set_on_buy_rows", RuleKind::ExitBuy, true, false,
                 Cells{"1 5 0,255,0", "4 5 0,255,0"}},
        CellCase{"exit_buy_clear_on_buy_and_buysell_rows", RuleKind::ExitBuy, false, false,
                 Cells{"1 5 169,169,169", "3 5 169,169,169"}},
        CellCase{"exit_sell_clear", RuleKind::ExitSell, false, false,
                 Cells{"2 5 220,220,220", "3 5 169,169,169"}},
        CellCase{"hedge_buy_set", RuleKind::HBuy, true, false,
                 Cells{"1 7 0,255,0", "3 7 0,255,0", "4 7 0,255,0"}},
        CellCase{"hedge_sell_clear", RuleKind::HSell, false, false,
                 Cells{"2 7 169,169,169", "3 7 220,220,220"}},
        CellCase{"dehedge_buy_clear", RuleKind::HExitBuy, false, false,
                 Cells{"1 8 220,220,220", "3 8 169,169,169"}},
        CellCase{"dehedge_sell_set", RuleKind::HExitSell, true, false, Cells{"2 8 0,255,0", "3 8 0,255,0"}},
        CellCase{"exit_colours_nothing", RuleKind::Exit, true, false, Cells{}},
        CellCase{"buysell_state_colours_nothing", RuleKind::BuySell, true, false, Cells{}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
