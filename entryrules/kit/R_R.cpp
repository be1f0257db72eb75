// Rule R: a BUYSELL session in the direction of the order, closing a side at 50 in profit against object
// 53's H4 trend, and exiting on object 33's M15 exit signals.
#include "EntryRules.h"

void R_R_RULE() {
    Set_Rule(OP_BUYSELL, T_START, R_R, 1, -1.0);
    Set_Rule(OP_BUYSELL, T_DIRECTION, R_R, 1, 1);
    Set_Rule(OP_BUYSELL, T_ORDERTYPE, R_R, 1, 0);
    Set_Rule(OP_BUYSELL, T_DIRECTIONTYPE, R_R, 1, 0);

    if (AndS(53, 18, P_H4) && RValue(OP_BUYSELL, T_PROFITSELL, R_R) >= 50) {
        Set_Rule(OP_CLOSESELL, T_STATUS, R_R, 1, -1.0);
    }
    if (AndS(53, 19, P_H4) && RValue(OP_BUYSELL, T_PROFITBUY, R_R) >= 50) {
        Set_Rule(OP_CLOSEBUY, T_STATUS, R_R, 1, -1.0);
    }
    if (AndS(33, 20, P_M15) || AndS(33, 21, P_M15))
        Set_Rule(OP_EXIT, T_STATUS, R_R, 1, -1.0);
}
