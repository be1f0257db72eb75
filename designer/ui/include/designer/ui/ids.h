#pragma once
// Template and control numbers of the designer's windows. Handlers and tests find controls by these numbers.

namespace meridan::designer::ui::ids {

inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kApply = 3;

// Designer window CDesignDialog "Meridan Designer".
namespace design {
inline constexpr int kTemplate = 173;
inline constexpr int kTabs = 1011;
// Tab positions.
inline constexpr int kEnginesTab = 0;
inline constexpr int kRulesTab = 1;
inline constexpr int kFiltersTab = 2;
}  // namespace design

// Session values dialog CSessionDialog; its value controls are in the table of value_controls.h.
namespace session {
inline constexpr int kTemplate = 160;
inline constexpr int kLiveRow = 1156;
inline constexpr int kStatus = 1173;
// Hidden, without function.
inline constexpr int kEngineNameBox = 1013;
inline constexpr int kEngineName = 1089;
inline constexpr int kOperationBox = 1014;
inline constexpr int kOperation = 1091;
inline constexpr int kStartRuleBox = 1015;
inline constexpr int kStartRule = 1092;
}  // namespace session

// Engine editor CEngineDialog (the designer's Engines page, also a window of its own); its value controls are
// in the table of value_controls.h.
namespace engine {
inline constexpr int kTemplate = 144;
inline constexpr int kTree = 1162;
inline constexpr int kNameBox = 1015;  // hidden: the name cannot be edited
inline constexpr int kName = 1089;
inline constexpr int kNew = 5;
inline constexpr int kDelete = 4;
inline constexpr int kApply = 3;
inline constexpr int kStatus = 1170;  // the stand-alone window's status line
}  // namespace engine

// Engines list CEnginesDialog "Engines".
namespace engines_list {
inline constexpr int kTemplate = 146;
inline constexpr int kGrid = 1061;
inline constexpr int kManual = 1007;
inline constexpr int kAuto = 1008;
inline constexpr int kAddEngine = 1099;
inline constexpr int kModify = 1118;
inline constexpr int kSave = 1100;
}  // namespace engines_list

// Signal filter editor CSignalDialog (the designer's Filters page, also a window of its own).
namespace filters {
inline constexpr int kTemplate = 162;
inline constexpr int kGrid = 1119;
inline constexpr int kObject = 1093;
inline constexpr int kSignal = 1092;
inline constexpr int kPeriod = 1095;
inline constexpr int kCellObject = 1094;
inline constexpr int kCellSignal = 1091;
inline constexpr int kTree = 1162;
inline constexpr int kAdd = 1118;
inline constexpr int kDelete = 1120;
inline constexpr int kSound = 1100;
inline constexpr int kApply = 3;
inline constexpr int kStatus = 1170;  // the stand-alone window's status line
}  // namespace filters

// Pages as the designer holds them (their own templates).
inline constexpr int kEngineEditorTemplate = 144;
inline constexpr int kEnginesListTemplate = 146;
inline constexpr int kSessionValuesTemplate = 160;
inline constexpr int kSignalFiltersTemplate = 162;
inline constexpr int kRuleEditorTemplate = 169;

}  // namespace meridan::designer::ui::ids
