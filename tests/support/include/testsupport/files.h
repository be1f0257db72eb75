#pragma once
// Whole files as bytes, for fixtures and for comparing what a program wrote.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::testsupport {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);
// Writes the bytes exactly, creating missing parent folders; false on failure.
bool writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace meridan::testsupport
