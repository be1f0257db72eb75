// Forced in front of every rule source of the traced build (-include): the accessors and predicates the
// rules use are wrapped so that one evaluation records each table cell it reads or writes. The real
// inline implementations stay in charge of the results, so the traced rules take the same branches as
// the shipped library. A function not wrapped here still works; its cells are simply not recorded.
#ifndef MR_BENCH_TRACE_PREFIX_H
#define MR_BENCH_TRACE_PREFIX_H

#define AndS RealAndS
#define OrS RealOrS
#define AndPS RealAndPS
#define SValue RealSValue
#define RValue RealRValue
#define AndR RealAndR
#define AngleAbove RealAngleAbove
#define AngleBelow RealAngleBelow
#define Set_Rule RealSet_Rule
#include "cRules.h"
#include "cSignals.h"
#undef AndS
#undef OrS
#undef AndPS
#undef SValue
#undef RValue
#undef AndR
#undef AngleAbove
#undef AngleBelow
#undef Set_Rule

#include "trace.h"

inline bool AndS(int32_t o, int32_t s, int32_t p1, int32_t p2 = -1, int32_t p3 = -1, int32_t p4 = -1,
                 int32_t p5 = -1, int32_t p6 = -1) {
    traceRead(&SignalTab[entryrules::detail::word(o, s)]);
    return RealAndS(o, s, p1, p2, p3, p4, p5, p6);
}
inline bool OrS(int32_t o, int32_t s, int32_t p1, int32_t p2 = -1, int32_t p3 = -1, int32_t p4 = -1,
                int32_t p5 = -1, int32_t p6 = -1) {
    traceRead(&SignalTab[entryrules::detail::word(o, s)]);
    return RealOrS(o, s, p1, p2, p3, p4, p5, p6);
}
inline bool AndPS(int32_t o, int32_t s, int32_t p1, int32_t p2 = -1, int32_t p3 = -1, int32_t p4 = -1,
                  int32_t p5 = -1, int32_t p6 = -1) {
    traceRead(&BeforeSignalTab[entryrules::detail::word(o, s)]);
    return RealAndPS(o, s, p1, p2, p3, p4, p5, p6);
}
inline double SValue(int32_t o, int32_t s, int32_t p) {
    traceRead(&SignalTabValue[entryrules::detail::cell(o, s, p)]);
    return RealSValue(o, s, p);
}
inline double RValue(int32_t op, int32_t prop, int32_t r) {
    traceRead(&RuleTabValue[entryrules::detail::ruleCell(op, prop, r)]);
    return RealRValue(op, prop, r);
}
inline bool AndR(int32_t op, int32_t prop, int32_t r1, int32_t r2 = -1, int32_t r3 = -1, int32_t r4 = -1,
                 int32_t r5 = -1, int32_t r6 = -1) {
    traceRead(&RuleTab[entryrules::detail::ruleWord(op, prop)]);
    return RealAndR(op, prop, r1, r2, r3, r4, r5, r6);
}
inline bool AngleAbove(int32_t o, double level, int32_t p, int32_t q1 = -1, int32_t q2 = -1, int32_t q3 = -1,
                       int32_t q4 = -1, int32_t q5 = -1) {
    traceRead(&SignalTabValue[entryrules::detail::cell(
        o, 33, entryrules::detail::lastPeriod(p, q1, q2, q3, q4, q5))]);
    return RealAngleAbove(o, level, p, q1, q2, q3, q4, q5);
}
inline bool AngleBelow(int32_t o, double level, int32_t p, int32_t q1 = -1, int32_t q2 = -1, int32_t q3 = -1,
                       int32_t q4 = -1, int32_t q5 = -1) {
    traceRead(&SignalTabValue[entryrules::detail::cell(
        o, 33, entryrules::detail::lastPeriod(p, q1, q2, q3, q4, q5))]);
    return RealAngleBelow(o, level, p, q1, q2, q3, q4, q5);
}
inline void Set_Rule(int32_t op, int32_t prop, int32_t r, int32_t state, double value) {
    traceRuleWrite(&RuleTab[entryrules::detail::ruleWord(op, prop)],
                   static_cast<int32_t>(entryrules::detail::bit(r)),
                   &RuleTabValue[entryrules::detail::ruleCell(op, prop, r)], value);
    RealSet_Rule(op, prop, r, state, value);
}

#endif  // MR_BENCH_TRACE_PREFIX_H
