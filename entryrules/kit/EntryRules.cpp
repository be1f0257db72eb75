// The library's one export.
#include "EntryRules.h"

#include <mutex>

namespace {
// The bindings are process-wide, so evaluations requested by several experts of one terminal take turns.
std::mutex evaluationLock;
}  // namespace

extern "C" MR_ENTRYRULES_EXPORT void MR_ENTRYRULES_CALL
MT4_SetEntryRules(double ask, double bid, int32_t timeCurrent, int32_t* signalTab, double* signalTabValue,
                  const int32_t* beforeSignalTab, const double* beforeSignalTabValue, int32_t* ruleTab,
                  double* ruleTabValue, int32_t* beforeRuleTab, const double* beforeRuleTabValue) {
    const std::lock_guard<std::mutex> hold(evaluationLock);

    RuleTab = ruleTab;
    BeforeRuleTab = beforeRuleTab;
    RuleTabValue = ruleTabValue;
    BeforeRuleTabValue = beforeRuleTabValue;
    SignalTab = signalTab;
    BeforeSignalTab = beforeSignalTab;
    SignalTabValue = signalTabValue;
    BeforeSignalTabValue = beforeSignalTabValue;
    Ask = ask;
    Bid = bid;
    TimeCurrent = timeCurrent;

    // Letter order: a rule sees what the rules before it set in this call.
    R_A_RULE();
    R_B_RULE();
    R_C_RULE();
    R_D_RULE();
    R_E_RULE();
    R_F_RULE();
    R_G_RULE();
    R_H_RULE();
    R_I_RULE();
    R_J_RULE();
    R_K_RULE();
    R_L_RULE();
    R_M_RULE();
    R_N_RULE();
    R_O_RULE();
    R_P_RULE();
    R_Q_RULE();
    R_R_RULE();
}
