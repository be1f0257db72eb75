/*
 * Checks the entry point through EntryTables, which holds a terminal's signal and rule tables and
 * whose run() makes the call. The all-zero call must record exactly the listed settings, and each
 * scenario from rule_cases must set or leave clear the cells it names. On random tables a call may
 * only add rule bits and write values under those bits, and it must bind the process-wide table
 * pointers and prices to the caller's storage. Two threads calling at once must each get the
 * tables a lone call gives.
 */
#include "EntryRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "entry_tables.h"
#include "rule_cases.h"

namespace {

using namespace rule_cases;

TEST(EntryPoint, AllZeroCallRecordsExactlyTheUnconditionalSettings) {
    EntryTables t;
    t.run();

    // Collects every listed cell so the scan below can report any bit the call sets that the list
    // lacks; a duplicate in the list collapses harmlessly.
    std::set<std::tuple<int32_t, int32_t, int32_t>> expected;
    for (const Setting& s : kAllZeroSettings) {
        expected.emplace(s.op, s.prop, s.rule);
        EXPECT_TRUE(t.ruleBit(s.op, s.prop, s.rule)) << s.op << "/" << s.prop << "/" << s.rule;
        EXPECT_TRUE(sameDouble(t.rvalue(s.op, s.prop, s.rule), s.value))
            << s.op << "/" << s.prop << "/" << s.rule << " = " << t.rvalue(s.op, s.prop, s.rule);
    }
    // Scans all 32 bits of every rule word, so even a bit past the last named rule counts as
    // unexpected.
    for (int32_t op = 0; op < kOperationCount; ++op) {
        for (int32_t prop = 0; prop < kPropertyCount; ++prop) {
            for (int32_t r = 0; r < 32; ++r) {
                if ((static_cast<uint32_t>(t.ruleWord(op, prop)) >> r) & 1u) {
                    EXPECT_TRUE(expected.count({op, prop, r}))
                        << "unexpected " << op << "/" << prop << "/" << r;
                }
            }
        }
    }
}

class RuleScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(RuleScenario, RecordsWhatTheRuleDecides) {
    // Each scenario starts from default-constructed tables, the same all-zero input as above, so
    // setup only states what differs.
    EntryTables t;
    GetParam().setup(t);
    t.run();
    for (const Expect& e : GetParam().expect) {
        SCOPED_TRACE(::testing::Message() << "cell " << e.op << "/" << e.prop << "/" << e.rule);
        EXPECT_EQ(t.ruleBit(e.op, e.prop, e.rule), e.set);
        // A cleared cell's value is not compared, since Unset carries nothing meaningful.
        if (e.set) {
            EXPECT_TRUE(sameDouble(t.rvalue(e.op, e.prop, e.rule), e.value))
                << t.rvalue(e.op, e.prop, e.rule);
        }
    }
}

// Each instance is named after Scenario::name, so those names must be unique and usable as gtest
// names.
INSTANTIATE_TEST_SUITE_P(Rules, RuleScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// ---- The call as a whole ----------------------------------------------------------------------------

TEST(EntryPoint, BindsEveryTableAndPrice) {
    EntryTables t = EntryTables::random(3);
    t.run();
    // The call must leave the globals pointing at this object's own storage, so rules read and
    // write where the caller looks.
    EXPECT_EQ(SignalTab, t.signal.data());
    EXPECT_EQ(BeforeSignalTab, t.beforeSignal.data());
    EXPECT_EQ(SignalTabValue, t.signalValue.data());
    EXPECT_EQ(BeforeSignalTabValue, t.beforeSignalValue.data());
    EXPECT_EQ(RuleTab, t.rule.data());
    EXPECT_EQ(BeforeRuleTab, t.beforeRule.data());
    EXPECT_EQ(RuleTabValue, t.ruleValue.data());
    EXPECT_EQ(BeforeRuleTabValue, t.beforeRuleValue.data());
    EXPECT_EQ(Ask, t.ask);
    EXPECT_EQ(Bid, t.bid);
    EXPECT_EQ(TimeCurrent, t.time);
}

class RandomTables : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomTables, WritesOnlyRuleCellsWhoseBitItSets) {
    EntryTables t = EntryTables::random(GetParam());
    // Snapshot before the call; everything except rule and ruleValue must come back unchanged.
    const EntryTables before = t;
    t.run();

