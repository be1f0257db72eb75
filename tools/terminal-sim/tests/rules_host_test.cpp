#include "termsim/rules_host.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace meridan::termsim {
namespace {

constexpr double kAsk = 1.10015;
constexpr double kBid = 1.10000;

TEST(RulesHost, WithoutALibraryNothingFires) {
    RulesHost none;
    EXPECT_FALSE(none.loaded());
    EXPECT_EQ(none.evaluate(kAsk, kBid, 1, SignalTables{}, CallerRules{}), RuleFlags{});
}

TEST(RulesHost, SaysWhyALibraryCannotBeUsed) {
    const RulesHost missing = RulesHost::load("/nonexistent/MR_EntryRules.so");
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.error().find("/nonexistent/MR_EntryRules.so"), std::string::npos) << missing.error();

    const RulesHost other = RulesHost::load(TERMSIM_NOT_RULES);
    EXPECT_FALSE(other.loaded());
    EXPECT_NE(other.error().find("MT4_SetEntryRules"), std::string::npos) << other.error();
}

TEST(RulesHost, TwoLibrariesGiveTheirOwnFlags) {
    RulesHost a = RulesHost::load(TERMSIM_RULES_A);
    RulesHost b = RulesHost::load(TERMSIM_RULES_B);
    ASSERT_TRUE(a.loaded()) << a.error();
    ASSERT_TRUE(b.loaded()) << b.error();
    EXPECT_EQ(a.evaluate(kAsk, kBid, 1, {}, {}).start[op::kBuy], 5u);
    EXPECT_EQ(b.evaluate(kAsk, kBid, 1, {}, {}).start[op::kBuy], 196608u);
}

TEST(RulesHost, PassesTheCallersWordsAndThePreviousCallsTables) {
    RulesHost host = RulesHost::load(TERMSIM_SCRIPTED_RULES);
    ASSERT_TRUE(host.loaded()) << host.error();
    CallerRules caller;
    caller.words[ruleWord(op::kBuy, prop::kStatus)] = 1 << kOrientationRule;
    // Time 11 starts everything; the script copies the time into CLOSE BUY's status word.
    RuleFlags first = host.evaluate(kAsk, kBid, 11, {}, caller);
    EXPECT_EQ(first.start[op::kBuy], kEntryRuleMask);
    EXPECT_EQ(first.state[op::kBuy], 1u << kOrientationRule);
    EXPECT_EQ(first.state[op::kCloseBuy], 11u);
    EXPECT_EQ(first.state[op::kCloseSell], 0u);
    // The next call sees the words the first one left as its "before" table, and fresh words of its own.
    RuleFlags second = host.evaluate(kAsk, kBid, 22, {}, CallerRules{});
    EXPECT_EQ(second.start[op::kBuy], 0u);
    EXPECT_EQ(second.state[op::kBuy], kEntryRuleMask);  // time ending in 2: BUY and SELL fire
    EXPECT_EQ(second.state[op::kCloseSell], 11u);
    EXPECT_EQ(host.ruleWords()[ruleWord(op::kCloseBuy, prop::kStatus)], 22);
}

TEST(RulesHost, RunsTheRealRules) {
    RulesHost host = RulesHost::load(MR_ENTRYRULES_LIBRARY);
    ASSERT_TRUE(host.loaded()) << host.error();
    // With every signal off rule B still fires both exits, and D its unconditional MAXLOSS.
    const RuleFlags flags = host.evaluate(kAsk, kBid, 1700000000, SignalTables{}, CallerRules{});
    constexpr std::uint32_t kRuleB = 1u << 1;
    EXPECT_NE(flags.state[op::kExitBuy] & kRuleB, 0u);
    EXPECT_NE(flags.state[op::kExitSell] & kRuleB, 0u);
    EXPECT_EQ(flags.start[op::kBuy] & kRuleB, 0u);
    EXPECT_EQ(host.ruleValues()[ruleCell(op::kBuySell, 19, 3)], 2880.0);

    // Rule B starts BUY when object 43's signal 18 is on at H4 (bit 5).
    SignalTables signals;
    signals.words[signalWord(43, 18)] = 1 << 5;
    const RuleFlags trending = host.evaluate(kAsk, kBid, 1700000001, signals, CallerRules{});
    EXPECT_NE(trending.start[op::kBuy] & kRuleB, 0u);
    EXPECT_EQ(trending.state[op::kExitSell] & kRuleB, kRuleB);
    EXPECT_EQ(trending.state[op::kExitBuy] & kRuleB, 0u);
}

}  // namespace
}  // namespace meridan::termsim
