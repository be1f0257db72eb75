// The designer's names as numbers, for the rule sources.
//
// Operations (OP_), engine and session properties (T_), rules (R_) and chart periods (P_). Object and
// signal names (S_) depend on the terminal's catalogs: when this folder holds SignalNames.h, written from
// those catalogs, it is included too; otherwise rules use object and signal numbers.
#ifndef MR_RULENAMES_H
#define MR_RULENAMES_H

#include <cstdint>

// Operations: row of the rule tables.
constexpr int32_t OP_BUY = 0;
constexpr int32_t OP_SELL = 1;
constexpr int32_t OP_BUYSELL = 2;
constexpr int32_t OP_EXITBUY = 3;
constexpr int32_t OP_EXITSELL = 4;
constexpr int32_t OP_EXIT = 5;
constexpr int32_t OP_HBUY = 6;
constexpr int32_t OP_HSELL = 7;
constexpr int32_t OP_HEXITBUY = 8;
constexpr int32_t OP_HEXITSELL = 9;
constexpr int32_t OP_HEXIT = 10;
constexpr int32_t OP_CLOSEBUY = 11;
constexpr int32_t OP_CLOSESELL = 12;

// Properties: column of the rule tables, in the order of the session value names. Position 72 has an
// empty name (T_); 73 to 75 have none.
constexpr int32_t T_OPERATION = 0;
constexpr int32_t T_START = 1;
constexpr int32_t T_STATUS = 2;
constexpr int32_t T_RULE = 3;
constexpr int32_t T_KEEPBUYSELL = 4;
constexpr int32_t T_SUSPEND = 5;
constexpr int32_t T_MINPROFIT = 6;
constexpr int32_t T_EXITMODE = 7;
constexpr int32_t T_PIPSTEP = 8;
constexpr int32_t T_TIMESTEP = 9;
constexpr int32_t T_ORDERTYPE = 10;
constexpr int32_t T_DIRECTION = 11;
constexpr int32_t T_DIRECTIONTYPE = 12;
constexpr int32_t T_RECOVERYMODE = 13;
constexpr int32_t T_RECOVERYVALUE = 14;
constexpr int32_t T_ILOT = 15;
constexpr int32_t T_BUYLOT = 16;
constexpr int32_t T_SELLLOT = 17;
constexpr int32_t T_MAXLOT = 18;
constexpr int32_t T_MAXLOSS = 19;
constexpr int32_t T_MAXTIME = 20;
constexpr int32_t T_MAXCOUNT = 21;
constexpr int32_t T_STARTTIME = 22;
constexpr int32_t T_HEDGEMAGNITUDE = 23;
constexpr int32_t T_BUYLOTSL = 24;
constexpr int32_t T_BUYLOTTP = 25;
constexpr int32_t T_BUYLOTTS = 26;
constexpr int32_t T_SELLLOTSL = 27;
constexpr int32_t T_SELLLOTTP = 28;
constexpr int32_t T_SELLLOTTS = 29;
constexpr int32_t T_SL = 30;
constexpr int32_t T_TP = 31;
constexpr int32_t T_TS = 32;
constexpr int32_t T_BUYSL = 33;
constexpr int32_t T_BUYTP = 34;
constexpr int32_t T_BUYTS = 35;
constexpr int32_t T_SELLSL = 36;
constexpr int32_t T_SELLTP = 37;
constexpr int32_t T_SELLTS = 38;
constexpr int32_t T_HMAX = 39;
constexpr int32_t T_HMIN = 40;
constexpr int32_t T_MAX = 41;
constexpr int32_t T_MIN = 42;
constexpr int32_t T_EXITBUY = 43;
constexpr int32_t T_EXITSELL = 44;
constexpr int32_t T_CLOSEBUY = 45;
constexpr int32_t T_CLOSESELL = 46;
constexpr int32_t T_PROFITBUY = 47;
constexpr int32_t T_PROFITSELL = 48;
constexpr int32_t T_PROFIT = 49;
constexpr int32_t T_LASTLOT = 50;
constexpr int32_t T_LASTBUYLOT = 51;
constexpr int32_t T_LASTSELLLOT = 52;
constexpr int32_t T_STARTTRADE = 53;
constexpr int32_t T_NEUTRALPOINT = 54;
constexpr int32_t T_BUYAVERAGEPOINT = 55;
constexpr int32_t T_SELLAVERAGEPOINT = 56;
constexpr int32_t T_HEDGELLINE = 57;
constexpr int32_t T_HEDGENBRLOTS = 58;
constexpr int32_t T_BUYHEDGENBRLOTS = 59;
constexpr int32_t T_SELLHEDGENBRLOTS = 60;
constexpr int32_t T_HEDGETYPE = 61;
constexpr int32_t T_HEDGED = 62;
constexpr int32_t T_HASBEENHEDGED = 63;
constexpr int32_t T_HEDGEPROFIT = 64;
constexpr int32_t T_BUYNBRTRADE = 65;
constexpr int32_t T_SELLNBRTRADE = 66;
constexpr int32_t T_BUYNBRLOTS = 67;
constexpr int32_t T_SELLNBRLOTS = 68;
constexpr int32_t T_LASTORDEROPENTIME = 69;
constexpr int32_t T_LASTORDERPROFIT = 70;
constexpr int32_t T_LASTORDERTYPE = 71;
constexpr int32_t T_ = 72;

// Rules: A = 0 ... R = 17, the bit a rule sets in a rule word.
constexpr int32_t R_A = 0;
constexpr int32_t R_B = 1;
constexpr int32_t R_C = 2;
constexpr int32_t R_D = 3;
constexpr int32_t R_E = 4;
constexpr int32_t R_F = 5;
constexpr int32_t R_G = 6;
constexpr int32_t R_H = 7;
constexpr int32_t R_I = 8;
constexpr int32_t R_J = 9;
constexpr int32_t R_K = 10;
constexpr int32_t R_L = 11;
constexpr int32_t R_M = 12;
constexpr int32_t R_N = 13;
constexpr int32_t R_O = 14;
constexpr int32_t R_P = 15;
constexpr int32_t R_Q = 16;
constexpr int32_t R_R = 17;

// Periods: the bit of a signal word.
constexpr int32_t P_M1 = 0;
constexpr int32_t P_M5 = 1;
constexpr int32_t P_M15 = 2;
constexpr int32_t P_M30 = 3;
constexpr int32_t P_H1 = 4;
constexpr int32_t P_H4 = 5;
constexpr int32_t P_D1 = 6;
constexpr int32_t P_W1 = 7;
constexpr int32_t P_MN = 8;

#if defined(__has_include)
#if __has_include("SignalNames.h")
#include "SignalNames.h"
#endif
#endif

#endif  // MR_RULENAMES_H
