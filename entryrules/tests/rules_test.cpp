/*
 * Checks the rule tables of cRules.h. Each operation and property has one int32 word whose bits
 * are rules, and each rule has its own cells for values and filters, with a previous table next to
 * the current one. Every test except the first builds a BoundRules, which points the module's
 * global table pointers at vectors the test owns. The test can then seed and read the raw storage
 * directly while the module's own tables stay as they started. Parameterised suites cover
 * Set_Rule, the accessors, the ResetRules modes, the -1 wildcards of SetRuleFilter and the bit
 * tests AndR, OrR, AndCR and OrCR.
 */
#include "cRules.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

namespace {

// Index of the word that holds every rule bit of one operation and property; bit r of that word is
// rule r.
int32_t wordIndex(int32_t op, int32_t prop) {
    return kPropertyCount * op + prop;
}
// Index of one rule's cell in the value and filter tables, laid out as operation, then property,
// then rule. For example operation 1, property 0, rule 0 is 76 * 18 = 1368, which
// ReadTheirOwnTable checks.
int32_t cellIndex(int32_t op, int32_t prop, int32_t r) {
    return kPropertyCount * kRuleCount * op + kRuleCount * prop + r;
}

// Binds every rule table to storage of its own for one test and restores the previous bindings after.
struct BoundRules {
    // Every vector is sized from the module's counts and starts at zero, so any unexpected write
    // stands out against the zero background.
    std::vector<int32_t> words = std::vector<int32_t>(kRuleWordCount, 0);
    std::vector<int32_t> before = std::vector<int32_t>(kRuleWordCount, 0);
    std::vector<double> values = std::vector<double>(kRuleCellCount, 0.0);
    std::vector<double> beforeValues = std::vector<double>(kRuleCellCount, 0.0);
    std::vector<int32_t> filters = std::vector<int32_t>(kRuleCellCount, 0);

    // Default member initializers run in declaration order and before the constructor body, so
    // these capture the bindings in force before the swap, and the destructor puts them back.
    int32_t* savedTab = RuleTab;
    int32_t* savedBefore = BeforeRuleTab;
    double* savedValue = RuleTabValue;
    // BeforeRuleTabValue is a pointer to const, so the module reads previous values through it and
    // the tests seed them through beforeValues instead.
    const double* savedBeforeValue = BeforeRuleTabValue;
    int32_t* savedFilter = RuleFilterTab;

