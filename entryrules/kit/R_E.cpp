// Rule E: M30 entries of object 38 confirmed by object 53 on M5, M15 and M30; a wider pip step from the
// third trade of a side.
#include "EntryRules.h"

void R_E_RULE() {
    if (AndS(38, 18, P_M30) && AndS(53, 18, P_M5, P_M15, P_M30)) {
        Set_Rule(OP_BUY, T_START, R_E, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_E, 1, -1.0);
    }
    if (AndS(38, 19, P_M30) && AndS(53, 19, P_M5, P_M15, P_M30)) {
        Set_Rule(OP_SELL, T_START, R_E, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_E, 1, -1.0);
    }
    // Exits are looser than entries: one of the two objects on M30 is enough, while an entry needs
    // object 38 plus object 53 on three periods.
    if (AndS(38, 18, P_M30) || AndS(53, 18, P_M30))
        Set_Rule(OP_EXITSELL, T_STATUS, R_E, 1, -1.0);
    if (AndS(38, 19, P_M30) || AndS(53, 19, P_M30))
        Set_Rule(OP_EXITBUY, T_STATUS, R_E, 1, -1.0);

    // R_Q sets nothing and runs after this rule, so this bit comes only from the STATUS word the
    // caller passed in.
    if (AndR(OP_BUY, T_STATUS, R_Q) && OrS(36, 1, P_M30))
        Set_Rule(OP_EXITSELL, T_STATUS, R_E, 1, -1.0);
    if (AndR(OP_SELL, T_STATUS, R_Q) && OrS(36, 0, P_M30))
        Set_Rule(OP_EXITBUY, T_STATUS, R_E, 1, -1.0);

    // From the third trade on, e.g. a count of 3, the step is 60; below that this rule writes no
    // PIPSTEP and the caller's cell stands, since nothing is reset.
    if (RValue(OP_BUY, T_BUYNBRTRADE, R_E) >= 3)
        Set_Rule(OP_BUY, T_PIPSTEP, R_E, 1, 60);
    if (RValue(OP_SELL, T_SELLNBRTRADE, R_E) >= 3)
        Set_Rule(OP_SELL, T_PIPSTEP, R_E, 1, 60);

    Set_Rule(OP_BUY, T_TIMESTEP, R_E, 1, 60);
    Set_Rule(OP_BUY, T_RULE, R_E, 1, R_E);
    Set_Rule(OP_SELL, T_TIMESTEP, R_E, 1, 60);
    Set_Rule(OP_SELL, T_RULE, R_E, 1, R_E);

    Set_Rule(OP_EXITBUY, T_RULE, R_E, 1, R_E);
    Set_Rule(OP_EXITBUY, T_MINPROFIT, R_E, 1, 0);
    Set_Rule(OP_EXITSELL, T_RULE, R_E, 1, R_E);
    Set_Rule(OP_EXITSELL, T_MINPROFIT, R_E, 1, 0);
}
