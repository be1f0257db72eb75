// Rule M: rule L's entries and exits one period band higher (M30, H1, H4); exits once a side is neither
// hedged nor carrying hedge lots while rule A's side shows a profit.
#include "EntryRules.h"

void R_M_RULE() {
    if (AndS(52, 18, P_M30, P_H1, P_H4)) {
        Set_Rule(OP_BUY, T_START, R_M, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_M, 1, -1.0);
    }
    if (AndS(52, 19, P_M30, P_H1, P_H4)) {
        Set_Rule(OP_SELL, T_START, R_M, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_M, 1, -1.0);
    }
    if (AndS(52, 21, P_H4) || !OrS(52, 19, P_M30, P_H1))
        Set_Rule(OP_EXITSELL, T_STATUS, R_M, 1, -1.0);
    if (AndS(52, 20, P_H4) || !OrS(52, 18, P_M30, P_H1))
        Set_Rule(OP_EXITBUY, T_STATUS, R_M, 1, -1.0);

    // islessgreater: an ordered "not equal", false when the profit is NaN.
    if (RValue(OP_BUY, T_HASBEENHEDGED, R_M) == 0 &&
        std::islessgreater(RValue(OP_BUY, T_PROFITSELL, R_A), 0.0) &&
        RValue(OP_BUY, T_SELLHEDGENBRLOTS, R_M) == 0) {
        Set_Rule(OP_EXITBUY, T_STATUS, R_M, 1, -1.0);
        Set_Rule(OP_EXITBUY, T_MINPROFIT, R_M, 1, 0);
    }
    if (RValue(OP_SELL, T_HEDGEPROFIT, R_M) == 0 &&
        std::islessgreater(RValue(OP_SELL, T_PROFITSELL, R_A), 0.0) &&
        RValue(OP_SELL, T_SELLHEDGENBRLOTS, R_M) == 0) {
        Set_Rule(OP_EXITSELL, T_STATUS, R_M, 1, -1.0);
        Set_Rule(OP_EXITSELL, T_MINPROFIT, R_M, 1, 0);
    }

    if (AndR(OP_BUY, T_STATUS, R_Q)) {
        Set_Rule(OP_SELL, T_PIPSTEP, R_M, 1, RValue(OP_SELL, T_HEDGEPROFIT, R_M) <= 2 ? 30 : 40);
    }
    if (AndR(OP_SELL, T_STATUS, R_Q)) {
        Set_Rule(OP_BUY, T_PIPSTEP, R_M, 1, RValue(OP_BUY, T_HASBEENHEDGED, R_M) <= 2 ? 30 : 40);
    }

    Set_Rule(OP_BUY, T_RULE, R_M, 1, R_M);
    Set_Rule(OP_EXITBUY, T_RULE, R_M, 1, R_M);
    Set_Rule(OP_SELL, T_RULE, R_M, 1, R_M);
    Set_Rule(OP_EXITSELL, T_RULE, R_M, 1, R_M);
}