    EXPECT_EQ(t.signal, before.signal);
    EXPECT_EQ(t.beforeSignal, before.beforeSignal);
    // Compared as bytes, so a NaN rewritten with other bits or a 0.0 turned into -0.0 still counts
    // as a change.
    EXPECT_EQ(
        0, std::memcmp(t.signalValue.data(), before.signalValue.data(), kSignalCellCount * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(t.beforeSignalValue.data(), before.beforeSignalValue.data(),
                             kSignalCellCount * sizeof(double)));
    EXPECT_EQ(t.beforeRule, before.beforeRule);
    EXPECT_EQ(0, std::memcmp(t.beforeRuleValue.data(), before.beforeRuleValue.data(),
                             kRuleCellCount * sizeof(double)));
    int32_t written = 0;
    for (int32_t w = 0; w < kRuleWordCount; ++w) {
        // Rules only ever set bits.
        ASSERT_EQ(t.rule[w] & before.rule[w], before.rule[w]) << w;
        for (int32_t r = 0; r < kRuleCount; ++r) {
            // Word w holds the bits of kRuleCount rules, so bit r of word w pairs with value cell
            // w*kRuleCount+r; word 2, rule 5 is cell 2*kRuleCount+5.
            const int32_t c = w * kRuleCount + r;
            // A changed value is one the call wrote; rewriting the same value goes uncounted here.
            if (!sameDouble(t.ruleValue[c], before.ruleValue[c])) {
                ++written;
                ASSERT_TRUE((t.rule[w] >> r) & 1) << "value written without its bit at " << c;
            }
        }
    }
    EXPECT_GT(written, 50);  // the unconditional settings alone write more than that
}

INSTANTIATE_TEST_SUITE_P(Rules, RandomTables, ::testing::Values(1u, 2u, 3u, 4u, 5u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

TEST(EntryPoint, ConcurrentCallsGiveTheSameTablesAsOneAtATime) {
    // Two experts evaluating at once on their own tables. The bindings are process-wide, so without
    // serialisation one call's rules would read and write the other's tables.
    constexpr int kThreads = 2;
    // Many calls per thread, so the two threads' calls overlap often enough for a cross-write to
    // show.
    constexpr int kCalls = 200000;
    std::vector<EntryTables> tables;
    std::vector<std::vector<int32_t>> inputWords;
    std::vector<EntryTables> expected;
    for (int i = 0; i < kThreads; ++i) {
        tables.push_back(EntryTables::random(100 + i));
        // The words before the first call; every later call restarts from them.
        inputWords.push_back(tables.back().rule);
        tables.back().run();  // from here on a call writes the same values again
        expected.push_back(tables.back());
    }

    std::atomic<int> ready{0};
    // One counter per thread, written only by that thread, so no locking is needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            EntryTables& t = tables[i];
            // Spin barrier: each thread counts itself in and waits for the rest, so both call
            // loops start together.
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int n = 0; n < kCalls; ++n) {
                // Back to the caller's words, so a rule that ran on the other tables shows as missing.
                t.rule = inputWords[i];
                t.run();
                if (t.rule != expected[i].rule)
                    ++mismatches[i];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(mismatches[i], 0) << "thread " << i;
        // ruleValue is never reset in the loop, so a value written from the other thread's inputs
        // would still be here.
        EXPECT_TRUE(std::memcmp(tables[i].ruleValue.data(), expected[i].ruleValue.data(),
                                kRuleCellCount * sizeof(double)) == 0)
            << "thread " << i;
    }
}

}  // namespace
