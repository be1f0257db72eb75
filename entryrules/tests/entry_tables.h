// Caller-side tables for MT4_SetEntryRules in tests and benchmarks: every array the entry point takes,
// owned here, with helpers to switch signals on and to fill realistic random content.
#ifndef MR_ENTRYRULES_TESTS_ENTRY_TABLES_H
#define MR_ENTRYRULES_TESTS_ENTRY_TABLES_H

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "EntryRules.h"

using EntryPoint = void (*)(double, double, int32_t, int32_t*, double*, const int32_t*, const double*,
                            int32_t*, double*, int32_t*, const double*);

// Owns every array the entry point takes, sized with the runtime's counts and zero at start; run()
// passes pointers into them for one call, so the struct must outlive that call.
struct EntryTables {
    std::vector<int32_t> signal = std::vector<int32_t>(kSignalWordCount, 0);
    std::vector<int32_t> beforeSignal = std::vector<int32_t>(kSignalWordCount, 0);
    std::vector<double> signalValue = std::vector<double>(kSignalCellCount, 0.0);
    std::vector<double> beforeSignalValue = std::vector<double>(kSignalCellCount, 0.0);
    std::vector<int32_t> rule = std::vector<int32_t>(kRuleWordCount, 0);
    std::vector<int32_t> beforeRule = std::vector<int32_t>(kRuleWordCount, 0);
    std::vector<double> ruleValue = std::vector<double>(kRuleCellCount, 0.0);
    std::vector<double> beforeRuleValue = std::vector<double>(kRuleCellCount, 0.0);
    double ask = 0.0;
    double bid = 0.0;
    int32_t time = 0;

    // These repeat the formulas of entryrules::detail and must stay in step with them;
    // signalCell(1, 2, 3) = 621 + 18 + 3 = 642.
    static int32_t signalWord(int32_t o, int32_t s) { return kSignalCount * o + s; }
    static int32_t signalCell(int32_t o, int32_t s, int32_t p) {
        return kSignalCount * kPeriodCount * o + kPeriodCount * s + p;
    }
    static int32_t ruleWordIndex(int32_t op, int32_t prop) { return kPropertyCount * op + prop; }
    static int32_t ruleCell(int32_t op, int32_t prop, int32_t r) {
        return kPropertyCount * kRuleCount * op + kRuleCount * prop + r;
    }

    // Only sets bits, never clears them; period p maps to bit p as in the runtime's bit().
    void on(int32_t o, int32_t s, int32_t p) { signal[signalWord(o, s)] |= int32_t{1} << p; }
    void wasOn(int32_t o, int32_t s, int32_t p) { beforeSignal[signalWord(o, s)] |= int32_t{1} << p; }
    double& value(int32_t o, int32_t s, int32_t p) { return signalValue[signalCell(o, s, p)]; }
    double& rvalue(int32_t op, int32_t prop, int32_t r) { return ruleValue[ruleCell(op, prop, r)]; }
    int32_t& ruleWord(int32_t op, int32_t prop) { return rule[ruleWordIndex(op, prop)]; }
    // Returns 0 or 1, unlike Get_Rule, which returns the bit's own value.
    bool ruleBit(int32_t op, int32_t prop, int32_t r) const {
        return (static_cast<uint32_t>(rule[ruleWordIndex(op, prop)]) >> r) & 1u;
    }

    // Argument order must match EntryPoint: prices and time, then the signal, before-signal, rule
    // and before-rule pairs; passing another function of the same type runs it on the same tables.
    void run(EntryPoint entry = &MT4_SetEntryRules) {
        entry(ask, bid, time, signal.data(), signalValue.data(), beforeSignal.data(),
              beforeSignalValue.data(), rule.data(), ruleValue.data(), beforeRule.data(),
              beforeRuleValue.data());
    }

