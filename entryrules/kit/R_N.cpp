// Rule N: D1 trend entries of object 53 with a take profit while the opposite reversal object is quiet;
// hedges a losing side while rule G holds the other one.
#include "EntryRules.h"

void R_N_RULE() {
    if (AndS(53, 18, P_D1)) {
        Set_Rule(OP_BUY, T_START, R_N, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_N, 1, -1.0);
    }
    if (AndS(53, 19, P_D1)) {
        Set_Rule(OP_SELL, T_START, R_N, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_N, 1, -1.0);
    }
    // Object 12's D1 signal 1 being missing is enough for this exit, and the same absence also
    // sets the sell TP of 40 below.
    if (AndS(53, 21, P_D1) || !AndS(12, 1, P_D1))
        Set_Rule(OP_EXITSELL, T_STATUS, R_N, 1, -1.0);
    if (AndS(53, 20, P_D1) || !AndS(0, 0, P_D1))
        Set_Rule(OP_EXITBUY, T_STATUS, R_N, 1, -1.0);
    if (!AndS(12, 1, P_D1))
        Set_Rule(OP_SELL, T_TP, R_N, 1, 40);
    if (!AndS(0, 0, P_D1))
        Set_Rule(OP_BUY, T_TP, R_N, 1, 40);

    Set_Rule(OP_BUY, T_RULE, R_N, 1, R_N);
    Set_Rule(OP_EXITBUY, T_RULE, R_N, 1, R_N);
    Set_Rule(OP_SELL, T_RULE, R_N, 1, R_N);
    Set_Rule(OP_EXITSELL, T_RULE, R_N, 1, R_N);
    Set_Rule(OP_EXITBUY, T_MINPROFIT, R_N, 1, 200);
    Set_Rule(OP_EXITSELL, T_MINPROFIT, R_N, 1, 200);

    // Rule G ran earlier in this call, so its BUY STATUS bit here includes what R_G_RULE set just
    // now; placing this rule before G would see only the caller's bits.
    if (AndR(OP_BUY, T_STATUS, R_G) && !AndS(5, 3, P_D1) && RValue(OP_SELL, T_PROFITSELL, R_N) < -200) {
        Set_Rule(OP_HSELL, T_STATUS, R_N, 1, -1.0);
        // STARTTIME 1 is written only together with the hedge.
        Set_Rule(OP_SELL, T_STARTTIME, R_N, 1, 1);
    }
    if (AndR(OP_SELL, T_STATUS, R_G) && !AndS(7, 3, P_D1) && RValue(OP_BUY, T_PROFITSELL, R_N) < -200) {
        Set_Rule(OP_HBUY, T_STATUS, R_N, 1, -1.0);
        Set_Rule(OP_BUY, T_STARTTIME, R_N, 1, 1);
    }
    // Once G no longer holds BUY, any positive HEDGED value on SELL triggers the hedge exit.
    if (!AndR(OP_BUY, T_STATUS, R_G) && RValue(OP_SELL, T_HEDGED, R_N) > 0) {
        Set_Rule(OP_HEXITSELL, T_STATUS, R_N, 1, -1.0);
    }
    if (!AndR(OP_SELL, T_STATUS, R_G) && RValue(OP_BUY, T_HEDGED, R_N) > 0) {
        Set_Rule(OP_HEXITBUY, T_STATUS, R_N, 1, -1.0);
    }
}
