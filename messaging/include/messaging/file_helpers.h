#pragma once
// File helpers of the DG file service, usable wherever a file must be replaced safely. Each sets `status`
// to 0 on success and otherwise to the system's error number (errno), the form the file service sends to
// its peers. On this platform every name is an ordinary path.
#include <string>
#include <string_view>
#include <utility>

namespace meridan::messaging {

// Pieces of at most this size are read and written at a time.
inline constexpr std::size_t kCopyPiece = 2 * 1024 * 1024;
// Status of copyFile when the source or the destination cannot be opened.
inline constexpr int kCannotOpenStatus = 10001;

// Copies `source` over `destination`: the content goes to a new file beside the destination, which takes its
// place only when the whole copy succeeded, so a failure leaves the destination as it was. Copying a file
// onto itself fails with EINVAL instead of emptying it. Returns 0, or -1 (status kCannotOpenStatus when a
// file cannot be opened, otherwise the error of the failed read or write).
int copyFile(const std::string& source, const std::string& destination, int& status);
// Renames a file or folder; an existing `newName` is never replaced (EEXIST). Returns 1 or -1.
int renameFile(const std::string& oldName, const std::string& newName, int& status);
// Removes a file (a folder gives EISDIR). Returns 1 or -1.
int removeFile(const std::string& name, int& status);
// Creates a folder (EEXIST when something of that name exists). Returns 1 or -1.
int makeDirectory(const std::string& path, int& status);
// Removes an empty folder. Returns 1 or -1.
int removeDirectory(const std::string& path, int& status);

// The peers' path rules. A folder and a file name are joined with "/" unless the folder already ends with
// "\\", "/" or ">", in which case they are simply concatenated; an empty folder gives the file name alone.
std::string joinPath(std::string_view directory, std::string_view file);
// Splits at the last "/", "\\" or ">" into the folder (with its separator) and the file name.
std::pair<std::string, std::string> splitPath(std::string_view path);
// A name for a peer of file-system kind 'R': "name type" from the two dot-separated parts of the file name,
// followed by the folder when one is given, written "/library/file" and rewritten "library:file." (further
// slashes as dots): "PAY.DATA" in "/LIB/SUB" is "PAY DATA LIB:SUB.".
std::string remoteName(std::string_view directory, std::string_view file);

// True when `name` matches `pattern`, where '*' stands for any run of characters and '?' for one.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace meridan::messaging
