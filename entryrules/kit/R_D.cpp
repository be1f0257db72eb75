// Rule D: one BUYSELL session driven by the M30 signals of object 33; the D1 trend of object 53 picks the
// exit mode.
#include "EntryRules.h"

void R_D_RULE() {
    Set_Rule(OP_BUYSELL, T_START, R_D, 1, -1.0);

    if (AndS(53, 19, P_D1)) {
        Set_Rule(OP_BUYSELL, T_EXITMODE, R_D, 1, 0);
    } else if (AndS(53, 18, P_D1)) {
        Set_Rule(OP_BUYSELL, T_EXITMODE, R_D, 1, 1);
    }

    if (AndS(33, 18, P_M30))
        Set_Rule(OP_BUY, T_STATUS, R_D, 1, -1.0);
    if (AndS(33, 19, P_M30))
        Set_Rule(OP_SELL, T_STATUS, R_D, 1, -1.0);
    if (AndS(33, 20, P_M30))
        Set_Rule(OP_EXITBUY, T_STATUS, R_D, 1, -1.0);
    if (AndS(33, 21, P_M30))
        Set_Rule(OP_EXITSELL, T_STATUS, R_D, 1, -1.0);

    Set_Rule(OP_BUYSELL, T_MAXLOSS, R_D, 1, 2880);
}
