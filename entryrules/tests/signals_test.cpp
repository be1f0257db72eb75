/*
 * Checks the signal tables of cSignals.h. Each object and signal has one int32 word whose bits are
 * periods, and each period has cells for value, onset time, onset price and filter, each with a
 * previous table beside it. Most tests construct a BoundSignals to aim the module's global
 * pointers at vectors they own, seed those vectors, call the function under test and read the
 * vectors back; one storage test reads the module's own tables instead. Set_Signal is shown to
 * track onsets against the previous word using the globals TimeCurrent and Bid. The bit tests,
 * reductions, Fmod, value comparisons and filter selection are covered by parameterised cases.
 */
#include "cSignals.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// A quiet NaN seeds cells whose comparisons must come out false, and it checks that Set_Signal
// stores NaN as given.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Word of one object and signal; bit p is period p.
int32_t wordIndex(int32_t o, int32_t s) {
    return kSignalCount * o + s;
}
// Cell of one period, laid out as object, then signal, then period; object 1, signal 0, period 0
// is 69 * 9 = 621.
int32_t cellIndex(int32_t o, int32_t s, int32_t p) {
    return kSignalCount * kPeriodCount * o + kPeriodCount * s + p;
}

// Binds every signal table to storage of its own for one test and restores the previous bindings after,
// so the runtime's own onset and filter storage stays as the module started it.
struct BoundSignals {
    std::vector<int32_t> words = std::vector<int32_t>(kSignalWordCount, 0);
    std::vector<int32_t> before = std::vector<int32_t>(kSignalWordCount, 0);
    // Value cells start at zero so the comparison tests only need to seed the cells they use.
    std::vector<double> values = std::vector<double>(kSignalCellCount, 0.0);
    std::vector<double> beforeValues = std::vector<double>(kSignalCellCount, 0.0);
    // Time and price cells start at -1, the not-set marker the module's own storage starts with,
    // so a seeded or recorded onset differs from an untouched cell.
    std::vector<int32_t> times = std::vector<int32_t>(kSignalCellCount, -1);
    std::vector<int32_t> beforeTimes = std::vector<int32_t>(kSignalCellCount, -1);
    std::vector<double> prices = std::vector<double>(kSignalCellCount, -1.0);
    std::vector<double> beforePrices = std::vector<double>(kSignalCellCount, -1.0);
    std::vector<int32_t> filters = std::vector<int32_t>(kSignalCellCount, 0);

    // These are captured by default member initializers before the constructor body rebinds the
    // globals, and the destructor writes them back.
    int32_t* savedTab = SignalTab;
    // The previous tables are pointers to const, so the functions read them while the tests seed
    // them through the owned vectors.
    const int32_t* savedBefore = BeforeSignalTab;
    double* savedValue = SignalTabValue;
    const double* savedBeforeValue = BeforeSignalTabValue;
    int32_t* savedTime = SignalTabTime;
    const int32_t* savedBeforeTime = BeforeSignalTabTime;
    double* savedPrice = SignalTabPrice;
    const double* savedBeforePrice = BeforeSignalTabPrice;
    int32_t* savedFilter = SignalFilterTab;

    BoundSignals() {
        SignalTab = words.data();
        BeforeSignalTab = before.data();
        SignalTabValue = values.data();
        BeforeSignalTabValue = beforeValues.data();
        SignalTabTime = times.data();
        BeforeSignalTabTime = beforeTimes.data();
        SignalTabPrice = prices.data();
        BeforeSignalTabPrice = beforePrices.data();
        SignalFilterTab = filters.data();
    }
    ~BoundSignals() {
        SignalTab = savedTab;
        BeforeSignalTab = savedBefore;
        SignalTabValue = savedValue;
        BeforeSignalTabValue = savedBeforeValue;
        SignalTabTime = savedTime;
        BeforeSignalTabTime = savedBeforeTime;
        SignalTabPrice = savedPrice;
        BeforeSignalTabPrice = savedBeforePrice;
        SignalFilterTab = savedFilter;
    }
    // Copying is deleted so that each binding is restored exactly once.
    BoundSignals(const BoundSignals&) = delete;
    BoundSignals& operator=(const BoundSignals&) = delete;
};

