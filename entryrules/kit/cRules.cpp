// Rule tables of the entry-rules runtime: the bindings, the filter storage and the table-wide operations.
#include "cRules.h"

#include <algorithm>
#include <array>

// Null until an entry call binds them to the caller's arrays; every rule function dereferences
// them unchecked, so they must be bound first.
int32_t* RuleTab = nullptr;
int32_t* BeforeRuleTab = nullptr;
double* RuleTabValue = nullptr;
const double* BeforeRuleTabValue = nullptr;

namespace {
// Static storage, zero-initialized; only SetRuleFilter and ResetRuleFilters change it, so filters
// persist across evaluations.
std::array<int32_t, kRuleCellCount> ruleFilters{};
}  // namespace

int32_t* RuleFilterTab = ruleFilters.data();

void ResetRules(int32_t mode) {
    for (int32_t w = 0; w < kRuleWordCount; ++w) {
        // Copy before zeroing: in the other order BeforeRuleTab would receive 0.
        BeforeRuleTab[w] = RuleTab[w];
        RuleTab[w] = 0;
        if (mode == 1)
            std::fill_n(RuleTabValue + kRuleCount * w, kRuleCount, -1.0);
    }
}

void SetRuleFilter(int32_t value, int32_t operation, int32_t property, int32_t rule) {
    // Only -1 widens a range; operation -1 with property 5 and rule 3 writes 13 cells.
    const int32_t firstOperation = operation == -1 ? 0 : operation;
    const int32_t endOperation = operation == -1 ? kOperationCount : operation + 1;
    const int32_t firstProperty = property == -1 ? 0 : property;
    const int32_t endProperty = property == -1 ? kPropertyCount : property + 1;
    const int32_t firstRule = rule == -1 ? 0 : rule;
    const int32_t endRule = rule == -1 ? kRuleCount : rule + 1;
    for (int32_t o = firstOperation; o < endOperation; ++o) {
        for (int32_t p = firstProperty; p < endProperty; ++p) {
            for (int32_t r = firstRule; r < endRule; ++r) {
                RuleFilterTab[entryrules::detail::ruleCell(o, p, r)] = value;
            }
        }
    }
}

void ResetRuleFilters() {
    std::fill_n(RuleFilterTab, kRuleCellCount, 0);
}
