/*
 * Turns a rule item's text into the path of its source file in the terminal's rule input folder,
 * reads that file and remembers it, so that save writes back to the same file; each successful
 * open also writes a backup copy of the text under kBackupFolder.
 */
#include "rules/rule_files.h"

#include "platform/textfile.h"

namespace meridan::rules {

namespace fs = std::filesystem;

fs::path ruleInputFolder(const fs::path& terminal) {
    return terminal / kRuleInputFolder;
}

fs::path ruleOutputFolder(const fs::path& terminal) {
    return terminal / kRuleOutputFolder;
}

std::optional<std::string> ruleFileName(std::string_view itemText) {
    // The set is given a length of 3 so that the NUL byte counts. A name with a slash, backslash
    // or NUL gets no file, and "B" gives "R_B.cpp".
    if (itemText.empty() || itemText.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return std::nullopt;
    return "R_" + std::string(itemText) + ".cpp";
}

std::optional<std::string> RuleFile::open(const fs::path& terminal, std::string_view itemText) {
    // Cleared first: after a failed open, save answers NoFile, and lastTried_ still names the path
    // that was tried.
    current_.clear();
    lastTried_.clear();
    const auto name = ruleFileName(itemText);
    if (!name)
        return std::nullopt;
    const fs::path folder = ruleInputFolder(terminal);
    lastTried_ = folder / *name;
    auto text = textfile::read(lastTried_);
    if (!text)
        return std::nullopt;
    current_ = lastTried_;
    textfile::replace(folder / kBackupFolder / (std::string(kBackupPrefix) + *name), *text);
    return text;
}

RuleFile::SaveResult RuleFile::save(std::string_view text) const {
    if (current_.empty())
        return SaveResult::NoFile;
    return textfile::replace(current_, text) ? SaveResult::Saved : SaveResult::Failed;
}

}  // namespace meridan::rules
