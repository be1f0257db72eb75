// Rule K: a BUYSELL grid that closes a side in profit on the M30/H1 signals of objects 16 and 17 and
// ends when no trade is left.
#include "EntryRules.h"

void R_K_RULE() {
    Set_Rule(OP_BUYSELL, T_START, R_K, 1, -1.0);
    Set_Rule(OP_BUYSELL, T_PIPSTEP, R_K, 1, 20);
    Set_Rule(OP_BUYSELL, T_TIMESTEP, R_K, 1, 1);
    Set_Rule(OP_EXITSELL, T_MINPROFIT, R_K, 1, 0);
    Set_Rule(OP_EXITSELL, T_RULE, R_K, 1, R_K);
    Set_Rule(OP_EXITBUY, T_MINPROFIT, R_K, 1, 0);
    Set_Rule(OP_EXITBUY, T_RULE, R_K, 1, R_K);

    if (AndS(16, 16, P_M30, P_H1) && RValue(OP_BUYSELL, T_PROFITSELL, R_K) > 100) {
        Set_Rule(OP_CLOSESELL, T_STATUS, R_K, 1, -1.0);
    }
    if (AndS(17, 17, P_M30, P_H1) && RValue(OP_BUYSELL, T_PROFITBUY, R_K) > 100) {
        Set_Rule(OP_CLOSEBUY, T_STATUS, R_K, 1, -1.0);
    }
    if (RValue(OP_SELL, T_SELLNBRTRADE, R_K) == 0 && RValue(OP_SELL, T_BUYNBRTRADE, R_K) == 0) {
        Set_Rule(OP_EXIT, T_STATUS, R_K, 1, -1.0);
    }
}
