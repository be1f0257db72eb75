// Rule tables and rule predicates of the entry-rules runtime.
//
//   RuleTab, BeforeRuleTab             int32 bit set  [13][76]      76*operation + property    bit r: set by
//   rule r RuleTabValue, BeforeRuleTabValue   double         [13][76][18]  1368*operation + 18*property +
//   rule
//                                                                   -1.0 = not set; cells no rule writes keep
//                                                                   what the caller put there (trade counts,
//                                                                   profits, ...)
//   RuleFilterTab                      int32          [13][76][18]  same; 0 after a reset
//
// As with the signal tables, nothing checks an index or a pointer.
#ifndef MR_CRULES_H
#define MR_CRULES_H

#include <cstdint>

#include "cSignals.h"

constexpr int32_t kOperationCount = 13;
constexpr int32_t kPropertyCount = 76;
constexpr int32_t kRuleCount = 18;
constexpr int32_t kRuleWordCount = kOperationCount * kPropertyCount;  // 988
constexpr int32_t kRuleCellCount = kRuleWordCount * kRuleCount;       // 17784

// Bound by every MT4_SetEntryRules call.
extern int32_t* RuleTab;
extern int32_t* BeforeRuleTab;
extern double* RuleTabValue;
extern const double* BeforeRuleTabValue;

// Not carried by the entry point: runtime-owned storage, 0 at start.
extern int32_t* RuleFilterTab;

namespace entryrules::detail {
inline int32_t ruleWord(int32_t operation, int32_t property) {
    return kPropertyCount * operation + property;
}
inline int32_t ruleCell(int32_t operation, int32_t property, int32_t rule) {
    return kPropertyCount * kRuleCount * operation + kRuleCount * property + rule;
}
}  // namespace entryrules::detail

// ---- Rule state and values --------------------------------------------------------------------------

inline void Set_Rule_Value(int32_t operation, int32_t property, int32_t rule, double value) {
    RuleTabValue[entryrules::detail::ruleCell(operation, property, rule)] = value;
}

// Sets the rule's bit (state 1) or clears it (any other state), and always stores the value; flag-only
// settings pass -1.0.
inline void Set_Rule(int32_t operation, int32_t property, int32_t rule, int32_t state, double value) {
    using namespace entryrules::detail;
    int32_t& w = RuleTab[ruleWord(operation, property)];
    const uint32_t m = bit(rule);
    w = static_cast<int32_t>(state == 1 ? static_cast<uint32_t>(w) | m : static_cast<uint32_t>(w) & ~m);
    Set_Rule_Value(operation, property, rule, value);
}

// Masked bit: 0 or the bit's own value.
inline int32_t Get_Rule(int32_t operation, int32_t property, int32_t rule) {
    using namespace entryrules::detail;
    return masked(RuleTab[ruleWord(operation, property)], rule);
}
inline int32_t Get_Previous_Rule(int32_t operation, int32_t property, int32_t rule) {
    using namespace entryrules::detail;
    return masked(BeforeRuleTab[ruleWord(operation, property)], rule);
}
inline double RValue(int32_t operation, int32_t property, int32_t rule) {
    return RuleTabValue[entryrules::detail::ruleCell(operation, property, rule)];
}
inline double Get_Previous_Filter_Value(int32_t operation, int32_t property, int32_t rule) {
    return BeforeRuleTabValue[entryrules::detail::ruleCell(operation, property, rule)];
}

// For every operation and property: the word moves to BeforeRuleTab and becomes 0; with mode 1 the 18
// values of that operation and property also become -1.0, with any other mode they are kept.
void ResetRules(int32_t mode);

// ---- Rule filters -----------------------------------------------------------------------------------

// Each index may be -1 (its whole range), independently of the others.
void SetRuleFilter(int32_t value, int32_t operation, int32_t property, int32_t rule);
void ResetRuleFilters();
inline int32_t GetRuleFilter(int32_t operation, int32_t property, int32_t rule) {
    return RuleFilterTab[entryrules::detail::ruleCell(operation, property, rule)];
}

// ---- Bit-set tests on rule words --------------------------------------------------------------------
// The first rule always counts (-1 there means bit 31); each further one counts unless it is -1.

inline bool AndR(int32_t operation, int32_t property, int32_t r1, int32_t r2 = -1, int32_t r3 = -1,
                 int32_t r4 = -1, int32_t r5 = -1, int32_t r6 = -1) {
    using namespace entryrules::detail;
    return hasAll(RuleTab[ruleWord(operation, property)], mask(r1, r2, r3, r4, r5, r6));
}
inline bool OrR(int32_t operation, int32_t property, int32_t r1, int32_t r2 = -1, int32_t r3 = -1,
                int32_t r4 = -1, int32_t r5 = -1, int32_t r6 = -1) {
    using namespace entryrules::detail;
    return hasAny(RuleTab[ruleWord(operation, property)], mask(r1, r2, r3, r4, r5, r6));
}
// The caller's mask as it is: a zero mask makes AndCR true and OrCR false.
inline bool AndCR(int32_t operation, int32_t property, int32_t mask) {
    using namespace entryrules::detail;
    return hasAll(RuleTab[ruleWord(operation, property)], static_cast<uint32_t>(mask));
}
inline bool OrCR(int32_t operation, int32_t property, int32_t mask) {
    using namespace entryrules::detail;
    return hasAny(RuleTab[ruleWord(operation, property)], static_cast<uint32_t>(mask));
}

#endif  // MR_CRULES_H
