/*
 * Maps a name sent by a peer to a path under an application root. resolveServed splits the name on
 * '/', '\\' and '>', applies "." and ".." to a copy of the current directory's parts, and appends
 * what remains to the root. staysInside then follows symbolic links on both sides, and a result
 * that leaves the root gets EACCES. relative rebuilds the slash-joined form from the parts.
 */
#include "dg/served_path.h"

#include <cerrno>

namespace meridan::messaging::detail {

namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\' || c == '>';
}

bool isAbsolute(std::string_view name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return true;
    const bool letter =
        name.size() >= 2 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    // A drive prefix counts only when the first character is an ASCII letter and the second is
    // ':'.
    return letter && name[1] == ':';
}

}  // namespace

std::string ServedPath::relative() const {
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return joined;
}

bool staysInside(const std::string& root, const fs::path& real) {
    std::error_code failure;
    const fs::path base = fs::weakly_canonical(root, failure);
    if (failure)
        return false;
    const fs::path resolved = fs::weakly_canonical(real, failure);
    if (failure)
        return false;
    auto b = base.begin();
    auto r = resolved.begin();
    // The check compares whole path elements, not string prefixes: under root "/srv/app",
    // "/srv/app/x" passes, but "/srv/apple" fails because "apple" differs from "app".
    for (; b != base.end(); ++b, ++r) {
        if (b->empty())
            continue;  // the empty last element of a path that ends with a separator
        if (r == resolved.end() || *r != *b)
            return false;
    }
    return true;
}

ServedPath resolveServed(const std::string& root, const std::vector<std::string>& directory,
                         std::string_view requested) {
    ServedPath served;
    if (isAbsolute(requested)) {
        served.error = EACCES;
        return served;
    }
    served.parts = directory;
    std::size_t start = 0;
    // Using "<=" lets the text after the last separator, possibly empty, be read as a part: "a/b"
    // yields "a", then "b", and then start becomes 4 and the loop ends.
    while (start <= requested.size()) {
        std::size_t end = start;
        while (end < requested.size() && !isSeparator(requested[end]))
            ++end;
        const std::string_view part = requested.substr(start, end - start);
        if (part == "..") {
            // A ".." refuses the whole name as soon as it climbs above the root, even if later
            // parts come back down, so "../x" is refused.
            if (served.parts.empty()) {
                served.error = EACCES;
                return served;
            }
            served.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            served.parts.emplace_back(part);
        }
        start = end + 1;
    }
    served.real = fs::path(root);
    for (const std::string& part : served.parts)
        served.real /= part;
    if (!staysInside(root, served.real))
        served.error = EACCES;
    return served;
}

}  // namespace meridan::messaging::detail