    // Content shaped like a terminal's: a quarter of the signals on at some periods and mostly unchanged
    // since the previous evaluation, trade counts and lots as small whole numbers, profits in the
    // thousands, a few NaN and "not set" values, and rule Q's bit often held in the BUY/SELL STATUS words.
    static EntryTables random(uint32_t seed) {
        // One generator drives every draw, so a seed reproduces the tables only while the order of
        // draws below stays the same.
        std::mt19937 gen(seed);
        // generate_canonical gives a value in [0, 1), so chance(p) is true with probability p.
        auto chance = [&gen](double p) { return std::generate_canonical<double, 53>(gen) < p; };
        auto uniform = [&gen](double lo, double hi) {
            return lo + (hi - lo) * std::generate_canonical<double, 53>(gen);
        };
        auto whole = [&gen](int lo, int hi) {
            // Inclusive at both ends: whole(0, 4) yields one of 0, 1, 2, 3 or 4.
            return static_cast<double>(lo + static_cast<int>(gen() % (hi - lo + 1)));
        };
        const double nan = std::numeric_limits<double>::quiet_NaN();

        EntryTables t;
        for (int32_t w = 0; w < kSignalWordCount; ++w) {
            int32_t word = 0;
            // A quarter of the words get any bits; within those, each period is on with chance
            // 0.45.
            if (chance(0.25)) {
                for (int32_t p = 0; p < kPeriodCount; ++p) {
                    if (chance(0.45))
                        word |= int32_t{1} << p;
                }
            }
            t.signal[w] = word;
            // The previous word starts equal and flips each period with chance 0.08, so most bits
            // are unchanged between evaluations.
            int32_t before = word;
            for (int32_t p = 0; p < kPeriodCount; ++p) {
                if (chance(0.08))
                    before ^= int32_t{1} << p;
            }
            t.beforeSignal[w] = before;
        }
        for (int32_t c = 0; c < kSignalCellCount; ++c) {
            // Signal index from a flat cell: c = 642 gives 642 / 9 = 71, then 71 % 69 = 2.
            const int32_t s = (c / kPeriodCount) % kSignalCount;
            // Signal 14 is what Above and Below compare, 33 and 34 what the angle tests read, so
            // these get their own ranges.
            const double v = s == 14                ? uniform(-0.002, 0.002)
                             : (s == 33 || s == 34) ? uniform(-30, 30)
                                                    : uniform(-20, 20);
            t.signalValue[c] = chance(0.01) ? nan : v;
            // Previous signal values are never NaN.
            t.beforeSignalValue[c] = uniform(-20, 20);
        }
        for (int32_t op = 0; op < kOperationCount; ++op) {
            for (int32_t prop = 0; prop < kPropertyCount; ++prop) {
                int32_t word = 0;
                for (int32_t r = 0; r < kRuleCount; ++r) {
                    if (chance(0.05))
                        word |= int32_t{1} << r;
                }
                // R_Q, T_STATUS, OP_BUY and OP_SELL are declared through EntryRules.h.
                if (prop == T_STATUS && (op == OP_BUY || op == OP_SELL) && chance(0.5))
                    word |= int32_t{1} << R_Q;
                t.ruleWord(op, prop) = word;
                // XOR with the low 18 bits of a draw, one per rule, makes the previous word differ
                // from the current one at about half the rule bits.
                t.beforeRule[ruleWordIndex(op, prop)] = word ^ static_cast<int32_t>(gen() & 0x3FFFF);
                for (int32_t r = 0; r < kRuleCount; ++r) {
                    double v;
                    // Value range chosen by property number; any property not listed gets -10 to
                    // 10.
                    switch (prop) {
                        case 60:
                        case 62:
                        case 63:
                        case 64:
                        case 65:
                        case 66:
                            v = whole(0, 4);
                            break;
                        case 67:
                        case 68:
                            v = whole(0, 8);
                            break;
                        case 46:
                        case 47:
                        case 48:
                        case 49:
                            v = uniform(-3000, 3000);
                            break;
                        case 75:
                            v = whole(0, 1);
                            break;
                        case 41:
                        case 42:
                            v = uniform(1.15, 1.25);
                            break;
                        case 8:
                            v = uniform(-50, 50);
                            break;
                        default:
                            v = uniform(-10, 10);
                            break;
                    }
                    if (chance(0.05))
                        v = -1.0;
                    // The NaN draw comes second, so it can replace a -1.0.
                    if (chance(0.01))
                        v = nan;
                    t.rvalue(op, prop, r) = v;
                    // Previous rule values are drawn independently and are never NaN.
                    t.beforeRuleValue[ruleCell(op, prop, r)] = uniform(-10, 10);
                }
            }
        }
        t.bid = uniform(1.15, 1.25);
        // The spread is fixed, so ask is always above bid.
        t.ask = t.bid + 0.0002;
        // Time lies in 1,700,000,000 to 1,700,999,999.
        t.time = 1'700'000'000 + static_cast<int32_t>(gen() % 1'000'000);
        return t;
    }
};

#endif  // MR_ENTRYRULES_TESTS_ENTRY_TABLES_H
