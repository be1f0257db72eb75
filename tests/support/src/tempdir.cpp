/*
 * Creates a unique folder under the system temp folder, throwing when that fails, and deletes it
 * with its contents on destruction, ignoring errors.
 */
#include "testsupport/tempdir.h"

#include <stdlib.h>

#include <stdexcept>

namespace meridan::testsupport {
namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    // Canonical, so the path compares equal to what a child's pwd prints.
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace meridan::testsupport
