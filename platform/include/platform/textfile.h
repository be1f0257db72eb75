#pragma once
// Text-mode files as the terminal's side writes and reads them: a line end is CR LF on disk and LF in
// memory. Linux has no text mode, so every text file the system shares goes through these functions.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::textfile {

// LF becomes CR LF. Pure function over bytes.
std::string toDisk(std::string_view text);

// CR LF becomes LF; a lone CR stays as it is. Pure function over bytes.
std::string fromDisk(std::string_view bytes);

// Reads a whole file in text mode; nullopt when it cannot be opened or read.
std::optional<std::string> read(const std::filesystem::path& path);

// Reads a whole file as raw bytes; nullopt when it cannot be opened or read.
std::optional<std::string> readBytes(const std::filesystem::path& path);

// Writes a whole file in text mode (truncating). False when it cannot be opened or fully written.
bool write(const std::filesystem::path& path, std::string_view text);

// Writes raw bytes beside the target and renames them over it, so a failed write leaves the old file whole.
// False (and the old file untouched) when any step fails.
bool replaceBytes(const std::filesystem::path& path, std::string_view bytes);
// The same with the new file's permissions given (a program or library keeps its execute bits).
bool replaceBytes(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode);

// Text-mode form of replaceBytes.
bool replace(const std::filesystem::path& path, std::string_view text);

}  // namespace meridan::textfile
