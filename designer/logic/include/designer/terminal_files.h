#pragma once
// Where the files shared with a terminal's expert lie, and the pieces every reader of them reports.
#include <cstddef>
#include <string>
#include <string_view>

namespace meridan::designer {

inline constexpr std::string_view kTerminalFilesFolder = "experts/files/";

// "<terminal path>/experts/files/<file name>" (the terminal path as the terminal reported it, "./" before).
std::string terminalFilePath(std::string_view terminalPath, std::string_view fileName);

// Text of the "MR_Command Error" box for a file that cannot be opened: the sentence, one space, the path.
// The sentences end in a space themselves, so two spaces stand before the path.
std::string cantOpenMessage(std::string_view sentence, std::string_view path);

// A line of a file that a reader could not take as it stood, and what it did with it. Lines count from 1.
struct FileIssue {
    std::size_t line = 0;
    std::string text;
    friend bool operator==(const FileIssue&, const FileIssue&) = default;
};

}  // namespace meridan::designer
