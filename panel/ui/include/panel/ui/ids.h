#pragma once
// Template and control numbers of the panel program's own windows: the main window, the terminal page, the
// About box and the commands of their menus. Handlers and tests find controls by these numbers.

namespace meridan::panel::ui::ids {

// Main window "Meridan Panel".
inline constexpr int kMainDialogTemplate = 130;
inline constexpr int kAppIcon = 142;
inline constexpr int kTabControl = 1011;
inline constexpr int kNextNews = 1012;
// Chart display check boxes.
inline constexpr int kChartResSup = 1014;
inline constexpr int kChartFractals = 1015;
inline constexpr int kChartNews = 1016;
inline constexpr int kChartCsPatterns = 1018;
inline constexpr int kChartPivotsD1 = 1021;
inline constexpr int kChartMainPanel = 1023;
inline constexpr int kChartComment = 1024;
inline constexpr int kChartPivotsW1 = 1025;
inline constexpr int kChartFiboD1 = 1027;
inline constexpr int kChartPivotsMN = 1029;
inline constexpr int kChartFiboW1 = 1031;
inline constexpr int kChartFiboMN = 1033;
// Sound check boxes, group "Sound".
inline constexpr int kSoundNews = 1037;
inline constexpr int kSoundSignals = 1013;
inline constexpr int kSoundOperations = 1035;
inline constexpr int kSoundSystem = 1039;
// Picture toggles that show the order panel below and the automatic-switch panel to the right.
inline constexpr int kOrderPanelToggle = 1022;
inline constexpr int kAutoPanelToggle = 1026;
inline constexpr int kOrderToggleIconPressed = 188;
inline constexpr int kOrderToggleIconReleased = 189;
inline constexpr int kAutoToggleIconPressed = 187;
inline constexpr int kAutoToggleIconReleased = 186;
// "&About MR_Command" (string 101, command 16).
inline constexpr int kAboutString = 101;
inline constexpr int kAboutCommand = 16;
// "&Journal" in the Help menu: a command of our own, outside the template's numbers.
inline constexpr int kJournalCommand = 32900;
inline constexpr int kLinkTimer = 1;

// About box.
inline constexpr int kAboutTemplate = 100;
inline constexpr int kAboutBitmap = 156;
inline constexpr int kAboutOk = 1;
inline constexpr int kAboutVersion = 1070;
inline constexpr int kAboutYear = 1071;
inline constexpr int kAboutLink = 1072;
inline constexpr int kAboutPicture = 1073;
inline constexpr int kAboutAnimation = 1074;

// Terminal page.
inline constexpr int kCommandDlgTemplate = 102;
inline constexpr int kSessionList = 1000;
inline constexpr int kHiddenEdit = 1004;
inline constexpr int kStripBuy = 1064;
inline constexpr int kStripSell = 1065;
inline constexpr int kStripExitBuy = 1066;
inline constexpr int kStripExitSell = 1067;
inline constexpr int kStripOrientation = 1068;
inline constexpr int kStripRules = 1042;
// The page's status line is its first unnamed static text; it carries this object name instead of a number.
inline constexpr char kStatusLineName[] = "statusLine";

// Session menu commands.
inline constexpr int kMenuManual = 32810;
inline constexpr int kMenuOrders = 32811;
inline constexpr int kMenuSuspend = 32812;
inline constexpr int kMenuRestart = 32813;
inline constexpr int kMenuKeepBuySell = 32814;
inline constexpr int kMenuRelease = 32815;
inline constexpr int kMenuEnd = 32817;
inline constexpr int kMenuExitBuy = 32818;
inline constexpr int kMenuExitSell = 32819;
inline constexpr int kMenuHedgeBuy = 32820;
inline constexpr int kMenuDeHedgeBuy = 32821;
inline constexpr int kMenuHedgeSell = 32822;
inline constexpr int kMenuDeHedgeSell = 32823;
inline constexpr int kMenuCloseBuy = 32824;
inline constexpr int kMenuCloseSell = 32825;

}  // namespace meridan::panel::ui::ids
