// Rule F: H1 entries of object 38 confirmed by object 53 on M15, M30 and H1; a wider pip step once BUY's
// HASBEENHEDGED or SELL's HEDGEPROFIT reaches 3.
#include "EntryRules.h"

void R_F_RULE() {
    // An entry needs object 38's H1 signal and object 53's signal across M15, M30 and H1; the
    // exits below need only one of them on H1.
    if (AndS(38, 18, P_H1) && AndS(53, 18, P_M15, P_M30, P_H1)) {
        Set_Rule(OP_BUY, T_START, R_F, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_F, 1, -1.0);
    }
    if (AndS(38, 19, P_H1) && AndS(53, 19, P_M15, P_M30, P_H1)) {
        Set_Rule(OP_SELL, T_START, R_F, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_F, 1, -1.0);
    }
    if (AndS(38, 18, P_H1) || AndS(53, 18, P_H1))
        Set_Rule(OP_EXITSELL, T_STATUS, R_F, 1, -1.0);
    if (AndS(38, 19, P_H1) || AndS(53, 19, P_H1))
        Set_Rule(OP_EXITBUY, T_STATUS, R_F, 1, -1.0);

    // Rule Q writes no bits and runs later, so only the caller's BUY STATUS word can satisfy this
    // test.
    if (AndR(OP_BUY, T_STATUS, R_Q) && OrS(36, 1, P_H1))
        Set_Rule(OP_EXITSELL, T_STATUS, R_F, 1, -1.0);
    if (AndR(OP_SELL, T_STATUS, R_Q) && OrS(36, 0, P_H1))
        Set_Rule(OP_EXITBUY, T_STATUS, R_F, 1, -1.0);

    // At 3 or more the step becomes 60; at 2 this rule leaves PIPSTEP unwritten, so the caller's
    // value remains.
    if (RValue(OP_BUY, T_HASBEENHEDGED, R_F) >= 3)
        Set_Rule(OP_BUY, T_PIPSTEP, R_F, 1, 60);
    if (RValue(OP_SELL, T_HEDGEPROFIT, R_F) >= 3)
        Set_Rule(OP_SELL, T_PIPSTEP, R_F, 1, 60);

    // Time step and rule tags are written on every call, whatever the signals.
    Set_Rule(OP_BUY, T_TIMESTEP, R_F, 1, 60);
    Set_Rule(OP_BUY, T_RULE, R_F, 1, R_F);
    Set_Rule(OP_SELL, T_TIMESTEP, R_F, 1, 60);
    Set_Rule(OP_SELL, T_RULE, R_F, 1, R_F);

    Set_Rule(OP_EXITBUY, T_RULE, R_F, 1, R_F);
    Set_Rule(OP_EXITBUY, T_MINPROFIT, R_F, 1, 0);
    Set_Rule(OP_EXITSELL, T_RULE, R_F, 1, R_F);
    Set_Rule(OP_EXITSELL, T_MINPROFIT, R_F, 1, 0);
}
