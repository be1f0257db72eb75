#pragma once
// Numbers of the rule page and its controls; handlers and tests find the controls by them.
namespace meridan::rules::ids {

inline constexpr int kRulePage = 169;
inline constexpr int kRuleTree = 1162;
inline constexpr int kEditor = 10000;
inline constexpr int kOutputBox = 1163;
inline constexpr int kCompile = 1004;
inline constexpr int kDistribute = 1003;
inline constexpr int kQuit = 2;

// The command the editor sends its page for Ctrl+S.
inline constexpr int kSaveCommand = 60;

}  // namespace meridan::rules::ids
