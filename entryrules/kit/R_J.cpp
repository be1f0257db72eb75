// Rule J: a BUYSELL session that keeps both sides while object 53's H4 trend and object 23's M5 signal
// agree, and closes the losing side unless object 6 shows a MN/W1 signal.
#include "EntryRules.h"

void R_J_RULE() {
    Set_Rule(OP_BUYSELL, T_START, R_J, 1, -1.0);
    Set_Rule(OP_EXITSELL, T_MINPROFIT, R_J, 1, 100);
    Set_Rule(OP_EXITSELL, T_RULE, R_J, 1, R_J);
    Set_Rule(OP_EXITBUY, T_MINPROFIT, R_J, 1, 100);
    Set_Rule(OP_EXITBUY, T_RULE, R_J, 1, R_J);

    const bool buyHeld = AndR(OP_BUY, T_STATUS, R_Q);
    const bool sellHeld = AndR(OP_SELL, T_STATUS, R_Q);
    const bool upTrend = AndS(53, 18, P_H4) && AndS(23, 0, P_M5);
    const bool downTrend = AndS(53, 19, P_H4) && AndS(23, 1, P_M5);

    if (buyHeld || sellHeld || upTrend || downTrend)
        Set_Rule(OP_BUYSELL, T_KEEPBUYSELL, R_J, 1, 1);
    if (upTrend && !sellHeld && !OrS(6, 3, P_MN, P_W1)) {
        Set_Rule(OP_BUYSELL, T_KEEPBUYSELL, R_J, 1, 0);
        Set_Rule(OP_EXITSELL, T_STATUS, R_J, 1, -1.0);
    }
    if (downTrend && !buyHeld && !OrS(6, 3, P_MN, P_W1)) {
        Set_Rule(OP_BUYSELL, T_KEEPBUYSELL, R_J, 1, 0);
        Set_Rule(OP_EXITBUY, T_STATUS, R_J, 1, -1.0);
    }

    if (AndS(53, 19, P_D1) && AndS(53, 18, P_H4) && RValue(OP_BUYSELL, T_EXITSELL, R_J) == 1) {
        Set_Rule(OP_EXIT, T_RULE, R_J, 1, -1);
        Set_Rule(OP_EXIT, T_MINPROFIT, R_J, 1, 200);
    }
    if (AndS(53, 18, P_D1) && AndS(53, 19, P_H4) && RValue(OP_BUYSELL, T_EXITBUY, R_J) == 1) {
        Set_Rule(OP_EXIT, T_RULE, R_J, 1, -1);
        Set_Rule(OP_EXIT, T_MINPROFIT, R_J, 1, 200);
    }
}
