// The rule cases the entry point is checked against, shared by the tests of MR_EntryRules.so and of the
// Windows DLLs: tables a terminal would pass, and what the eighteen rules must record in them.
#ifndef MR_ENTRYRULES_TESTS_RULE_CASES_H
#define MR_ENTRYRULES_TESTS_RULE_CASES_H

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "entry_tables.h"

namespace rule_cases {

// Fed into value cells so that comparisons against it fail and it never counts as non-zero.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The value a cell holds when it acts as a switch rather than a number; Set uses it when no value
// is given.
inline constexpr double kFlag = -1.0;

inline bool sameDouble(double a, double b) {
    // Bit for bit, so 0.0 and -0.0 differ; any NaN matches any NaN.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- The all-zero call ------------------------------------------------------------------------------

struct Setting {
    // op and prop pick the rule word, rule picks its bit, and value is the double the matching
    // cell must then hold.
    int32_t op;
    int32_t prop;
    int32_t rule;
    double value;
};

// Everything the eighteen rules record when every signal word and every value is 0: the unconditional
// settings, and the triggers whose conditions hold on zeros (a signal that is off, a count that is 0).
// Raw numbers on purpose, so the name table of the rule sources is checked too.
inline const std::vector<Setting> kAllZeroSettings = {
    // B: exits while the H4 signals are off, steps, rule numbers
    {4, 2, 1, kFlag},
    {3, 2, 1, kFlag},
    {0, 8, 1, 30},
    {0, 9, 1, 60},
    {0, 3, 1, 1},
    {1, 8, 1, 30},
    {1, 9, 1, 60},
    {1, 3, 1, 1},
    {3, 3, 1, 1},
    {3, 6, 1, 0},
    {4, 3, 1, 1},
    {4, 6, 1, 0},
    // C
    {4, 2, 2, kFlag},
    {3, 2, 2, kFlag},
    {0, 8, 2, 20},
    {0, 9, 2, 60},
    {0, 3, 2, 2},
    {1, 8, 2, 20},
    {1, 9, 2, 60},
    {1, 3, 2, 2},
    {3, 3, 2, 2},
    {3, 6, 2, 0},
    {4, 3, 2, 2},
    {4, 6, 2, 0},
    // D
    {2, 1, 3, kFlag},
    {2, 19, 3, 2880},
    // E
    {0, 9, 4, 60},
    {0, 3, 4, 4},
    {1, 9, 4, 60},
    {1, 3, 4, 4},
    {3, 3, 4, 4},
    {3, 6, 4, 0},
    {4, 3, 4, 4},
    {4, 6, 4, 0},
    // F
    {0, 9, 5, 60},
    {0, 3, 5, 5},
    {1, 9, 5, 60},
    {1, 3, 5, 5},
    {3, 3, 5, 5},
    {3, 6, 5, 0},
    {4, 3, 5, 5},
    {4, 6, 5, 0},
    // G: a momentum of 0 is both >= 0 and <= 0
    {0, 9, 6, 2},
    {1, 9, 6, 2},
    {4, 2, 6, kFlag},
    {3, 2, 6, kFlag},
    // H: no trades, so DIRECTIONTYPE 0 and both lots from ILOT (0)
    {2, 1, 7, kFlag},
    {2, 8, 7, 10},
    {2, 11, 7, 2},
    {2, 12, 7, 0},
    {2, 16, 7, 0},
    {2, 17, 7, 0},
    {4, 3, 7, 7},
    {3, 3, 7, 7},
    {0, 3, 7, 7},
    {1, 3, 7, 7},
    {2, 13, 7, 5},
    {2, 26, 7, 0},
    {2, 25, 7, 0},
    {2, 29, 7, 0},
    {2, 28, 7, 0},
    // I
    {0, 12, 8, 5},
    {0, 14, 8, 0.2},
    {1, 12, 8, 5},
    {1, 14, 8, 0.2},
    {4, 3, 8, 8},
    {3, 3, 8, 8},
    {1, 3, 8, 8},
    {0, 3, 8, 8},
    {0, 8, 8, 20},
    {1, 8, 8, 20},
    {3, 6, 8, 50},
    {4, 6, 8, 50},
    // J
    {2, 1, 9, kFlag},
    {4, 6, 9, 100},
    {4, 3, 9, 9},
    {3, 6, 9, 100},
    {3, 3, 9, 9},
    // K: no trades, so EXIT
    {2, 1, 10, kFlag},
    {2, 8, 10, 20},
    {2, 9, 10, 1},
    {4, 6, 10, 0},
    {4, 3, 10, 10},
    {3, 6, 10, 0},
    {3, 3, 10, 10},
    {5, 2, 10, kFlag},
    // L: exits while no M15/M30 signal is on
    {4, 2, 11, kFlag},
    {3, 2, 11, kFlag},
    {0, 3, 11, 11},
    {3, 3, 11, 11},
    {1, 3, 11, 11},
    {4, 3, 11, 11},
    {3, 6, 11, 0},
    {4, 6, 11, 0},
    // M
    {4, 2, 12, kFlag},
    {3, 2, 12, kFlag},
    {0, 3, 12, 12},
    {3, 3, 12, 12},
    {1, 3, 12, 12},
    {4, 3, 12, 12},
    // N: reversal objects quiet, so exits and take profits
    {4, 2, 13, kFlag},
    {3, 2, 13, kFlag},
    {1, 31, 13, 40},
    {0, 31, 13, 40},
    {0, 3, 13, 13},
    {3, 3, 13, 13},
    {1, 3, 13, 13},
    {4, 3, 13, 13},
    {3, 6, 13, 200},
    {4, 6, 13, 200},
    // O: inside the band (Ask 0 is not above MAX 0, Bid 0 not below MIN 0)
    {2, 1, 14, kFlag},
    {2, 10, 14, 1},
    {2, 11, 14, 0},
    {2, 28, 14, 0},
    {2, 25, 14, 0},
    {2, 12, 14, 1},
    // P: no trades, so EXIT
    {2, 1, 15, kFlag},
    {5, 2, 15, kFlag},
    // R
    {2, 1, 17, kFlag},
    {2, 11, 17, 1},
    {2, 10, 17, 0},
    {2, 12, 17, 0},
};

// ---- Rule scenarios ---------------------------------------------------------------------------------

struct Expect {
    // Same cell addressing as Setting; set says whether the bit must end up set or clear.
    int32_t op;
    int32_t prop;
    int32_t rule;
    bool set;
    double value;
};
// The bit must be set; with no value given, the cell must hold kFlag.
inline Expect Set(int32_t op, int32_t prop, int32_t rule, double value = kFlag) {
    return {op, prop, rule, true, value};
}
// The bit must stay clear; the 0.0 here is never compared.
inline Expect Unset(int32_t op, int32_t prop, int32_t rule) {
    return {op, prop, rule, false, 0.0};
}

struct Scenario {
    // Becomes the gtest instance name, so it must be unique and limited to letters, digits and
    // underscores.
    const char* name;
    // Edits default-constructed tables before the call.
    std::function<void(EntryTables&)> setup;
    // Only these cells are checked after the call; every other cell may hold anything.
    std::vector<Expect> expect;
};

// Sets rule Q's bit in op's T_STATUS input word, as if the caller had already recorded that
// status; the case names call this a held buy or sell.
inline void holdQ(EntryTables& t, int32_t op) {
    t.ruleWord(op, T_STATUS) |= 1 << R_Q;
}

// Value 14 is set to the spread above value 15: with spread 6.5 the cells hold 10.0 and 3.5, a gap
// of 6.5, which enters, while spread 6.0 gives a gap of exactly 6.0, which does not.
inline void ruleABuy(EntryTables& t, double spread) {
    t.on(43, 16, P_M15);
    // Writes the before-call table, the word A_NeedsPreviousSignal later clears.
    t.wasOn(43, 23, P_M15);
    t.on(27, 6, P_M15);
    t.on(27, 0, P_M15);
    t.on(28, 7, P_M15);
    t.value(27, 14, P_M15) = 3.5 + spread;
    t.value(27, 15, P_M15) = 3.5;
}
// Mirror of the buy: value 15 is fixed at 7.0, so v14 of 0.5 gives a gap of -6.5, beyond minus
// six. A NaN v14 fails every comparison, so nothing enters.
inline void ruleASell(EntryTables& t, double v14) {
    t.on(43, 17, P_M15);
    t.wasOn(43, 23, P_M15);
    t.on(27, 6, P_M15);
    t.on(27, 1, P_M15);
    t.on(28, 7, P_M15);
    t.value(27, 14, P_M15) = v14;
    t.value(27, 15, P_M15) = 7.0;
}
// The case name puts the momentum of 0.0007 at the threshold. G_AngleLevelIsStrict lowers the M1
// value from 10.5 to 10.0 and the entry disappears.
inline void ruleGBuy(EntryTables& t) {
    t.on(23, 0, P_M1);
    t.value(23, 33, P_M1) = 10.5;
    t.value(23, 33, P_M5) = 5.5;
    t.value(52, 14, P_M1) = 0.0007;
}
// Shared by the three J cases; a held sell or a W1 signal added on top changes KEEPBUYSELL from 0
// to 1.
inline void ruleJUpTrend(EntryTables& t) {
    t.on(53, 18, P_H4);
    t.on(23, 0, P_M5);
}
// HMIN in rule L's sell slot is 1.2, so an Ask of 1.2 reaches the band edge and hedges, while
// 1.1999 stays inside. HEDGEPROFIT 2 gives PIPSTEP 30, against 40 for 3 in L_WiderStepAfterHedges.
inline void ruleLHedgeBand(EntryTables& t, double ask) {
    holdQ(t, OP_BUY);
    t.ask = ask;
    t.rvalue(OP_SELL, T_HMIN, R_L) = 1.2;
    t.rvalue(OP_SELL, T_HEDGEPROFIT, R_L) = 2;
    t.rvalue(OP_SELL, T_MAXTIME, R_L) = 2;
}
// One before-call H4 signal and three current ones on D1 and H4.
inline void rulePSell(EntryTables& t) {
    t.wasOn(13, 16, P_H4);
    t.on(13, 17, P_D1);
    t.on(17, 17, P_H4);
    t.on(15, 17, P_H4);
}
// Inputs shared by the two hedge-mode cases: a last order open time in rule P's slot and value 3
// at 57/11 on H4.
inline void rulePHedge(EntryTables& t) {
    t.rvalue(OP_BUYSELL, T_LASTORDEROPENTIME, R_P) = 5;
    t.value(57, 11, P_H4) = 3;
}

// Where a case checks another rule's cell (R over H, N after G), it pins the order the rules run
// in within one call.
inline const Scenario kScenarios[] = {
    {"A_BuyWhenSpreadAboveSix", [](EntryTables& t) { ruleABuy(t, 6.5); },
     {Set(OP_BUY, T_START, R_A), Set(OP_BUY, T_STATUS, R_A), Unset(OP_SELL, T_STATUS, R_A)}},
    {"A_SpreadOfSixIsNotEnough", [](EntryTables& t) { ruleABuy(t, 6.0); },
     {Unset(OP_BUY, T_START, R_A), Unset(OP_BUY, T_STATUS, R_A)}},
    {"A_NeedsPreviousSignal",
     [](EntryTables& t) {
         ruleABuy(t, 7.0);
         // Zeroes the whole before-call word holding 43/23, every period in it, then turns the
         // signal on now, so it exists only in the current tables.
         t.beforeSignal[EntryTables::signalWord(43, 23)] = 0;
         t.on(43, 23, P_M15);
     },
     {Unset(OP_BUY, T_STATUS, R_A)}},
    {"A_SellWhenSpreadBelowMinusSix", [](EntryTables& t) { ruleASell(t, 0.5); },
     {Set(OP_SELL, T_START, R_A), Set(OP_SELL, T_STATUS, R_A), Unset(OP_BUY, T_STATUS, R_A)}},
    {"A_NaNSpreadNeverEnters", [](EntryTables& t) { ruleASell(t, kNaN); }, {Unset(OP_SELL, T_STATUS, R_A)}},
    {"B_H4UpTrend", [](EntryTables& t) { t.on(43, 18, P_H4); },
     {Set(OP_BUY, T_START, R_B), Set(OP_BUY, T_STATUS, R_B), Unset(OP_EXITBUY, T_STATUS, R_B),
      Set(OP_EXITSELL, T_STATUS, R_B), Unset(OP_SELL, T_STATUS, R_B)}},
    {"C_H1DownTrend", [](EntryTables& t) { t.on(43, 19, P_H1); },
     {Set(OP_SELL, T_STATUS, R_C), Unset(OP_EXITSELL, T_STATUS, R_C), Set(OP_EXITBUY, T_STATUS, R_C),
      Unset(OP_SELL, T_STATUS, R_B)}},
    {"D_ExitModeFirstMatchWins",
     [](EntryTables& t) {
         // Both D1 trend signals are on, and the first match gives EXITMODE 0; with only 18 on,
         // the next case gets 1.
         t.on(53, 19, P_D1);
         t.on(53, 18, P_D1);
     },
     {Set(OP_BUYSELL, T_EXITMODE, R_D, 0)}},
    {"D_ExitModeOnUpTrend", [](EntryTables& t) { t.on(53, 18, P_D1); }, {Set(OP_BUYSELL, T_EXITMODE, R_D, 1)}},
    {"D_M30Triggers",
     [](EntryTables& t) {
         // The M30 signals alone set buy and exit-sell statuses but leave START clear.
         t.on(33, 18, P_M30);
         t.on(33, 21, P_M30);
     },
     {Set(OP_BUY, T_STATUS, R_D), Set(OP_EXITSELL, T_STATUS, R_D), Unset(OP_SELL, T_STATUS, R_D),
      Unset(OP_EXITBUY, T_STATUS, R_D), Unset(OP_BUY, T_START, R_D)}},
    {"E_NeedsAllThreePeriods",
     [](EntryTables& t) {
         // 53/18 is on for only two of the three periods, so the buy stays clear while the M30
         // signal still sets exit-sell.
         t.on(38, 18, P_M30);
         t.on(53, 18, P_M5);
         t.on(53, 18, P_M15);
     },
     {Unset(OP_BUY, T_STATUS, R_E), Set(OP_EXITSELL, T_STATUS, R_E)}},
    {"E_BuyEntry",
     [](EntryTables& t) {
         // With M5, M15 and M30 all on, the buy entry appears.
         t.on(38, 18, P_M30);
         for (int32_t p : {P_M5, P_M15, P_M30}) t.on(53, 18, p);
     },
     {Set(OP_BUY, T_START, R_E), Set(OP_BUY, T_STATUS, R_E)}},
    {"E_HeldBuyExitsSell",
     [](EntryTables& t) {
         // A held buy plus M30 signal 36/1 exits the sell side but not the buy side.
         holdQ(t, OP_BUY);
         t.on(36, 1, P_M30);
     },
     {Set(OP_EXITSELL, T_STATUS, R_E), Unset(OP_EXITBUY, T_STATUS, R_E)}},
    {"E_PipStepFromThirdTrade",
     [](EntryTables& t) {
         // The step starts at three buy trades: 3 gives PIPSTEP 60, while 2.99 on the sell side
         // falls short and leaves it clear.
         t.rvalue(OP_BUY, T_BUYNBRTRADE, R_E) = 3;
         t.rvalue(OP_SELL, T_SELLNBRTRADE, R_E) = 2.99;
     },
     {Set(OP_BUY, T_PIPSTEP, R_E, 60), Unset(OP_SELL, T_PIPSTEP, R_E)}},
    {"F_UsesH1AndHedgeCounters",
     [](EntryTables& t) {
         // F mirrors E on H1. Three periods of 53/19 plus 38/19 give the sell, the two held
         // statuses with 36 signals give both exits, and HASBEENHEDGED 3 gives step 60. E's cells
         // must stay clear, so H1 signals don't reach rule E.
         t.on(38, 19, P_H1);
         for (int32_t p : {P_M15, P_M30, P_H1}) t.on(53, 19, p);
         holdQ(t, OP_SELL);
         t.on(36, 0, P_H1);
         holdQ(t, OP_BUY);
         t.on(36, 1, P_H1);
         t.rvalue(OP_BUY, T_HASBEENHEDGED, R_F) = 3;
     },
     {Set(OP_SELL, T_STATUS, R_F), Set(OP_EXITBUY, T_STATUS, R_F), Set(OP_EXITSELL, T_STATUS, R_F),
      Set(OP_BUY, T_PIPSTEP, R_F, 60), Unset(OP_SELL, T_STATUS, R_E), Unset(OP_EXITSELL, T_STATUS, R_E)}},
    {"G_BuyAtTheMomentumThreshold", ruleGBuy,
     {Set(OP_BUY, T_START, R_G), Set(OP_BUY, T_STATUS, R_G), Unset(OP_SELL, T_STATUS, R_G)}},
    {"G_AngleLevelIsStrict",
     [](EntryTables& t) {
         // A level of exactly 10.0 no longer passes, so the comparison is strict.
         ruleGBuy(t);
         t.value(23, 33, P_M1) = 10.0;
     },
     {Unset(OP_BUY, T_STATUS, R_G)}},
    {"G_PositiveMomentumExitsSellOnly",
     [](EntryTables& t) {
         // Momentum of 0.5 in both value cells exits the sell side only.
         t.value(52, 14, P_M1) = 0.5;
         t.value(19, 33, P_M1) = 0.5;
     },
     {Set(OP_EXITSELL, T_STATUS, R_G), Unset(OP_EXITBUY, T_STATUS, R_G)}},
    {"G_NaNMomentumExitsNothing",
     [](EntryTables& t) {
         // NaN fails every comparison, so neither exit fires, whereas zeros satisfy both sides in
         // the all-zero call.
         t.value(52, 14, P_M1) = kNaN;
         t.value(19, 33, P_M1) = kNaN;
     },
     {Unset(OP_EXITSELL, T_STATUS, R_G), Unset(OP_EXITBUY, T_STATUS, R_G)}},
    {"G_HedgeBuyAgainstTrend",
     [](EntryTables& t) {
         // One buy trade with CLOSESELL at -501 and a down-trend on D1 and H4 hedges with a buy,
         // not a sell.
         t.rvalue(OP_BUY, T_BUYNBRTRADE, R_G) = 1;
         t.rvalue(OP_BUY, T_CLOSESELL, R_G) = -501;
         t.on(53, 19, P_D1);
         t.on(53, 19, P_H4);
     },
     {Set(OP_HBUY, T_STATUS, R_G), Unset(OP_HSELL, T_STATUS, R_G)}},
    {"G_HedgeExitOnPreviousH4",
     [](EntryTables& t) {
         // The H4 trend is on both now and before the call, with 12/1 on D1, so the hedged buy
         // exits. The next case drops only the before-call signal and gets no exit.
         t.on(53, 18, P_D1);
         t.on(53, 18, P_H4);
         t.on(12, 1, P_D1);
         t.wasOn(53, 18, P_H4);
         t.rvalue(OP_BUY, T_HEDGED, R_G) = 1;
     },
     {Set(OP_HEXITBUY, T_STATUS, R_G)}},
    {"G_NoHedgeExitWhileReversalObjectOn",
     [](EntryTables& t) {
         t.on(53, 18, P_D1);
         t.on(53, 18, P_H4);
         t.on(12, 1, P_D1);
         t.rvalue(OP_BUY, T_HEDGED, R_G) = 1;
     },
     {Unset(OP_HEXITBUY, T_STATUS, R_G)}},
    {"H_UnconfirmedDownTrendWritesRuleRSlot",
     [](EntryTables& t) {
         // With only the M5 signal confirming, rule H writes PIPSTEP 10 in its own slot and also
         // fills rule R's slot.
         t.on(53, 19, P_H4);
         t.on(33, 19, P_M5);
     },
     // Rule R runs later and sets its own DIRECTION over rule H's 0.
     {Set(OP_SELL, T_STATUS, R_H), Set(OP_BUYSELL, T_PIPSTEP, R_R, 20), Set(OP_BUYSELL, T_TIMESTEP, R_R, -1),
      Set(OP_BUYSELL, T_DIRECTION, R_R, 1), Set(OP_BUYSELL, T_PIPSTEP, R_H, 10)}},
    {"H_ConfirmedDownTrend",
     [](EntryTables& t) {
         // With H1 confirming the trend, neither the sell nor the step in R's slot is set.
         t.on(53, 19, P_H4);
         t.on(53, 19, P_H1);
     },
     {Unset(OP_BUYSELL, T_PIPSTEP, R_R), Unset(OP_SELL, T_STATUS, R_H)}},
    {"H_H1FallbackWithM5Close",
     [](EntryTables& t) {
         // With no H4 trend, H1 decides, and the M5 close signal 33/20 with PROFITBUY 1 closes the
         // buy.
         t.on(53, 18, P_H1);
         t.on(33, 18, P_M5);
         t.on(33, 20, P_M5);
         t.rvalue(OP_BUYSELL, T_PROFITBUY, R_H) = 1;
     },
     {Set(OP_BUY, T_STATUS, R_H), Set(OP_BUYSELL, T_PIPSTEP, R_R, 20), Set(OP_CLOSEBUY, T_STATUS, R_H)}},
    {"H_NoM5CloseUnderH4Trend",
     [](EntryTables& t) {
         // The same close signal under an H4 up-trend does not close.
         t.on(53, 18, P_H4);
         t.on(53, 18, P_H1);
         t.on(33, 20, P_M5);
         t.rvalue(OP_BUYSELL, T_PROFITBUY, R_H) = 1;
     },
     {Unset(OP_CLOSEBUY, T_STATUS, R_H)}},
    {"H_M15CloseInEveryCase",
     [](EntryTables& t) {
         // The M15 close signal closes the sell with PROFITSELL 101 despite the H4 trend, and rule
         // R then records EXIT.
         t.on(53, 18, P_H4);
         t.on(33, 21, P_M15);
         t.rvalue(OP_BUYSELL, T_PROFITSELL, R_H) = 101;
     },
     {Set(OP_CLOSESELL, T_STATUS, R_H), Set(OP_EXIT, T_STATUS, R_R)}},
    {"H_FreshSignalsTightenTheStep", [](EntryTables& t) { for (int32_t p : {P_M5, P_M15, P_M30}) t.on(33, 18, p); },
     {Set(OP_BUYSELL, T_PIPSTEP, R_H, 5), Set(OP_BUYSELL, T_TIMESTEP, R_H, -1)}},
    {"H_LotsAndDirectionTypeFollowTradeCounts",
     [](EntryTables& t) {
         // Only buy trades: DIRECTIONTYPE 0, SELLLOT takes ILOT 0.3, and BUYLOT stays clear.
         t.rvalue(OP_BUYSELL, T_BUYNBRTRADE, R_H) = 2;
         t.rvalue(OP_BUYSELL, T_ILOT, R_H) = 0.3;
     },
     {Set(OP_BUYSELL, T_DIRECTIONTYPE, R_H, 0), Unset(OP_BUYSELL, T_BUYLOT, R_H),
      Set(OP_BUYSELL, T_SELLLOT, R_H, 0.3)}},
    {"H_DirectionTypeWithBothSidesTrading",
     [](EntryTables& t) {
         // Trades on both sides give DIRECTIONTYPE 1 and leave SELLLOT clear.
         t.rvalue(OP_BUYSELL, T_BUYNBRTRADE, R_H) = 2;
         t.rvalue(OP_BUYSELL, T_SELLNBRTRADE, R_H) = 1;
     },
     {Set(OP_BUYSELL, T_DIRECTIONTYPE, R_H, 1), Unset(OP_BUYSELL, T_SELLLOT, R_H)}},
    {"H_TrailingStopsOnProfit",
     [](EntryTables& t) {
         // The thresholds are strict: PROFITBUY 1501 gets BUYTS 200 while PROFITSELL 1500 gets
         // nothing; PROFIT 3001 gives TS 400 and EXIT.
         t.rvalue(OP_BUYSELL, T_PROFITBUY, R_H) = 1501;
         t.rvalue(OP_BUYSELL, T_PROFITSELL, R_H) = 1500;
         t.rvalue(OP_BUYSELL, T_PROFIT, R_H) = 3001;
     },
     {Set(OP_BUYSELL, T_BUYTS, R_H, 200), Unset(OP_BUYSELL, T_SELLTS, R_H), Set(OP_BUYSELL, T_TS, R_H, 400),
      Set(OP_EXIT, T_STATUS, R_H)}},
    {"I_TakeProfitReadsRuleJSlot",
     [](EntryTables& t) {
         // The buy-sell take profit reads PROFITSELL from rule J's buy slot, while the sell take
         // profit uses rule I's own sell slot; 1001 in each gives TP 400.
         t.rvalue(OP_BUY, T_PROFITSELL, R_J) = 1001;
         t.on(53, 20, P_D1);
         t.rvalue(OP_SELL, T_PROFITSELL, R_I) = 1001;
         t.on(53, 21, P_D1);
     },
     {Set(OP_BUYSELL, T_TP, R_I, 400), Set(OP_SELL, T_TP, R_I, 400)}},
    {"I_OwnSlotDoesNotCountForBuySell",
     [](EntryTables& t) {
         // Even 5000 in rule I's own buy slot leaves the buy-sell take profit clear.
         t.rvalue(OP_BUY, T_PROFITSELL, R_I) = 5000;
         t.on(53, 20, P_D1);
     },
     {Unset(OP_BUYSELL, T_TP, R_I)}},
    {"J_LastKeepSettingStands", ruleJUpTrend,
     {Set(OP_BUYSELL, T_KEEPBUYSELL, R_J, 0), Set(OP_EXITSELL, T_STATUS, R_J)}},
    {"J_HeldSellKeepsBothSides",
     [](EntryTables& t) {
         ruleJUpTrend(t);
         // A held sell makes KEEPBUYSELL 1 and blocks exit-sell.
         holdQ(t, OP_SELL);
     },
     {Set(OP_BUYSELL, T_KEEPBUYSELL, R_J, 1), Unset(OP_EXITSELL, T_STATUS, R_J)}},
    {"J_LongTermSignalKeepsBothSides",
     [](EntryTables& t) {
         ruleJUpTrend(t);
         // A W1 signal 6/3 does the same as a held sell.
         t.on(6, 3, P_W1);
     },
     {Set(OP_BUYSELL, T_KEEPBUYSELL, R_J, 1), Unset(OP_EXITSELL, T_STATUS, R_J)}},
    {"J_ExitRuleOnTrendConflict",
     [](EntryTables& t) {
         // D1 down against H4 up, with EXITSELL in rule J's slot, records RULE -1 and MINPROFIT
         // 200 on EXIT.
         t.on(53, 19, P_D1);
         t.on(53, 18, P_H4);
         t.rvalue(OP_BUYSELL, T_EXITSELL, R_J) = 1;
     },
     {Set(OP_EXIT, T_RULE, R_J, -1), Set(OP_EXIT, T_MINPROFIT, R_J, 200)}},
    {"K_ClosesProfitableSellStaysWhileTrading",
     [](EntryTables& t) {
         // Signal 16/16 on M30 and H1 with PROFITSELL 101 closes the sell. The one open sell trade
         // keeps EXIT clear, unlike the all-zero call with no trades.
         t.on(16, 16, P_M30);
         t.on(16, 16, P_H1);
         t.rvalue(OP_BUYSELL, T_PROFITSELL, R_K) = 101;
         t.rvalue(OP_SELL, T_SELLNBRTRADE, R_K) = 1;
     },
     {Set(OP_CLOSESELL, T_STATUS, R_K), Unset(OP_EXIT, T_STATUS, R_K)}},
    {"L_HedgeAtTheBandEdge", [](EntryTables& t) { ruleLHedgeBand(t, 1.2); },
     {Set(OP_SELL, T_PIPSTEP, R_L, 30), Set(OP_HSELL, T_STATUS, R_L)}},
    {"L_NoHedgeInsideTheBand", [](EntryTables& t) { ruleLHedgeBand(t, 1.1999); }, {Unset(OP_HSELL, T_STATUS, R_L)}},
    {"L_WiderStepAfterHedges",
     [](EntryTables& t) {
         // HEDGEPROFIT 3 raises the sell step to 40; the buy step stays clear.
         holdQ(t, OP_BUY);
         t.rvalue(OP_SELL, T_HEDGEPROFIT, R_L) = 3;
     },
     {Set(OP_SELL, T_PIPSTEP, R_L, 40), Unset(OP_BUY, T_PIPSTEP, R_L)}},
    {"L_NoExitWhileSignalsHold",
     [](EntryTables& t) {
         // One signal each on M15 and M30 suppresses the two exits the all-zero call records.
         t.on(52, 19, P_M15);
         t.on(52, 18, P_M30);
     },
     {Unset(OP_EXITSELL, T_STATUS, R_L), Unset(OP_EXITBUY, T_STATUS, R_L)}},
    {"M_ExitAfterRuleAProfit",
     [](EntryTables& t) {
         // PROFITSELL -2 in rule A's buy slot is non-zero, so M exits the buy with MINPROFIT 0; a
         // NaN there, in the next case, does not count.
         t.on(52, 18, P_M30);
         t.rvalue(OP_BUY, T_PROFITSELL, R_A) = -2;
     },
     {Set(OP_EXITBUY, T_STATUS, R_M), Set(OP_EXITBUY, T_MINPROFIT, R_M, 0)}},
    {"M_NaNProfitIsNotNonZero",
     [](EntryTables& t) {
         t.on(52, 18, P_M30);
         t.rvalue(OP_BUY, T_PROFITSELL, R_A) = kNaN;
     },
     {Unset(OP_EXITBUY, T_STATUS, R_M), Unset(OP_EXITBUY, T_MINPROFIT, R_M)}},
    {"N_SeesRuleGFromTheSameCall",
     [](EntryTables& t) {
         // The buy that rule G sets earlier in this same call lets N hedge the sell. Without it,
         // in the next case, N exits the hedge instead.
         ruleGBuy(t);
         t.rvalue(OP_SELL, T_PROFITSELL, R_N) = -201;
         t.rvalue(OP_SELL, T_HEDGED, R_N) = 1;
     },
     {Set(OP_BUY, T_STATUS, R_G), Set(OP_HSELL, T_STATUS, R_N), Set(OP_SELL, T_STARTTIME, R_N, 1),
      Unset(OP_HEXITSELL, T_STATUS, R_N)}},
    {"N_WithoutRuleG",
     [](EntryTables& t) {
         t.rvalue(OP_SELL, T_PROFITSELL, R_N) = -201;
         t.rvalue(OP_SELL, T_HEDGED, R_N) = 1;
     },
     {Unset(OP_HSELL, T_STATUS, R_N), Set(OP_HEXITSELL, T_STATUS, R_N)}},
    {"N_CallersRuleGBitCounts",
     [](EntryTables& t) {
         // A G bit passed in by the caller counts like one G sets itself, and PROFITSELL -300 then
         // hedges with a buy.
         t.ruleWord(OP_SELL, T_STATUS) |= 1 << R_G;
         t.rvalue(OP_BUY, T_PROFITSELL, R_N) = -300;
     },
     {Set(OP_HBUY, T_STATUS, R_N), Set(OP_BUY, T_STARTTIME, R_N, 1)}},
    {"O_HeldBuyLastValueStands",
     [](EntryTables& t) {
         // PIPSTEP 7.9 truncates to 7 for SELLLOTTP, while with a held buy the last value written
         // for BUYLOTTP is 0.
         holdQ(t, OP_BUY);
         t.rvalue(OP_BUYSELL, T_PIPSTEP, R_O) = 7.9;
         t.rvalue(OP_BUYSELL, T_PROFITSELL, R_O) = 1;
     },
     {Set(OP_BUYSELL, T_BUYLOTTP, R_O, 0), Set(OP_BUYSELL, T_SELLLOTTP, R_O, 7), Set(OP_CLOSESELL, T_STATUS, R_O)}},
    {"O_StepTruncatesTowardZero", [](EntryTables& t) { t.rvalue(OP_BUYSELL, T_PIPSTEP, R_O) = -7.9; },
     {Set(OP_BUYSELL, T_BUYLOTTP, R_O, -7), Set(OP_BUYSELL, T_SELLLOTTP, R_O, -7)}},
    {"O_SmallNegativeStepIsZero", [](EntryTables& t) { t.rvalue(OP_BUYSELL, T_PIPSTEP, R_O) = -0.4; },
     {Set(OP_BUYSELL, T_BUYLOTTP, R_O, 0.0)}},
    {"O_OutsideBandTradesAgainstTheMove",
     [](EntryTables& t) {
         // Ask 1.3 is above MAX 1.25 with M5 value 11, giving DIRECTION 1 and RULE on the sell
         // side, not the buy side.
         t.ask = 1.3;
         t.rvalue(OP_BUYSELL, T_MAX, R_O) = 1.25;
         t.value(26, 33, P_M5) = 11;
     },
     {Set(OP_BUYSELL, T_DIRECTIONTYPE, R_O, 0), Set(OP_BUYSELL, T_ORDERTYPE, R_O, 0),
      Set(OP_BUYSELL, T_DIRECTION, R_O, 1), Set(OP_SELL, T_RULE, R_O, R_O), Unset(OP_BUY, T_RULE, R_O)}},
    {"O_InsideBandNeedsM1Agreement",
     [](EntryTables& t) {
         // Ask and Bid of 1.2 sit inside MIN 1.15 to MAX 1.25. M5 -11 with M1 -4 gives DIRECTION
         // 0, while M1 -6 in the next case gives 1.
         t.ask = t.bid = 1.2;
         t.rvalue(OP_BUYSELL, T_MAX, R_O) = 1.25;
         t.rvalue(OP_BUYSELL, T_MIN, R_O) = 1.15;
         t.value(26, 33, P_M5) = -11;
         t.value(26, 33, P_M1) = -4;
     },
     {Set(OP_BUYSELL, T_DIRECTIONTYPE, R_O, 1), Set(OP_BUYSELL, T_ORDERTYPE, R_O, 0),
      Set(OP_BUYSELL, T_DIRECTION, R_O, 0), Set(OP_BUY, T_RULE, R_O, R_O)}},
    {"O_InsideBandWithM1Agreement",
     [](EntryTables& t) {
         t.ask = t.bid = 1.2;
         t.rvalue(OP_BUYSELL, T_MAX, R_O) = 1.25;
         t.rvalue(OP_BUYSELL, T_MIN, R_O) = 1.15;
         t.value(26, 33, P_M5) = -11;
         t.value(26, 33, P_M1) = -6;
     },
     {Set(OP_BUYSELL, T_DIRECTION, R_O, 1)}},
    {"P_HedgeModeBuy",
     [](EntryTables& t) {
         // Hedge-mode inputs plus 1 at property 75 in rule P's slot and H4 signal 16/16 give the
         // buy.
         rulePHedge(t);
         t.rvalue(OP_BUYSELL, 75, R_P) = 1;
         t.on(16, 16, P_H4);
     },
     {Set(OP_BUY, T_STATUS, R_P)}},
    {"P_HedgeModeBlocksTrendSell",
     [](EntryTables& t) {
         // The same hedge inputs stop the trend sell that P_TrendSellWithoutHedgeMode records.
         rulePHedge(t);
         rulePSell(t);
     },
     {Unset(OP_SELL, T_STATUS, R_P)}},
    {"P_TrendSellWithoutHedgeMode", rulePSell, {Set(OP_SELL, T_STATUS, R_P)}},
    {"P_NaNLotsAreNotNonZero",
     [](EntryTables& t) {
         // With the previous H4 signal gone, the sell depends on buy lots: NaN is not counted as
         // non-zero and leaves it clear, while 2 lots in the next case set it.
         rulePSell(t);
         t.beforeSignal[EntryTables::signalWord(13, 16)] = 0;
         t.rvalue(OP_BUYSELL, T_BUYNBRLOTS, R_P) = kNaN;
     },
     {Unset(OP_SELL, T_STATUS, R_P)}},
    {"P_OnlyBuyLotsOpen",
     [](EntryTables& t) {
         rulePSell(t);
         t.beforeSignal[EntryTables::signalWord(13, 16)] = 0;
         t.rvalue(OP_BUYSELL, T_BUYNBRLOTS, R_P) = 2;
     },
     {Set(OP_SELL, T_STATUS, R_P)}},
    {"P_DoublesTheLighterSide",
     [](EntryTables& t) {
         // Sell lots 3 exceed buy lots 1, so the buy lot becomes 0.2, twice ILOT 0.1, and the sell
         // lot stays clear.
         t.on(13, 16, P_H4);
         t.on(13, 16, P_D1);
         t.on(16, 16, P_D1);
         t.on(15, 16, P_D1);
         t.rvalue(OP_BUYSELL, T_SELLNBRLOTS, R_P) = 3;
         t.rvalue(OP_BUYSELL, T_BUYNBRLOTS, R_P) = 1;
         t.rvalue(OP_BUYSELL, T_ILOT, R_P) = 0.1;
     },
     {Set(OP_BUYSELL, T_BUYLOT, R_P, 0.2), Unset(OP_BUYSELL, T_SELLLOT, R_P)}},
    {"P_LotDifferenceOverridesTrailingStop",
     [](EntryTables& t) {
         // Buy lots 7 against sell lots 1 make the buy side the heavier one.
         t.rvalue(OP_BUYSELL, T_BUYNBRLOTS, R_P) = 7;
         t.rvalue(OP_BUYSELL, T_SELLNBRLOTS, R_P) = 1;
         t.rvalue(OP_BUYSELL, T_PROFITBUY, R_P) = 1;
         t.rvalue(OP_BUYSELL, T_PROFITSELL, R_P) = 1;
     },
     // Without a point size the profit threshold is 0: both stops go to 0, then BUYTS to 200.
     {Set(OP_BUYSELL, T_BUYTS, R_P, 200), Set(OP_BUYSELL, T_SELLTS, R_P, 0.0)}},
    {"R_ClosesAndExits",
     [](EntryTables& t) {
         // An H4 up-trend, PROFITSELL 50 and the M15 close signal close the sell but not the buy,
         // and set EXIT.
         t.on(53, 18, P_H4);
         t.rvalue(OP_BUYSELL, T_PROFITSELL, R_R) = 50;
         t.on(33, 21, P_M15);
     },
     {Set(OP_CLOSESELL, T_STATUS, R_R), Unset(OP_CLOSEBUY, T_STATUS, R_R), Set(OP_EXIT, T_STATUS, R_R)}},
};

}  // namespace rule_cases

#endif  // MR_ENTRYRULES_TESTS_RULE_CASES_H
