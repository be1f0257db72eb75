#pragma once
// The trader's rule sources in a terminal folder T and the editor's hold on the one being edited.
//
//   T/experts/files/rules/input/R_<L>.cpp             rule source of letter L (CR LF on disk)
//   T/experts/files/rules/input/save/copy_R_<L>.cpp   backup, rewritten at every load
//   T/experts/files/rules/Output/                     where the build puts the library and result.txt
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::rules {

inline constexpr std::string_view kRuleInputFolder = "experts/files/rules/input";
inline constexpr std::string_view kRuleOutputFolder = "experts/files/rules/Output";
inline constexpr std::string_view kBackupFolder = "save";
inline constexpr std::string_view kBackupPrefix = "copy_";

std::filesystem::path ruleInputFolder(const std::filesystem::path& terminal);
std::filesystem::path ruleOutputFolder(const std::filesystem::path& terminal);

// "R_" + item text + ".cpp"; nothing for a text that would name a file outside the rule folder (empty, or
// holding a path separator or a NUL).
std::optional<std::string> ruleFileName(std::string_view itemText);

// The rule file being edited, and what loading and saving do with it. The current file is set by a load that
// succeeded and cleared by one that failed, so an editor showing an older text never saves it over another
// rule.
class RuleFile {
  public:
    enum class SaveResult { NoFile, Saved, Failed };

    // Loads the rule named by a tree item's text from terminal folder `terminal`: the text with LF line ends,
    // or nothing when the file cannot be read (the current file is then empty). A load also rewrites the
    // backup copy; a backup that cannot be written does not fail the load.
    std::optional<std::string> open(const std::filesystem::path& terminal, std::string_view itemText);

    // Replaces the current file with `text` in text mode (CR LF on disk): written beside it, then renamed
    // over it, so a failed save leaves the file as it was. NoFile when there is no current file.
    SaveResult save(std::string_view text) const;

    const std::filesystem::path& current() const { return current_; }
    // The path the last open() looked for, also when it failed.
    const std::filesystem::path& lastTried() const { return lastTried_; }

  private:
    std::filesystem::path current_;
    std::filesystem::path lastTried_;
};

}  // namespace meridan::rules