// Names each generated test after the case's name field, which must be unique and a valid
// identifier.
template <typename T>
std::string caseName(const ::testing::TestParamInfo<T>& info) {
    return info.param.name;
}

// ---- Storage the entry point does not bind ----------------------------------------------------------

TEST(SignalRuntimeStorage, StartsNotSetWithFiltersZeroAndNoPointSize) {
    // Runs unbound, so it sees the module's own storage as it starts: times and prices -1, filters
    // 0, SYS_POINT 0.0. The bound tests never write to these.
    for (int32_t c = 0; c < kSignalCellCount; ++c) {
        ASSERT_EQ(SignalTabTime[c], -1) << c;
        ASSERT_EQ(BeforeSignalTabTime[c], -1) << c;
        ASSERT_EQ(SignalTabPrice[c], -1.0) << c;
        ASSERT_EQ(BeforeSignalTabPrice[c], -1.0) << c;
        ASSERT_EQ(SignalFilterTab[c], 0) << c;
    }
    EXPECT_EQ(SYS_POINT, 0.0);
}

// ---- Masked bits ------------------------------------------------------------------------------------

struct MaskedCase {
    const char* name;
    int32_t word;
    int32_t period;
    int32_t expected;
};

class MaskedBit : public ::testing::TestWithParam<MaskedCase> {};

// Get_Signal reads the current word and Get_Previous_Signal the previous one, and each returns the
// masked bit's own value rather than 0 or 1. Moving the word to the previous table and clearing
// the current one shows that each function ignores the other table.
TEST_P(MaskedBit, IsTheBitsOwnValueInTheRightTable) {
    const MaskedCase& c = GetParam();
    BoundSignals t;
    t.words[wordIndex(7, 12)] = c.word;
    EXPECT_EQ(Get_Signal(7, 12, c.period), c.expected);
    EXPECT_EQ(Get_Previous_Signal(7, 12, c.period), 0);
    t.words[wordIndex(7, 12)] = 0;
    t.before[wordIndex(7, 12)] = c.word;
    EXPECT_EQ(Get_Previous_Signal(7, 12, c.period), c.expected);
    EXPECT_EQ(Get_Signal(7, 12, c.period), 0);
}

// Period p tests bit p, so 0x1FF at period 3 gives 8, and 0x1F7, whose bit 3 is clear, gives 0.
// Period -1 selects bit 31, and period 33 selects bit 1, as a shift count taken modulo 32.
INSTANTIATE_TEST_SUITE_P(Signals, MaskedBit,
                         ::testing::Values(MaskedCase{"M1", 0x1, 0, 1}, MaskedCase{"M30IsEight", 0x1FF, 3, 8},
                                           MaskedCase{"M30Clear", 0x1F7, 3, 0},
                                           MaskedCase{"MNIs256", 0x100, 8, 256},
                                           MaskedCase{"MinusOneIsBit31", INT_MIN | 1, -1, INT_MIN},
                                           MaskedCase{"ShiftTakenModulo32", 0x2, 33, 2}),
                         caseName<MaskedCase>);

// ---- Set_Signal -------------------------------------------------------------------------------------

struct SetSignalCase {
    const char* name;
    bool wasOn;  // bit in BeforeSignalTab
    bool isOn;   // bit in SignalTab before the call
    int32_t state;
    double value;
    bool expectOn;
    int32_t expectTime;
    double expectPrice;
    double expectValue;
};

class SetSignal : public ::testing::TestWithParam<SetSignalCase> {};

