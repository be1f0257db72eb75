/*
 * Gives each dialog's template and control ids as compile-time constants, so that widgets and the
 * code that looks them up share one set of numbers. The order and trade template numbers equal
 * OrderDialog::IDD (132) and CTradeDialog::IDD (175), so a change here must be made there as well.
 */
#pragma once
// Template and control numbers of the panel's dialogs; handlers and tests find controls by them. The numbers
// repeat between dialogs, so each dialog has its own namespace.

namespace meridan::panel::ids {

// Switch editor CAutoDlg.
inline constexpr int kAutoDlgTemplate = 131;
// 1007 is also order::kDesigner, so a lookup has to name the dialog it searches.
inline constexpr int kAutoDlgManual = 1007;
inline constexpr int kAutoDlgAutomatic = 1008;

// Order panel OrderDialog.
namespace order {
inline constexpr int kTemplate = 132;
inline constexpr int kVolume = 1091;
inline constexpr int kStopLoss = 1089;
inline constexpr int kStopLossSpin = 1084;
inline constexpr int kTakeProfit = 1090;
inline constexpr int kTakeProfitSpin = 1085;
inline constexpr int kBuy = 1020;
inline constexpr int kSell = 1018;
// kBid (1166) and kAsk (1165) have the same numbers as trade::kSellTarget and trade::kBuyTarget.
inline constexpr int kBid = 1166;
inline constexpr int kPriceSlash = 1167;
inline constexpr int kAsk = 1165;
inline constexpr int kExitAllBuy = 1022;
inline constexpr int kExitAllSell = 1024;
inline constexpr int kExitAll = 1026;
// The three filters take 1069 (above zero), 1070 (all) and 1071 (below zero), so All is the middle
// number, not the last one declared.
inline constexpr int kFilterAboveZero = 1069;
inline constexpr int kFilterBelowZero = 1071;
inline constexpr int kFilterAll = 1070;
inline constexpr int kHedgeAllBuy = 1032;
inline constexpr int kHedgeAllSell = 1041;
inline constexpr int kHedgeAll = 1030;
inline constexpr int kReleaseAllBuy = 1038;
inline constexpr int kReleaseAllSell = 1034;
inline constexpr int kReleaseAll = 1036;
inline constexpr int kAccountName = 1057;
inline constexpr int kStartDate = 1058;
inline constexpr int kAccountNumber = 1059;
inline constexpr int kEquity = 1053;
inline constexpr int kFreeMargin = 1045;
inline constexpr int kTotalProfit = 1044;
inline constexpr int kBalance = 1054;
inline constexpr int kProfit = 1056;
inline constexpr int kNumberOfLots = 1055;
inline constexpr int kDesigner = 1007;
// kEngines (1061) and kEngine (1062) have the same numbers as autopanel::kEngineList and
// autopanel::kStartAutomatic.
inline constexpr int kEngines = 1061;
inline constexpr int kEngine = 1062;
inline constexpr int kFilters = 1099;
inline constexpr int kSignals = 1100;
inline constexpr int kObjects = 1101;
inline constexpr int kRules = 1102;
inline constexpr int kSystem = 1103;
// 1172 is also trade::kBuyLots.
inline constexpr int kForumLink = 1172;
// Commands without a button of their own.
inline constexpr int kSuspendAll = 1028;
inline constexpr int kResumeAll = 1040;
}  // namespace order

// Trade dialog CTradeDialog.
namespace trade {
// Must stay equal to CTradeDialog::IDD.
inline constexpr int kTemplate = 175;
inline constexpr int kOrderList = 1170;
inline constexpr int kBuyDistance = 1177;
inline constexpr int kSellDistance = 1176;
inline constexpr int kBuyTarget = 1165;
inline constexpr int kSellTarget = 1166;
inline constexpr int kBuyVolume = 1174;
inline constexpr int kSellVolume = 1175;
// Buy and Sell have the same numbers as in the order panel.
inline constexpr int kBuy = 1020;
inline constexpr int kSell = 1018;
inline constexpr int kBuyProfit = 1168;
inline constexpr int kBuyLots = 1172;
inline constexpr int kSellProfit = 1169;
inline constexpr int kSellLots = 1173;
// The usual dialog numbers for OK and Cancel.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
}  // namespace trade

// Automatic-switch panel CAutoDialog.
namespace autopanel {
// Must stay distinct from order::kTemplate (132) and trade::kTemplate (175), which share this id
// space.
inline constexpr int kTemplate = 147;
inline constexpr int kEngineList = 1061;
inline constexpr int kStartAutomatic = 1062;
inline constexpr int kStartManual = 1063;
// A switch's automatic and manual ids are not a fixed distance apart (Exit 1043 and 1048, Hedge
// 1046 and 1049), so one cannot be derived from the other.
inline constexpr int kExitAutomatic = 1043;
inline constexpr int kExitManual = 1048;
inline constexpr int kBuySellAutomatic = 1047;
inline constexpr int kBuySellManual = 1050;
inline constexpr int kHedgeAutomatic = 1046;
inline constexpr int kHedgeManual = 1049;
inline constexpr int kDeHedgeAutomatic = 1051;
inline constexpr int kDeHedgeManual = 1052;
}  // namespace autopanel

}  // namespace meridan::panel::ids