    BoundRules() {
        RuleTab = words.data();
        BeforeRuleTab = before.data();
        RuleTabValue = values.data();
        BeforeRuleTabValue = beforeValues.data();
        RuleFilterTab = filters.data();
    }
    ~BoundRules() {
        RuleTab = savedTab;
        BeforeRuleTab = savedBefore;
        RuleTabValue = savedValue;
        BeforeRuleTabValue = savedBeforeValue;
        RuleFilterTab = savedFilter;
    }
    // Copying is deleted so that each binding is restored exactly once, by the object that made
    // it.
    BoundRules(const BoundRules&) = delete;
    BoundRules& operator=(const BoundRules&) = delete;
};

// Names each generated test after the case's name field, which must be unique within its suite and
// hold only letters, digits and underscores.
template <typename T>
std::string caseName(const ::testing::TestParamInfo<T>& info) {
    return info.param.name;
}

// This test takes no BoundRules, so it reads the module's own filter storage, which must start
// zeroed; the other tests write only through bound vectors and leave it alone.
TEST(RuleRuntimeStorage, FiltersStartZero) {
    for (int32_t c = 0; c < kRuleCellCount; ++c)
        ASSERT_EQ(RuleFilterTab[c], 0) << c;
}

// ---- Set_Rule ---------------------------------------------------------------------------------------

struct SetRuleCase {
    const char* name;
    int32_t word;
    int32_t rule;
    int32_t state;
    double value;
    int32_t expectWord;
};

class SetRule : public ::testing::TestWithParam<SetRuleCase> {};

// Seeds word 12/75 and calls Set_Rule for one rule, then checks three things: the word, the value
// cell (read both raw and through RValue), and that the previous word stays zero.
TEST_P(SetRule, ChangesTheBitAndAlwaysStoresTheValue) {
    const SetRuleCase& c = GetParam();
    BoundRules t;
    t.words[wordIndex(12, 75)] = c.word;
    t.values[cellIndex(12, 75, 17)] = 9.0;  // the last cell, so an off-by-one shows
    Set_Rule(12, 75, c.rule, c.state, c.value);
    EXPECT_EQ(t.words[wordIndex(12, 75)], c.expectWord);
    EXPECT_EQ(t.values[cellIndex(12, 75, c.rule)], c.value);
    EXPECT_EQ(RValue(12, 75, c.rule), c.value);
    EXPECT_EQ(t.before[wordIndex(12, 75)], 0);
}

// State 1 sets the rule's bit, states 0 and 2 clear it, and the other bits of the word are kept.
// The value is stored in every case, -1.0 included. For example StateZeroClearsAndOverwrites turns
// 0x20004 into 0x4.
INSTANTIATE_TEST_SUITE_P(Rules, SetRule,
                         ::testing::Values(SetRuleCase{"SetsBit", 0x1, 17, 1, 30.0, 0x1 | (1 << 17)},
                                           SetRuleCase{"FlagOnly", 0, 3, 1, -1.0, 1 << 3},
                                           SetRuleCase{"AlreadySetStaysSet", 1 << 17, 17, 1, 2.0, 1 << 17},
                                           SetRuleCase{"StateZeroClearsAndOverwrites", (1 << 17) | 0x4, 17, 0,
                                                       5.0, 0x4},
                                           SetRuleCase{"StateTwoClears", 1 << 17, 17, 2, 5.0, 0}),
                         caseName<SetRuleCase>);

// The current and previous words and value tables get different data, so each accessor shows that
// it reads its own table.
TEST(RuleAccessors, ReadTheirOwnTable) {
    BoundRules t;
    t.words[wordIndex(0, 2)] = (1 << 17) | (1 << 16);
    t.before[wordIndex(0, 2)] = 1 << 5;
    t.values[cellIndex(5, 40, 9)] = 3.5;
    t.beforeValues[cellIndex(5, 40, 9)] = 4.5;
    // The four-argument form writes the cell of operation 1, property 0, rule 0, whose raw index
    // is checked below.
    Set_Rule_Value(1, 0, 0, 8.0);

    EXPECT_EQ(Get_Rule(0, 2, 17), 1 << 17);  // masked bit, not 1
    EXPECT_EQ(Get_Rule(0, 2, 5), 0);
    EXPECT_EQ(Get_Previous_Rule(0, 2, 5), 1 << 5);
    EXPECT_EQ(Get_Previous_Rule(0, 2, 17), 0);
    EXPECT_EQ(RValue(5, 40, 9), 3.5);
    EXPECT_EQ(Get_Previous_Filter_Value(5, 40, 9), 4.5);
    EXPECT_EQ(t.values[1368], 8.0);  // operation 1 starts after 76 properties of 18 rules
}

// ---- ResetRules -------------------------------------------------------------------------------------

class ResetRulesMode : public ::testing::TestWithParam<int32_t> {};

TEST_P(ResetRulesMode, MovesWordsToPreviousAndClearsValuesOnlyInModeOne) {
    const int32_t mode = GetParam();
    BoundRules t;
    // The fixed seed 7 gives the same random words, sign bits included, on every run.
    std::mt19937 gen(7);
    for (auto& w : t.words)
        w = static_cast<int32_t>(gen());
    for (auto& v : t.values)
        v = 3.0;
    for (auto& v : t.beforeValues)
        v = 4.0;
    const std::vector<int32_t> oldWords = t.words;

    // In every mode the current words move to the previous table and become zero. Only mode 1 also
    // sets every current value to -1.0, and the previous values stay as they were in all modes.
    ResetRules(mode);

    EXPECT_EQ(t.before, oldWords);
    EXPECT_EQ(t.words, std::vector<int32_t>(kRuleWordCount, 0));
    EXPECT_EQ(t.values, std::vector<double>(kRuleCellCount, mode == 1 ? -1.0 : 3.0));
    EXPECT_EQ(t.beforeValues, std::vector<double>(kRuleCellCount, 4.0));
}

// Modes 0, 2 and -1 all take the path that leaves the values alone.
INSTANTIATE_TEST_SUITE_P(Rules, ResetRulesMode, ::testing::Values(0, 1, 2, -1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             // A minus sign is not allowed in a test name, so -1 is spelled
                             // ModeMinus1.
                             return info.param < 0 ? std::string("ModeMinus1")
                                                   : "Mode" + std::to_string(info.param);
                         });

// ---- Rule filters -----------------------------------------------------------------------------------

struct RuleFilterCase {
    const char* name;
    int32_t operation;
    int32_t property;
    int32_t rule;
    int32_t expectedCells;
};

class RuleFilterSelection : public ::testing::TestWithParam<RuleFilterCase> {};

// SetRuleFilter(value, operation, property, rule) treats -1 on any axis as every index on that
// axis. The loop recomputes that selection for all 13 * 76 * 18 cells and asserts that each cell
// holds 5 exactly when selected and 0 otherwise, stopping at the first wrong cell.
TEST_P(RuleFilterSelection, WritesExactlyTheSelectedCells) {
    const RuleFilterCase& c = GetParam();
    BoundRules t;
    SetRuleFilter(5, c.operation, c.property, c.rule);
    int32_t written = 0;
    for (int32_t o = 0; o < kOperationCount; ++o) {
        for (int32_t p = 0; p < kPropertyCount; ++p) {
            for (int32_t r = 0; r < kRuleCount; ++r) {
                const bool selected = (c.operation == -1 || o == c.operation) &&
                                      (c.property == -1 || p == c.property) && (c.rule == -1 || r == c.rule);
                ASSERT_EQ(GetRuleFilter(o, p, r), selected ? 5 : 0) << o << "/" << p << "/" << r;
                written += selected;
            }
        }
    }
    // The count guards the selection formula itself; for example AllOperationsAndRules is 13
    // operations times 18 rules, 234 cells.
    EXPECT_EQ(written, c.expectedCells);
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleFilterSelection,
                         ::testing::Values(RuleFilterCase{"OneCell", 4, 10, 2, 1},
                                           RuleFilterCase{"AllOperations", -1, 10, 2, 13},
                                           RuleFilterCase{"AllProperties", 4, -1, 2, 76},
                                           RuleFilterCase{"AllRules", 4, 10, -1, 18},
                                           RuleFilterCase{"AllOperationsAndProperties", -1, -1, 2, 988},
                                           RuleFilterCase{"AllOperationsAndRules", -1, 10, -1, 234},
                                           RuleFilterCase{"AllPropertiesAndRules", 4, -1, -1, 1368},
                                           RuleFilterCase{"Everything", -1, -1, -1, 17784}),
                         caseName<RuleFilterCase>);

// Writes 3 to every cell first, so the reset has something to clear in all 17784 cells.
TEST(RuleFilters, ResetClearsEveryCell) {
    BoundRules t;
    SetRuleFilter(3, -1, -1, -1);
    ResetRuleFilters();
    EXPECT_EQ(t.filters, std::vector<int32_t>(kRuleCellCount, 0));
}

// ---- Bit-set tests on rule words --------------------------------------------------------------------

enum class RuleTest { AndR, OrR, AndCR, OrCR };

struct RuleBitCase {
    const char* name;
    RuleTest test;
    int32_t word;
    int32_t r[6];  // for AndCR/OrCR r[0] is the mask
    bool expected;
};

class RuleBitTest : public ::testing::TestWithParam<RuleBitCase> {};

TEST_P(RuleBitTest, MasksTheGivenRules) {
    const RuleBitCase& c = GetParam();
    BoundRules t;
    t.words[wordIndex(0, 2)] = c.word;
    t.before[wordIndex(0, 2)] = ~c.word;  // the previous words must not matter
    const int32_t* r = c.r;
    bool result = false;
    switch (c.test) {
        case RuleTest::AndR:
            result = AndR(0, 2, r[0], r[1], r[2], r[3], r[4], r[5]);
            break;
        case RuleTest::OrR:
            result = OrR(0, 2, r[0], r[1], r[2], r[3], r[4], r[5]);
            break;
        case RuleTest::AndCR:
            result = AndCR(0, 2, r[0]);
            break;
        case RuleTest::OrCR:
            result = OrCR(0, 2, r[0]);
            break;
    }
    EXPECT_EQ(result, c.expected);
}

// AndR needs every listed rule's bit and OrR any of them. With all six slots -1, a word holding
// only bit 31 passes AndR. AndRSixthRuleAddsOneBit fails because bit 5 is clear, which shows the
// last slot is checked. AndCR is true when the word holds every bit of the mask, so an empty mask
// is true; OrCR needs a shared bit, so an empty mask is false even for an all-ones word.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleBitTest,
    ::testing::Values(
        RuleBitCase{"AndRNeedsBoth", RuleTest::AndR, 1 << 16, {16, 17, -1, -1, -1, -1}, false},
        RuleBitCase{"AndRBothSet", RuleTest::AndR, (1 << 16) | (1 << 17), {16, 17, -1, -1, -1, -1}, true},
        RuleBitCase{"AndRSixthRuleAddsOneBit", RuleTest::AndR, 0x1F | (1 << 6), {0, 1, 2, 3, 4, 5}, false},
        RuleBitCase{"AndRSixthRuleSet", RuleTest::AndR, 0x3F, {0, 1, 2, 3, 4, 5}, true},
        RuleBitCase{"AndRFirstMinusOneIsBit31", RuleTest::AndR, INT_MIN, {-1, -1, -1, -1, -1, -1}, true},
        RuleBitCase{"OrRAnyBit", RuleTest::OrR, 1 << 17, {16, 17, -1, -1, -1, -1}, true},
        RuleBitCase{"OrRNoBit", RuleTest::OrR, 1 << 15, {16, 17, -1, -1, -1, -1}, false},
        RuleBitCase{"OrRSixthRuleCounts", RuleTest::OrR, 1 << 5, {0, 1, 2, 3, 4, 5}, true},
        RuleBitCase{"AndCRZeroMaskIsTrue", RuleTest::AndCR, 0, {0}, true},
        RuleBitCase{"OrCRZeroMaskIsFalse", RuleTest::OrCR, -1, {0}, false},
        RuleBitCase{"AndCRNeedsWholeMask", RuleTest::AndCR, 0x5, {0x7}, false},
        RuleBitCase{"AndCRMaskCovered", RuleTest::AndCR, 0xF, {0x7}, true},
        RuleBitCase{"OrCRSharedBit", RuleTest::OrCR, 0x5, {0x6}, true},
        RuleBitCase{"OrCRNoSharedBit", RuleTest::OrCR, 0x5, {0xA}, false}),
    caseName<RuleBitCase>);

}  // namespace
