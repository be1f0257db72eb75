// Rule O: a BUYSELL session whose lot take-profits follow its pip step; outside the MAX/MIN band it trades
// object 26's M5 angle against the move, inside the band with the move when the M1 angle agrees.
#include "EntryRules.h"

void R_O_RULE() {
    // Whole pip steps, toward zero; adding 0.0 turns the -0 of a small negative step into 0.
    const double w = std::trunc(RValue(OP_BUYSELL, T_PIPSTEP, R_O)) + 0.0;

    Set_Rule(OP_BUYSELL, T_START, R_O, 1, -1.0);
    Set_Rule(OP_BUYSELL, T_ORDERTYPE, R_O, 1, 1);
    Set_Rule(OP_BUYSELL, T_DIRECTION, R_O, 1, 0);
    Set_Rule(OP_BUYSELL, T_SELLLOTTP, R_O, 1, w);
    Set_Rule(OP_BUYSELL, T_BUYLOTTP, R_O, 1, w);

    if (AndR(OP_BUY, T_STATUS, R_Q)) {
        Set_Rule(OP_BUYSELL, T_BUYLOTTP, R_O, 1, w);
        Set_Rule(OP_BUYSELL, T_BUYLOTTP, R_O, 1, 0);
        if (RValue(OP_BUYSELL, T_PROFITSELL, R_O) > 0)
            Set_Rule(OP_CLOSESELL, T_STATUS, R_O, 1, -1.0);
    }
    if (AndR(OP_SELL, T_STATUS, R_Q)) {
        Set_Rule(OP_BUYSELL, T_SELLLOTTP, R_O, 1, w);
        Set_Rule(OP_BUYSELL, T_SELLLOTTP, R_O, 1, 0);
        if (RValue(OP_BUYSELL, T_PROFITBUY, R_O) > 0)
            Set_Rule(OP_CLOSEBUY, T_STATUS, R_O, 1, -1.0);
    }

    const double angleM5 = SValue(26, 33, P_M5);
    const double angleM1 = SValue(26, 33, P_M1);
    if (Ask > RValue(OP_BUYSELL, T_MAX, R_O) || Bid < RValue(OP_BUYSELL, T_MIN, R_O)) {
        Set_Rule(OP_BUYSELL, T_DIRECTIONTYPE, R_O, 1, 0);
        if (angleM5 > 10) {
            Set_Rule(OP_BUYSELL, T_ORDERTYPE, R_O, 1, 0);
            Set_Rule(OP_BUYSELL, T_DIRECTION, R_O, 1, 1);
            Set_Rule(OP_SELL, T_RULE, R_O, 1, R_O);
        } else if (angleM5 < -10) {
            Set_Rule(OP_BUYSELL, T_ORDERTYPE, R_O, 1, 0);
            Set_Rule(OP_BUYSELL, T_DIRECTION, R_O, 1, 1);
            Set_Rule(OP_BUY, T_RULE, R_O, 1, R_O);
        }
    } else {
        Set_Rule(OP_BUYSELL, T_DIRECTIONTYPE, R_O, 1, 1);
        Set_Rule(OP_BUYSELL, T_DIRECTION, R_O, 1, 0);
        if (angleM5 > 10) {
            Set_Rule(OP_BUYSELL, T_ORDERTYPE, R_O, 1, 0);
            Set_Rule(OP_BUYSELL, T_DIRECTION, R_O, 1, angleM1 > 5 ? 1 : 0);
            Set_Rule(OP_SELL, T_RULE, R_O, 1, R_O);
        } else if (angleM5 < -10) {
            Set_Rule(OP_BUYSELL, T_ORDERTYPE, R_O, 1, 0);
            Set_Rule(OP_BUYSELL, T_DIRECTION, R_O, 1, angleM1 < -5 ? 1 : 0);
            Set_Rule(OP_BUY, T_RULE, R_O, 1, R_O);
        }
    }
}
