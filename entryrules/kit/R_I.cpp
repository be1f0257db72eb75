// Rule I: entries on the H4 and D1 trend of object 53 with recovery, exits on object 33's M5 signals,
// take profit once rule J's sessions have earned enough.
#include "EntryRules.h"

void R_I_RULE() {
    Set_Rule(OP_BUY, T_DIRECTIONTYPE, R_I, 1, 5);
    Set_Rule(OP_BUY, T_RECOVERYVALUE, R_I, 1, 0.2);
    Set_Rule(OP_SELL, T_DIRECTIONTYPE, R_I, 1, 5);
    Set_Rule(OP_SELL, T_RECOVERYVALUE, R_I, 1, 0.2);

    if (AndS(53, 18, P_H4, P_D1)) {
        Set_Rule(OP_BUY, T_START, R_I, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_I, 1, -1.0);
    }
    if (AndS(53, 19, P_H4, P_D1)) {
        Set_Rule(OP_SELL, T_START, R_I, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_I, 1, -1.0);
    }
    if (AndS(33, 20, P_M5))
        Set_Rule(OP_EXITBUY, T_STATUS, R_I, 1, -1.0);
    if (AndS(33, 21, P_M5))
        Set_Rule(OP_EXITSELL, T_STATUS, R_I, 1, -1.0);

    Set_Rule(OP_EXITSELL, T_RULE, R_I, 1, R_I);
    Set_Rule(OP_EXITBUY, T_RULE, R_I, 1, R_I);
    Set_Rule(OP_SELL, T_RULE, R_I, 1, R_I);
    Set_Rule(OP_BUY, T_RULE, R_I, 1, R_I);
    Set_Rule(OP_BUY, T_PIPSTEP, R_I, 1, 20);
    Set_Rule(OP_SELL, T_PIPSTEP, R_I, 1, 20);
    Set_Rule(OP_EXITBUY, T_MINPROFIT, R_I, 1, 50);
    Set_Rule(OP_EXITSELL, T_MINPROFIT, R_I, 1, 50);

    if (RValue(OP_BUY, T_PROFITSELL, R_J) > 1000 && AndS(53, 20, P_D1))
        Set_Rule(OP_BUYSELL, T_TP, R_I, 1, 400);
    if (RValue(OP_SELL, T_PROFITSELL, R_I) > 1000 && AndS(53, 21, P_D1))
        Set_Rule(OP_SELL, T_TP, R_I, 1, 400);
}
