// Rule A: M15 entries on object 43, confirmed by objects 27 and 28.
#include "EntryRules.h"

void R_A_RULE() {
    // Difference of object 27's values 14 and 15 on M15; e.g. 9.5 − 2.0 = 7.5 passes the buy test
    // (> 6), while anything from −6 to 6 blocks both sides.
    const double spread = SValue(27, 14, P_M15) - SValue(27, 15, P_M15);

    if (AndS(43, 16, P_M15) && AndPS(43, 23, P_M15) && AndS(27, 6, P_M15) && AndS(27, 0, P_M15) &&
        spread > 6 && AndS(28, 7, P_M15)) {
        Set_Rule(OP_BUY, T_START, R_A, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_A, 1, -1.0);
    }
    if (AndS(43, 17, P_M15) && AndPS(43, 23, P_M15) && AndS(27, 6, P_M15) && AndS(27, 1, P_M15) &&
        spread < -6 && AndS(28, 7, P_M15)) {
        Set_Rule(OP_SELL, T_START, R_A, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_A, 1, -1.0);
    }
}
