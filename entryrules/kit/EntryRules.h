// Entry point of the entry-rules library and the eighteen rule functions it runs. A rule source includes
// this header and defines its own R_x_RULE.
#ifndef MR_ENTRYRULES_H
#define MR_ENTRYRULES_H

#include <cstdint>

#include "RuleNames.h"
#include "cRules.h"
#include "cSignals.h"

// On Windows the module definition file (MR_EntryRules.def) names the export.
#if defined(_WIN32)
#define MR_ENTRYRULES_EXPORT
#define MR_ENTRYRULES_CALL __cdecl
#else
#define MR_ENTRYRULES_EXPORT __attribute__((visibility("default")))
#define MR_ENTRYRULES_CALL
#endif

// One evaluation: binds the caller's tables and prices, then runs R_A_RULE ... R_R_RULE in letter order.
// The arrays must stay valid for the call; rules write only ruleTab and ruleTabValue, and only the cells
// they name. Nothing is validated and nothing is reset. Calls from several threads are serialised.
extern "C" MR_ENTRYRULES_EXPORT void MR_ENTRYRULES_CALL
MT4_SetEntryRules(double ask, double bid, int32_t timeCurrent, int32_t* signalTab, double* signalTabValue,
                  const int32_t* beforeSignalTab, const double* beforeSignalTabValue, int32_t* ruleTab,
                  double* ruleTabValue, int32_t* beforeRuleTab, const double* beforeRuleTabValue);

void R_A_RULE();
void R_B_RULE();
void R_C_RULE();
void R_D_RULE();
void R_E_RULE();
void R_F_RULE();
void R_G_RULE();
void R_H_RULE();
void R_I_RULE();
void R_J_RULE();
void R_K_RULE();
void R_L_RULE();
void R_M_RULE();
void R_N_RULE();
void R_O_RULE();
void R_P_RULE();
void R_Q_RULE();
void R_R_RULE();

#endif  // MR_ENTRYRULES_H
