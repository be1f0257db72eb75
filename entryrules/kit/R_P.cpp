// Rule P: a BUYSELL session on the H4/D1 agreement of objects 13, 15, 16 and 17 that doubles the lot of the
// lighter side, switches to hedge mode once the last order is older than object 57's H4 value, closes
// sides in profit and trails stops on large profits.
#include "EntryRules.h"

// Hedge mode of the current evaluation.
static bool P_Hedge = false;

void R_P_RULE() {
    Set_Rule(OP_BUYSELL, T_START, R_P, 1, -1.0);
    P_Hedge = RValue(OP_BUYSELL, T_LASTORDEROPENTIME, R_P) - SValue(57, 11, P_H4) > 0;

    const double initialLot = RValue(OP_BUYSELL, T_ILOT, R_P);
    const double buyLots = RValue(OP_BUYSELL, T_BUYNBRLOTS, R_P);
    const double sellLots = RValue(OP_BUYSELL, T_SELLNBRLOTS, R_P);

    if (AndS(13, 16, P_H4, P_D1) && AndS(16, 16, P_D1) && AndS(15, 16, P_D1) && sellLots > buyLots) {
        Set_Rule(OP_BUYSELL, T_BUYLOT, R_P, 1, 2 * initialLot);
    }
    if (AndS(13, 17, P_H4, P_D1) && AndS(17, 17, P_D1) && AndS(15, 17, P_D1) && buyLots > sellLots) {
        Set_Rule(OP_BUYSELL, T_SELLLOT, R_P, 1, 2 * initialLot);
    }

    // islessgreater: an ordered "not equal", false when the lots are NaN.
    if ((AndPS(13, 16, P_H4) || (sellLots == 0 && std::islessgreater(buyLots, 0.0))) && AndS(13, 17, P_D1) &&
        AndS(17, 17, P_H4) && AndS(15, 17, P_H4) && !P_Hedge) {
        Set_Rule(OP_SELL, T_STATUS, R_P, 1, -1.0);
    }
    if ((AndPS(13, 17, P_H4) || (buyLots == 0 && std::islessgreater(sellLots, 0.0))) && AndS(13, 16, P_D1) &&
        AndS(16, 16, P_H4) && AndS(15, 16, P_H4) && !P_Hedge) {
        Set_Rule(OP_BUY, T_STATUS, R_P, 1, -1.0);
    }
    if (P_Hedge && RValue(OP_BUYSELL, 75, R_P) == 1 && AndS(16, 16, P_H4))
        Set_Rule(OP_BUY, T_STATUS, R_P, 1, -1.0);
    if (P_Hedge && RValue(OP_BUYSELL, 75, R_P) == 0 && AndS(16, 17, P_H4))
        Set_Rule(OP_SELL, T_STATUS, R_P, 1, -1.0);

    const double buyProfit = RValue(OP_BUYSELL, T_PROFITBUY, R_P);
    const double sellProfit = RValue(OP_BUYSELL, T_PROFITSELL, R_P);
    if (AndPS(13, 17, P_H4) && AndS(16, 16, P_H4) && AndS(15, 16, P_H4) && sellProfit > 0) {
        Set_Rule(OP_CLOSESELL, T_STATUS, R_P, 1, -1.0);
    }
    if (AndPS(13, 16, P_H4) && AndS(17, 17, P_H4) && AndS(15, 17, P_H4) && buyProfit > 0) {
        Set_Rule(OP_CLOSEBUY, T_STATUS, R_P, 1, -1.0);
    }
    if (OrS(57, 16, P_H4) && sellProfit > 0)
        Set_Rule(OP_CLOSESELL, T_STATUS, R_P, 1, -1.0);
    if (OrS(57, 17, P_H4) && buyProfit > 0)
        Set_Rule(OP_CLOSEBUY, T_STATUS, R_P, 1, -1.0);

    if (RValue(OP_BUYSELL, T_BUYNBRTRADE, R_P) == 0 && RValue(OP_BUYSELL, T_SELLNBRTRADE, R_P) == 0) {
        Set_Rule(OP_EXIT, T_STATUS, R_P, 1, -1.0);
    }

    if (buyProfit > (buyLots + 1) * 100000 * SYS_POINT * 50) {
        Set_Rule(OP_BUYSELL, T_BUYTS, R_P, 1, 100000 * 50 * SYS_POINT);
    }
    if (sellProfit > (sellLots + 1) * 100000 * SYS_POINT * 50) {
        Set_Rule(OP_BUYSELL, T_SELLTS, R_P, 1, 100000 * 50 * SYS_POINT);
    }
    const double d = buyLots - sellLots;
    if (d > 5)
        Set_Rule(OP_BUYSELL, T_BUYTS, R_P, 1, 200);
    if (d < -5)
        Set_Rule(OP_BUYSELL, T_SELLTS, R_P, 1, 200);
}