// Period 5 of object 12, signal 40 is seeded with onset time 111, price 2.5 and value 7.0. Bits 8
// and 0 of the same word must survive the call.
TEST_P(SetSignal, ChangesBitOnsetAndValue) {
    const SetSignalCase& c = GetParam();
    BoundSignals t;
    const int32_t o = 12, s = 40, p = 5;
    const int32_t otherBits = (1 << 8) | (1 << 0);
    // isOn and wasOn are seeded in separate tables so that a case can show which one decides the
    // onset.
    t.words[wordIndex(o, s)] = otherBits | (c.isOn ? 1 << p : 0);
    t.before[wordIndex(o, s)] = c.wasOn ? 1 << p : 0;
    t.times[cellIndex(o, s, p)] = 111;
    t.prices[cellIndex(o, s, p)] = 2.5;
    t.values[cellIndex(o, s, p)] = 7.0;
    // TimeCurrent and Bid are module globals; the expected 500 and 1.25 show that Set_Signal
    // copies them into a new onset.
    TimeCurrent = 500;
    Bid = 1.25;

    // State 1 sets the bit, and 0 or 2 clears it. Going from off in the previous table to state 1
    // records TimeCurrent and Bid. Going from on to off resets time and price to -1. Otherwise
    // both are kept.
    Set_Signal(o, s, p, c.state, c.value);

    EXPECT_EQ(t.words[wordIndex(o, s)], otherBits | (c.expectOn ? 1 << p : 0));
    // Set_Signal leaves the previous word as it was.
    EXPECT_EQ(t.before[wordIndex(o, s)], c.wasOn ? 1 << p : 0);
    EXPECT_EQ(t.times[cellIndex(o, s, p)], c.expectTime);
    EXPECT_EQ(t.prices[cellIndex(o, s, p)], c.expectPrice);
    // NaN never compares equal, so the NaN case is checked with isnan instead.
    if (std::isnan(c.expectValue)) {
        EXPECT_TRUE(std::isnan(t.values[cellIndex(o, s, p)]));
    } else {
        EXPECT_EQ(t.values[cellIndex(o, s, p)], c.expectValue);
    }
    // Neighbouring periods keep their onset.
    EXPECT_EQ(t.times[cellIndex(o, s, p - 1)], -1);
    EXPECT_EQ(t.times[cellIndex(o, s, p + 1)], -1);
}

// A value of -1.0 leaves the stored 7.0 in place, whether setting or clearing, unlike Set_Rule,
// which stores -1.0. NaN is not treated as that marker and is stored as given.
INSTANTIATE_TEST_SUITE_P(
    Signals, SetSignal,
    ::testing::Values(
        SetSignalCase{"CameOnRecordsTimeAndBid", false, false, 1, 3.0, true, 500, 1.25, 3.0},
        // The onset test looks at the previous table, not at the word being changed.
        SetSignalCase{"CameOnThoughCurrentBitAlreadySet", false, true, 1, 3.0, true, 500, 1.25, 3.0},
        SetSignalCase{"StillOnKeepsOnset", true, true, 1, 4.0, true, 111, 2.5, 4.0},
        SetSignalCase{"WentOffClearsOnset", true, true, 0, 4.0, false, -1, -1.0, 4.0},
        SetSignalCase{"StillOffKeepsOnset", false, false, 0, 4.0, false, 111, 2.5, 4.0},
        SetSignalCase{"StateTwoActsAsOff", true, true, 2, 4.0, false, -1, -1.0, 4.0},
        SetSignalCase{"MinusOneLeavesValueWhenSetting", false, false, 1, -1.0, true, 500, 1.25, 7.0},
        SetSignalCase{"MinusOneLeavesValueWhenClearing", true, true, 0, -1.0, false, -1, -1.0, 7.0},
        SetSignalCase{"NaNValueIsStored", true, true, 1, kNaN, true, 111, 2.5, kNaN}),
    caseName<SetSignalCase>);

