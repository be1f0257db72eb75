// Rule B: trend of object 43 on H4; an exit fires as soon as its side's signal is off.
#include "EntryRules.h"

void R_B_RULE() {
    if (AndS(43, 18, P_H4)) {
        Set_Rule(OP_BUY, T_START, R_B, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_B, 1, -1.0);
    }
    if (AndS(43, 19, P_H4)) {
        Set_Rule(OP_SELL, T_START, R_B, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_B, 1, -1.0);
    }
    // Exits depend only on the side's own entry signal being absent, so when neither 18 nor 19 is
    // set both exits fire in the same call.
    if (!AndS(43, 19, P_H4))
        Set_Rule(OP_EXITSELL, T_STATUS, R_B, 1, -1.0);
    if (!AndS(43, 18, P_H4))
        Set_Rule(OP_EXITBUY, T_STATUS, R_B, 1, -1.0);

    // Step, timing and rule tags are written on every call, whatever the signals; T_RULE carries
    // R_B's own number, 1, as its value.
    Set_Rule(OP_BUY, T_PIPSTEP, R_B, 1, 30);
    Set_Rule(OP_BUY, T_TIMESTEP, R_B, 1, 60);
    Set_Rule(OP_BUY, T_RULE, R_B, 1, R_B);
    Set_Rule(OP_SELL, T_PIPSTEP, R_B, 1, 30);
    Set_Rule(OP_SELL, T_TIMESTEP, R_B, 1, 60);
    Set_Rule(OP_SELL, T_RULE, R_B, 1, R_B);

    Set_Rule(OP_EXITBUY, T_RULE, R_B, 1, R_B);
    Set_Rule(OP_EXITBUY, T_MINPROFIT, R_B, 1, 0);
    Set_Rule(OP_EXITSELL, T_RULE, R_B, 1, R_B);
    Set_Rule(OP_EXITSELL, T_MINPROFIT, R_B, 1, 0);
}
