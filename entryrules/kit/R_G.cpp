// Rule G: M1 scalping on object 23's angle with the momentum of object 52, exits on the slightest turn,
// hedges against the D1/H4 trend of object 53.
#include "EntryRules.h"

void R_G_RULE() {
    // Written before any test, so the time step of 2 holds on every call for both sides.
    Set_Rule(OP_BUY, T_TIMESTEP, R_G, 1, 2);
    Set_Rule(OP_SELL, T_TIMESTEP, R_G, 1, 2);

    // Read once and shared by the entry and exit tests below.
    const double momentum = SValue(52, 14, P_M1);
    const double angle = SValue(19, 33, P_M1);

    // Momentum must reach 0.0007 in size: e.g. 0.0005 blocks a buy even with both angles past
    // their limits, and no sell fires either, since that needs −0.0007 or lower.
    if (AndS(23, 0, P_M1) && AngleAbove(23, 10.0, P_M1) && AngleAbove(23, 5.0, P_M5) && momentum >= 0.0007) {
        Set_Rule(OP_BUY, T_START, R_G, 1, -1.0);
        Set_Rule(OP_BUY, T_STATUS, R_G, 1, -1.0);
    }
    if (AndS(23, 1, P_M1) && AngleBelow(23, -10.0, P_M1) && AngleBelow(23, -5.0, P_M5) &&
        momentum <= -0.0007) {
        Set_Rule(OP_SELL, T_START, R_G, 1, -1.0);
        Set_Rule(OP_SELL, T_STATUS, R_G, 1, -1.0);
    }

    // Ties count for both sides: momentum 0 with angle 3 meets momentum >= 0 here and momentum <=
    // 0 below, so both exits fire in one call.
    if (momentum >= 0 || angle >= 0)
        Set_Rule(OP_EXITSELL, T_STATUS, R_G, 1, -1.0);
    if (momentum <= 0 || angle <= 0)
        Set_Rule(OP_EXITBUY, T_STATUS, R_G, 1, -1.0);
    // These D1 exits of object 53 fire regardless of momentum or angle.
    if (AndS(53, 21, P_D1))
        Set_Rule(OP_EXITSELL, T_STATUS, R_G, 1, -1.0);
    if (AndS(53, 20, P_D1))
        Set_Rule(OP_EXITBUY, T_STATUS, R_G, 1, -1.0);

    if (RValue(OP_SELL, T_HEDGEPROFIT, R_G) == 0 && RValue(OP_SELL, T_SELLHEDGENBRLOTS, R_G) == 0 &&
        RValue(OP_SELL, T_PROFITSELL, R_G) > 0) {
        Set_Rule(OP_EXIT, T_STATUS, R_G, 1, -1.0);
    }
    if (RValue(OP_BUY, T_HASBEENHEDGED, R_G) == 0 && RValue(OP_BUY, T_SELLHEDGENBRLOTS, R_G) == 0 &&
        RValue(OP_BUY, T_PROFITSELL, R_G) > 0) {
        Set_Rule(OP_BUY, T_STATUS, R_G, 1, -1.0);
    }

    if (RValue(OP_BUY, T_BUYNBRTRADE, R_G) > 0 && RValue(OP_BUY, T_CLOSESELL, R_G) < -500 &&
        AndS(53, 19, P_D1, P_H4)) {
        Set_Rule(OP_HBUY, T_STATUS, R_G, 1, -1.0);
    }
    if (RValue(OP_SELL, T_SELLNBRTRADE, R_G) > 0 && RValue(OP_SELL, T_PROFITBUY, R_G) < -500 &&
        AndS(53, 18, P_D1, P_H4)) {
        Set_Rule(OP_HSELL, T_STATUS, R_G, 1, -1.0);
    }
    // A buy-side hedge exit needs object 53 at 18 on D1 and H4, then either the AndPS test on H4
    // or object 12's D1 signal 1 being absent, and a positive HEDGED value.
    if (AndS(53, 18, P_D1, P_H4) && (AndPS(53, 18, P_H4) || !AndS(12, 1, P_D1)) &&
        RValue(OP_BUY, T_HEDGED, R_G) > 0) {
        Set_Rule(OP_HEXITBUY, T_STATUS, R_G, 1, -1.0);
    }
    if (AndS(53, 19, P_D1, P_H4) && (AndPS(53, 19, P_H4) || !AndS(0, 0, P_D1)) &&
        RValue(OP_SELL, T_HEDGED, R_G) > 0) {
        Set_Rule(OP_HEXITSELL, T_STATUS, R_G, 1, -1.0);
    }
}
