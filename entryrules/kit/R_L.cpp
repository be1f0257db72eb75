// Rule L: entries on object 52 agreeing on M15, M30 and H1; an exit as soon as the side's M15/M30 signals
// are gone; while one side is held, the other side's pip step widens with its hedges and a hedge opens
// beyond the hedge band.
#include "EntryRules.h"

void R_L_RULE() {
    if (AndS(52, 18, P_M15, P_M30, P_H1)) {
        Set_Rule(OP_BUY, T_START, R_L, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_L, 1, -1.0);
    }
    if (AndS(52, 19, P_M15, P_M30, P_H1)) {
        Set_Rule(OP_SELL, T_START, R_L, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_L, 1, -1.0);
    }
    if (AndS(52, 21, P_H1) || !OrS(52, 19, P_M15, P_M30))
        Set_Rule(OP_EXITSELL, T_STATUS, R_L, 1, -1.0);
    if (AndS(52, 20, P_H1) || !OrS(52, 18, P_M15, P_M30))
        Set_Rule(OP_EXITBUY, T_STATUS, R_L, 1, -1.0);

    if (AndR(OP_BUY, T_STATUS, R_Q)) {
        Set_Rule(OP_SELL, T_PIPSTEP, R_L, 1, RValue(OP_SELL, T_HEDGEPROFIT, R_L) <= 2 ? 30 : 40);
    }
    if (AndR(OP_SELL, T_STATUS, R_Q)) {
        Set_Rule(OP_BUY, T_PIPSTEP, R_L, 1, RValue(OP_BUY, T_HASBEENHEDGED, R_L) <= 2 ? 30 : 40);
    }

    Set_Rule(OP_BUY, T_RULE, R_L, 1, R_L);
    Set_Rule(OP_EXITBUY, T_RULE, R_L, 1, R_L);
    Set_Rule(OP_SELL, T_RULE, R_L, 1, R_L);
    Set_Rule(OP_EXITSELL, T_RULE, R_L, 1, R_L);
    Set_Rule(OP_EXITBUY, T_MINPROFIT, R_L, 1, 0);
    Set_Rule(OP_EXITSELL, T_MINPROFIT, R_L, 1, 0);

    // The pip steps read here are the ones just set above.
    if (RValue(OP_SELL, T_HEDGEPROFIT, R_L) == RValue(OP_SELL, T_MAXTIME, R_L) &&
        Ask >= RValue(OP_SELL, T_HMIN, R_L) + RValue(OP_SELL, T_PIPSTEP, R_L) * SYS_POINT &&
        AndR(OP_BUY, T_STATUS, R_Q)) {
        Set_Rule(OP_HSELL, T_STATUS, R_L, 1, -1.0);
    }
    if (RValue(OP_BUY, T_HASBEENHEDGED, R_L) == RValue(OP_BUY, T_MAXTIME, R_L) &&
        Ask <= RValue(OP_BUY, T_MAX, R_L) - RValue(OP_BUY, T_PIPSTEP, R_L) * SYS_POINT &&
        AndR(OP_SELL, T_STATUS, R_Q)) {
        Set_Rule(OP_HBUY, T_STATUS, R_L, 1, -1.0);
    }
}
