/*
 * Whole-file byte helpers for tests: readFile returns the exact bytes, or nullopt when the file
 * cannot be opened, and writeFile creates missing parent folders, then truncates and writes.
 */
#include "testsupport/files.h"

#include <fstream>
#include <iterator>

namespace meridan::testsupport {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False when the open or the write failed, which also covers a parent folder that could not be
    // created.
    return static_cast<bool>(out.flush());
}

}  // namespace meridan::testsupport
