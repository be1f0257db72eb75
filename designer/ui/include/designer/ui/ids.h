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

// Pages as the designer holds them (their own templates).
inline constexpr int kEngineEditorTemplate = 144;
inline constexpr int kEnginesListTemplate = 146;
inline constexpr int kSessionValuesTemplate = 160;
inline constexpr int kSignalFiltersTemplate = 162;
inline constexpr int kRuleEditorTemplate = 169;

}  // namespace meridan::designer::ui::ids
