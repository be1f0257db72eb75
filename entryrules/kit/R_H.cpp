// Rule H: a BUYSELL grid that follows the H4 (else H1) trend of object 53 with the M5 signals of object 33,
// tightens its step on fresh signals and takes profit in steps.
#include "EntryRules.h"

// Step, timing and direction when the lower period does not confirm the trend. These land in rule R's
// slot, where rule R then sets its own DIRECTION.
static void LooseTrend() {
    // Rule R sets no PIPSTEP or TIMESTEP, so the 20 and -1 written here stay in its slot for the
    // rest of the call.
    Set_Rule(OP_BUYSELL, T_PIPSTEP, R_R, 1, 20);
    Set_Rule(OP_BUYSELL, T_TIMESTEP, R_R, 1, -1);
    Set_Rule(OP_BUYSELL, T_DIRECTION, R_R, 1, 0);
}

void R_H_RULE() {
    // Counts are read before any write of this call, so every branch below uses the caller's
    // values.
    const double buyTrades = RValue(OP_BUYSELL, T_BUYNBRTRADE, R_H);
    const double sellTrades = RValue(OP_BUYSELL, T_SELLNBRTRADE, R_H);

    Set_Rule(OP_BUYSELL, T_START, R_H, 1, -1.0);
    Set_Rule(OP_BUYSELL, T_PIPSTEP, R_H, 1, 10);
    Set_Rule(OP_BUYSELL, T_DIRECTION, R_H, 1, 2);
    // Both sides must hold trades for type 1; e.g. 3 buys and 0 sells gives type 0.
    if (buyTrades == 0 || sellTrades == 0) {
        Set_Rule(OP_BUYSELL, T_DIRECTIONTYPE, R_H, 1, 0);
    } else {
        Set_Rule(OP_BUYSELL, T_DIRECTIONTYPE, R_H, 1, 1);
    }
    // An empty side gets the ILOT value as its lot.
    if (buyTrades == 0)
        Set_Rule(OP_BUYSELL, T_BUYLOT, R_H, 1, RValue(OP_BUYSELL, T_ILOT, R_H));
    if (sellTrades == 0)
        Set_Rule(OP_BUYSELL, T_SELLLOT, R_H, 1, RValue(OP_BUYSELL, T_ILOT, R_H));

    Set_Rule(OP_EXITSELL, T_RULE, R_H, 1, R_H);
    Set_Rule(OP_EXITBUY, T_RULE, R_H, 1, R_H);
    Set_Rule(OP_BUY, T_RULE, R_H, 1, R_H);
    Set_Rule(OP_SELL, T_RULE, R_H, 1, R_H);
    Set_Rule(OP_BUYSELL, T_RECOVERYMODE, R_H, 1, 5);

    // Written after the default of 10, so a fresh object 33 signal or a Q bit from the caller
    // leaves the step at 5 with TIMESTEP -1.
    if (AndS(33, 18, P_M5, P_M15, P_M30) || AndS(33, 19, P_M5, P_M15, P_M30) || AndR(OP_BUY, T_STATUS, R_Q) ||
        AndR(OP_SELL, T_STATUS, R_Q)) {
        Set_Rule(OP_BUYSELL, T_PIPSTEP, R_H, 1, 5);
        Set_Rule(OP_BUYSELL, T_TIMESTEP, R_H, 1, -1);
    }

    // Exit only when no trade is left on either side, nothing is hedged and the session still
    // shows a profit.
    if (sellTrades == 0 && buyTrades == 0 && RValue(OP_BUYSELL, T_HEDGED, R_H) == 0 &&
        RValue(OP_BUYSELL, T_PROFIT, R_H) > 0) {
        Set_Rule(OP_EXIT, T_STATUS, R_H, 1, -1.0);
    }

    // H4 decides first; H1 is consulted only when object 53 shows neither 19 nor 18 on H4, and
    // then M30 is the confirming period.
    if (AndS(53, 19, P_H4)) {
        if (AndS(33, 19, P_M5))
            Set_Rule(OP_SELL, T_STATUS, R_H, 1, -1.0);
        if (!AndS(53, 19, P_H1))
            LooseTrend();
    } else if (AndS(53, 18, P_H4)) {
        if (AndS(33, 18, P_M5))
            Set_Rule(OP_BUY, T_STATUS, R_H, 1, -1.0);
        if (!AndS(53, 18, P_H1))
            LooseTrend();
    } else {
        if (AndS(53, 19, P_H1)) {
            if (AndS(33, 19, P_M5))
                Set_Rule(OP_SELL, T_STATUS, R_H, 1, -1.0);
            if (!AndS(53, 19, P_M30))
                LooseTrend();
        } else if (AndS(53, 18, P_H1)) {
            if (AndS(33, 18, P_M5))
                Set_Rule(OP_BUY, T_STATUS, R_H, 1, -1.0);
            if (!AndS(53, 18, P_M30))
                LooseTrend();
        }
        // These M5 closes, which accept any profit above 0, run only in the branch without an H4
        // trend.
        if (AndS(33, 20, P_M5) && RValue(OP_BUYSELL, T_PROFITBUY, R_H) > 0) {
            Set_Rule(OP_CLOSEBUY, T_STATUS, R_H, 1, -1.0);
        }
        if (AndS(33, 21, P_M5) && RValue(OP_BUYSELL, T_PROFITSELL, R_H) > 0) {
            Set_Rule(OP_CLOSESELL, T_STATUS, R_H, 1, -1.0);
        }
    }
    // The M15 closes apply in every branch but need a profit above 100.
    if (AndS(33, 20, P_M15) && RValue(OP_BUYSELL, T_PROFITBUY, R_H) > 100) {
        Set_Rule(OP_CLOSEBUY, T_STATUS, R_H, 1, -1.0);
    }
    if (AndS(33, 21, P_M15) && RValue(OP_BUYSELL, T_PROFITSELL, R_H) > 100) {
        Set_Rule(OP_CLOSESELL, T_STATUS, R_H, 1, -1.0);
    }

    // Thresholds differ: e.g. buy profit 1600 sets BUYTS 200, but a total profit of 2000 stays
    // under 3000 and leaves TS unwritten.
    if (RValue(OP_BUYSELL, T_PROFITBUY, R_H) > 1500)
        Set_Rule(OP_BUYSELL, T_BUYTS, R_H, 1, 200);
    if (RValue(OP_BUYSELL, T_PROFITSELL, R_H) > 1500)
        Set_Rule(OP_BUYSELL, T_SELLTS, R_H, 1, 200);
    if (RValue(OP_BUYSELL, T_PROFIT, R_H) > 3000)
        Set_Rule(OP_BUYSELL, T_TS, R_H, 1, 400);

    // Lot-level stops and targets are written as 0 on every call.
    Set_Rule(OP_BUYSELL, T_BUYLOTTS, R_H, 1, 0);
    Set_Rule(OP_BUYSELL, T_BUYLOTTP, R_H, 1, 0);
    Set_Rule(OP_BUYSELL, T_SELLLOTTS, R_H, 1, 0);
    Set_Rule(OP_BUYSELL, T_SELLLOTTP, R_H, 1, 0);
}
