#pragma once
// Names from a DG peer resolved under the root folder of the application its connection is bound to.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::messaging::detail {

struct ServedPath {
    std::vector<std::string> parts;  // folders and name below the root; empty for the root itself
    std::filesystem::path real;      // root / parts
    int error = 0;                   // EACCES: the name leads outside the root

    // The parts joined with "/" ("" for the root).
    std::string relative() const;
};

// Resolves `requested` against `directory` (parts below the root). Separators are "/", "\\" and ">".
// Refused with EACCES, before anything is touched: an absolute name ("/...", "\\...", "C:..."), a ".." that
// climbs above the root, and a name that symbolic links lead outside the root.
ServedPath resolveServed(const std::string& root, const std::vector<std::string>& directory,
                         std::string_view requested);

// True when `real` stays inside `root` once symbolic links are followed (for names found by listing).
bool staysInside(const std::string& root, const std::filesystem::path& real);

}  // namespace meridan::messaging::detail
