#pragma once
// Template and control numbers of the panel's dialogs; handlers and tests find controls by them.

namespace meridan::panel::ids {

// Switch editor CAutoDlg.
inline constexpr int kAutoDlgTemplate = 131;
inline constexpr int kAutoDlgManual = 1007;
inline constexpr int kAutoDlgAutomatic = 1008;

}  // namespace meridan::panel::ids