TEST(SignalAccessors, ReadAndWriteTheCellOfTheirOwnTable) {
    BoundSignals t;
    const int32_t o = 59, s = 68, p = 8;  // the last cell of every table
    // Writes through the setters and seeds the previous tables directly, then reads every cell
    // back through the getters of both tables.
    Set_Signal_Value(o, s, p, 1.5);
    Set_Signal_Time(o, s, p, 42);
    Set_Signal_Price(o, s, p, 1.1);
    t.beforeValues[cellIndex(o, s, p)] = 2.5;
    t.beforeTimes[cellIndex(o, s, p)] = 41;
    t.beforePrices[cellIndex(o, s, p)] = 1.0;

    // The last object, signal and period must map to the last index of each table, so a wrong
    // stride would land elsewhere or out of range.
    EXPECT_EQ(t.values[kSignalCellCount - 1], 1.5);
    EXPECT_EQ(t.times[kSignalCellCount - 1], 42);
    EXPECT_EQ(t.prices[kSignalCellCount - 1], 1.1);
    EXPECT_EQ(SValue(o, s, p), 1.5);
    EXPECT_EQ(STime(o, s, p), 42);
    EXPECT_EQ(SPrice(o, s, p), 1.1);
    EXPECT_EQ(Get_Previous_Signal_Value(o, s, p), 2.5);
    EXPECT_EQ(Get_Previous_Signal_Time(o, s, p), 41);
    EXPECT_EQ(Get_Previous_Signal_Price(o, s, p), 1.0);
    // Object 1, signal 0, period 0 is cell 621: the object stride covers 69 signals of 9 periods.
    Set_Signal_Value(1, 0, 0, 9.0);
    EXPECT_EQ(t.values[621], 9.0);
}

// ---- Bit-set tests ----------------------------------------------------------------------------------

enum class BitTest { AndS, OrS, AndPS, OrPS, AndAnglePlus, AndAngleMinus };

struct BitCase {
    const char* name;
    BitTest test;
    int32_t current;
    int32_t previous;
    // Six period numbers, where -1 marks a slot with no period.
    int32_t p[6];
    bool expected;
};

class SignalBitTest : public ::testing::TestWithParam<BitCase> {};

TEST_P(SignalBitTest, MasksTheGivenPeriods) {
    const BitCase& c = GetParam();
    BoundSignals t;
    // The current and previous words are seeded separately so the AndPS and OrPS cases can show
    // which table is read.
    t.words[wordIndex(20, 30)] = c.current;
    t.before[wordIndex(20, 30)] = c.previous;
    const int32_t* p = c.p;
    bool result = false;
    switch (c.test) {
        case BitTest::AndS:
            result = AndS(20, 30, p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case BitTest::OrS:
            result = OrS(20, 30, p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case BitTest::AndPS:
            result = AndPS(20, 30, p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case BitTest::OrPS:
            result = OrPS(20, 30, p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case BitTest::AndAnglePlus:
            // AndAngle is called with angles of both signs; in these cases it gives the same
            // answer as AndS on the same periods.
            result = AndAngle(20, 30, 45.0, p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case BitTest::AndAngleMinus:
            result = AndAngle(20, 30, -45.0, p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
    }
    EXPECT_EQ(result, c.expected);
}

// Bits of periods 0 to 4, and of periods 0 to 5.
constexpr int32_t kBits0To4 = 0x1F;
constexpr int32_t kBits0To5 = 0x3F;

// AndS needs every listed period's bit and OrS any of them. {2, -1, 5} fails because bit 5 is
// clear, so a period after a -1 still counts. With all six slots -1, AndS tests bit 31 alone: it
// is true for INT_MIN and false for 0x1FF. The Sixth cases show the last slot is checked. AndPS
// and OrPS see only the previous word.
INSTANTIATE_TEST_SUITE_P(
    Signals, SignalBitTest,
    ::testing::Values(
        BitCase{"AndSOneBitSet", BitTest::AndS, 1 << 2, 0, {2, -1, -1, -1, -1, -1}, true},
        BitCase{"AndSOneBitClear", BitTest::AndS, 1 << 3, 0, {2, -1, -1, -1, -1, -1}, false},
        BitCase{"AndSNeedsEveryBit", BitTest::AndS, 1 << 2, 0, {2, 4, -1, -1, -1, -1}, false},
        BitCase{"AndSAllBitsSet", BitTest::AndS, (1 << 2) | (1 << 4), 0, {2, 4, -1, -1, -1, -1}, true},
        BitCase{"AndSMinusOneInTheMiddleSkipped", BitTest::AndS, 1 << 2, 0, {2, -1, 5, -1, -1, -1}, false},
        BitCase{"AndSSixthPeriodCounts", BitTest::AndS, kBits0To4, 0, {0, 1, 2, 3, 4, 5}, false},
        BitCase{"AndSSixPeriodsSet", BitTest::AndS, kBits0To5, 0, {0, 1, 2, 3, 4, 5}, true},
        BitCase{"AndSFirstMinusOneIsBit31", BitTest::AndS, INT_MIN, 0, {-1, -1, -1, -1, -1, -1}, true},
        BitCase{"AndSFirstMinusOneNotPeriods", BitTest::AndS, 0x1FF, 0, {-1, -1, -1, -1, -1, -1}, false},
        BitCase{"OrSEitherBit", BitTest::OrS, 1 << 4, 0, {2, 4, -1, -1, -1, -1}, true},
        BitCase{"OrSNoBit", BitTest::OrS, 1 << 3, 0, {2, 4, -1, -1, -1, -1}, false},
        BitCase{"OrSSixthPeriodCounts", BitTest::OrS, 1 << 5, 0, {0, 1, 2, 3, 4, 5}, true},
        BitCase{"AndPSIgnoresCurrent", BitTest::AndPS, 0x1FF, 0, {2, -1, -1, -1, -1, -1}, false},
        BitCase{"AndPSReadsPrevious", BitTest::AndPS, 0, (1 << 2) | (1 << 6), {2, 6, -1, -1, -1, -1}, true},
        BitCase{"OrPSIgnoresCurrent", BitTest::OrPS, 0x1FF, 0, {2, 4, -1, -1, -1, -1}, false},
        BitCase{"OrPSReadsPrevious", BitTest::OrPS, 0, 1 << 4, {2, 4, -1, -1, -1, -1}, true},
        BitCase{"AndAnglePositiveIsAndS", BitTest::AndAnglePlus, 1 << 2, 0, {2, 4, -1, -1, -1, -1}, false},
        BitCase{"AndAngleNegativeIsAndS", BitTest::AndAngleMinus, 1 << 2, 0, {2, 4, -1, -1, -1, -1}, false},
        BitCase{"AndAnglePositiveSet", BitTest::AndAnglePlus, 0x14, 0, {2, 4, -1, -1, -1, -1}, true},
        BitCase{"AndAngleNegativeSet", BitTest::AndAngleMinus, 0x14, 0, {2, 4, -1, -1, -1, -1}, true}),
    caseName<BitCase>);

// ---- Reductions and Fmod ----------------------------------------------------------------------------

struct ReduceCase {
    const char* name;
    bool small;  // All_s instead of All
    int32_t word;
    int32_t m[6];
    int32_t expected;
};

class SignalReduction : public ::testing::TestWithParam<ReduceCase> {};

// All takes six moduli and All_s three, and -1 means no modulus. With no modulus, the results
// match a truncating remainder by 64 for All (511 gives 63, -300 gives -44) and by 8 for All_s
// (511 gives 7, -300 gives -4). The given moduli then apply in order: {16, 6} gives 15, then 15 %
// 6 = 3, where the reverse order would give 1.
TEST_P(SignalReduction, ReducesTheWordWithFmod) {
    const ReduceCase& c = GetParam();
    BoundSignals t;
    t.words[wordIndex(3, 9)] = c.word;
    const int32_t* m = c.m;
    EXPECT_EQ(c.small ? All_s(3, 9, m[0], m[1], m[2]) : All(3, 9, m[0], m[1], m[2], m[3], m[4], m[5]),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalReduction,
    ::testing::Values(ReduceCase{"AllKeepsM1ToH4", false, 0x1FF, {-1, -1, -1, -1, -1, -1}, 63},
                      ReduceCase{"AllSmallKeepsM1ToM15", true, 0x1FF, {-1, -1, -1, -1, -1, -1}, 7},
                      ReduceCase{"AllWithModulus16", false, 0x1FF, {16, -1, -1, -1, -1, -1}, 15},
                      ReduceCase{"AllModuliInOrder", false, 0x1FF, {16, 6, -1, -1, -1, -1}, 3},
                      ReduceCase{"AllSkipsMinusOne", false, 0x1FF, {-1, 16, -1, -1, -1, 4}, 3},
                      ReduceCase{"AllSixthModulusCounts", false, 0x1FF, {-1, -1, -1, -1, -1, 2}, 1},
                      ReduceCase{"AllSmallWithModulus", true, 0x1FF, {4, -1, -1, -1, -1, -1}, 3},
                      ReduceCase{"AllNegativeKeepsSign", false, -300, {-1, -1, -1, -1, -1, -1}, -44},
                      ReduceCase{"AllSmallNegativeKeepsSign", true, -300, {-1, -1, -1, -1, -1, -1}, -4}),
    caseName<ReduceCase>);

struct FmodCase {
    const char* name;
    int32_t a;
    int32_t b;
    int32_t expected;
};

class FmodSign : public ::testing::TestWithParam<FmodCase> {};

// Fmod truncates toward zero, so the remainder takes the dividend's sign: -7 by 3 gives -1, and 7
// by -3 gives 1. INT_MIN by -1 is expected to give 0. INT_MIN by 3 gives -2, since -2147483648 =
// -715827882 * 3 - 2.
TEST_P(FmodSign, TruncatesWithTheSignOfTheDividend) {
    EXPECT_EQ(Fmod(GetParam().a, GetParam().b), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, FmodSign,
    ::testing::Values(FmodCase{"PositiveByPositive", 7, 3, 1}, FmodCase{"NegativeByPositive", -7, 3, -1},
                      FmodCase{"PositiveByNegative", 7, -3, 1}, FmodCase{"NegativeByNegative", -7, -3, -1},
                      FmodCase{"Exact", 6, 3, 0}, FmodCase{"SmallerThanDivisor", 2, 5, 2},
                      FmodCase{"MostNegativeByMinusOne", INT_MIN, -1, 0},
                      FmodCase{"MostNegativeByThree", INT_MIN, 3, -2},
                      FmodCase{"LargestByTwo", INT_MAX, 2, 1}),
    caseName<FmodCase>);

// ---- Value comparisons ------------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    // Writes into the bound vectors before the predicate runs.
    std::function<void(BoundSignals&)> setup;
    // Calls the module function under test, which reads the globals, so it must run while the
    // test's BoundSignals is alive.
    std::function<bool()> predicate;
    bool expected;
};

class SignalValueComparison : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SignalValueComparison, ComparesAtTheLastPeriodGiven) {
    BoundSignals t;
    GetParam().setup(t);
    EXPECT_EQ(GetParam().predicate(), GetParam().expected);
}

// Object 4 against object 5 on signal 14; object 8's angle (33) against signal 34.
void aboveAtM1(BoundSignals& t) {
    // At period 0, object 4's signal 14 is above object 5's.
    t.values[cellIndex(4, 14, 0)] = 5.0;
    t.values[cellIndex(5, 14, 0)] = 1.0;
}
// Adds period 3, where the order is reversed, so periods 0 and 3 give opposite answers.
void aboveAtM1BelowAtM30(BoundSignals& t) {
    aboveAtM1(t);
    t.values[cellIndex(4, 14, 3)] = 1.0;
    t.values[cellIndex(5, 14, 3)] = 5.0;
}
// NaN goes into object 4's signal 14 and object 8's angle at period 0, with a finite reference in
// signal 34, so each comparison sets NaN against a number.
void nanAtM1(BoundSignals& t) {
    t.values[cellIndex(4, 14, 0)] = kNaN;
    t.values[cellIndex(8, 33, 0)] = kNaN;
    t.values[cellIndex(8, 34, 0)] = 1.0;
}
// Writes object 8's angle (signal 33) and its reference (signal 34) at one period; the reference
// defaults to 0.0.
void angle(BoundSignals& t, int32_t p, double a, double reference = 0.0) {
    t.values[cellIndex(8, 33, p)] = a;
    t.values[cellIndex(8, 34, p)] = reference;
}
// ORs the bit in, so several signals or periods can be switched on for one case.
void signalOn(BoundSignals& t, int32_t s, int32_t p) {
    t.words[wordIndex(8, s)] |= 1 << p;
}

// Above and Below compare object 4 with object 5 on signal 14 and answer for the last period given
// that is not -1: periods (0, 3) report period 3, (3, -1, 0) report period 0, and a 3 in the final
// argument overrides earlier zeros. AngleUp and AngleDown compare the angle with its reference
// strictly, so equal values are false. AngleAbove and AngleBelow compare it with a level, also
// strictly, at the last period given. Any NaN makes every one of these comparisons false.
INSTANTIATE_TEST_SUITE_P(
    Signals, SignalValueComparison,
    ::testing::Values(
        ValueCase{"AboveOnePeriod", aboveAtM1, [] { return Above(4, 5, 0); }, true},
        ValueCase{"BelowOnePeriod", aboveAtM1, [] { return Below(4, 5, 0); }, false},
        ValueCase{"AboveReportsLastPeriodOnly", aboveAtM1BelowAtM30,
                  [] { return Above(4, 5, 0, 3, -1, -1, -1, -1); }, false},
        ValueCase{"BelowReportsLastPeriodOnly", aboveAtM1BelowAtM30, [] { return Below(4, 5, 0, 3); }, true},
        ValueCase{"AboveSkipsMinusOne", aboveAtM1BelowAtM30, [] { return Above(4, 5, 3, -1, 0, -1, -1, -1); },
                  true},
        ValueCase{"AboveFifthPeriodCounts", aboveAtM1BelowAtM30, [] { return Above(4, 5, 0, 0, 0, 0, 0, 3); },
                  false},
        ValueCase{"AboveNaNIsFalse", nanAtM1, [] { return Above(4, 5, 0); }, false},
        ValueCase{"BelowNaNIsFalse", nanAtM1, [] { return Below(4, 5, 0); }, false},
        ValueCase{"AngleUp", [](BoundSignals& t) { angle(t, 2, 3.0, 2.0); }, [] { return AngleUp(8, 2); },
                  true},
        ValueCase{"AngleDownEqualIsFalse", [](BoundSignals& t) { angle(t, 2, 2.0, 2.0); },
                  [] { return AngleDown(8, 2); }, false},
        ValueCase{"AngleUpNaNIsFalse", nanAtM1, [] { return AngleUp(8, 0); }, false},
        ValueCase{"AngleDownNaNIsFalse", nanAtM1, [] { return AngleDown(8, 0); }, false},
        ValueCase{"AngleAboveLevel", [](BoundSignals& t) { angle(t, 1, 10.5); },
                  [] { return AngleAbove(8, 10.0, 1); }, true},
        ValueCase{"AngleAboveLevelIsStrict", [](BoundSignals& t) { angle(t, 1, 10.0); },
                  [] { return AngleAbove(8, 10.0, 1); }, false},
        ValueCase{"AngleAboveNaNIsFalse", nanAtM1, [] { return AngleAbove(8, -1e300, 0); }, false},
        ValueCase{"AngleBelowNaNIsFalse", nanAtM1, [] { return AngleBelow(8, 1e300, 0); }, false},
        ValueCase{"AngleBelowLastPeriod",
                  [](BoundSignals& t) {
                      // Period 0 alone would pass (-20 < -10), but period 4, the last one given,
                      // holds 0.0 and decides the result.
                      angle(t, 0, -20.0);
                      angle(t, 4, 0.0);
                  },
                  [] { return AngleBelow(8, -10.0, 0, 4); }, false},
        ValueCase{"DivergenceSignal6NegativeAngle",
                  [](BoundSignals& t) {
                      // AngleDivergence is true when signal 6 is on with a negative angle or
                      // signal 7 is on with a positive one, at the period given.
                      signalOn(t, 6, 4);
                      angle(t, 4, -0.5);
                  },
                  [] { return AngleDivergence(8, 4); }, true},
        ValueCase{"DivergenceSignal6PositiveAngle",
                  [](BoundSignals& t) {
                      signalOn(t, 6, 4);
                      angle(t, 4, 0.5);
                  },
                  [] { return AngleDivergence(8, 4); }, false},
        ValueCase{"DivergenceSignal7PositiveAngle",
                  [](BoundSignals& t) {
                      signalOn(t, 7, 4);
                      angle(t, 4, 0.5);
                  },
                  [] { return AngleDivergence(8, 4); }, true},
        ValueCase{"DivergenceZeroAngle",
                  [](BoundSignals& t) {
                      // A zero angle fails even with both signals on, since it is neither negative
                      // nor positive.
                      signalOn(t, 6, 4);
                      signalOn(t, 7, 4);
                      angle(t, 4, 0.0);
                  },
                  [] { return AngleDivergence(8, 4); }, false}),
    caseName<ValueCase>);

// ---- Signal filters ---------------------------------------------------------------------------------

struct SignalFilterCase {
    const char* name;
    int32_t signal;
    int32_t period;
    int32_t expectedCells;
};

class SignalFilterSelection : public ::testing::TestWithParam<SignalFilterCase> {};

// SetSignalFilter(value, object, signal, period) targets object 3 here, and -1 for signal or
// period means all of them. Every cell of every object is checked, so a write outside object 3
// would fail.
TEST_P(SignalFilterSelection, WritesExactlyTheSelectedCells) {
    const SignalFilterCase& c = GetParam();
    BoundSignals t;
    SetSignalFilter(5, 3, c.signal, c.period);
    int32_t written = 0;
    for (int32_t o = 0; o < kObjectCount; ++o) {
        for (int32_t s = 0; s < kSignalCount; ++s) {
            for (int32_t p = 0; p < kPeriodCount; ++p) {
                const bool selected =
                    o == 3 && (c.signal == -1 || s == c.signal) && (c.period == -1 || p == c.period);
                ASSERT_EQ(GetSignalFilter(o, s, p), selected ? 5 : 0) << o << "/" << s << "/" << p;
                written += selected;
            }
        }
    }
    // The counts are 69 signals for one period, 9 periods for one signal, and 69 * 9 = 621 cells
    // for a whole object.
    EXPECT_EQ(written, c.expectedCells);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalFilterSelection,
                         ::testing::Values(SignalFilterCase{"OneCell", 17, 4, 1},
                                           SignalFilterCase{"AllSignalsOfOnePeriod", -1, 4, 69},
                                           SignalFilterCase{"AllPeriodsOfOneSignal", 17, -1, 9},
                                           SignalFilterCase{"WholeObject", -1, -1, 621}),
                         caseName<SignalFilterCase>);

// Writes filters with several values, including a negative one, at object 0, at the last object
// 59, and at the last signal and period. It then checks that the reset leaves every cell zero.
TEST(SignalFilters, ResetClearsEveryCell) {
    BoundSignals t;
    SetSignalFilter(7, 0, -1, -1);
    SetSignalFilter(-3, 59, -1, -1);
    SetSignalFilter(1, 30, 68, 8);
    ResetSignalFilters();
    for (int32_t c = 0; c < kSignalCellCount; ++c)
        ASSERT_EQ(t.filters[c], 0) << c;
}

}  // namespace
