// Replacing a file whole on POSIX: a temporary file of its own beside the target, synced, renamed over it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/textfile.h"

namespace meridan::textfile {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool replaceBytes(const std::filesystem::path& path, std::string_view bytes) {
    using std::filesystem::perms;
    return replaceBytes(path, bytes,
                        perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

bool replaceBytes(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode) {
    // A temporary name of its own per writer, so two writers replacing one file never mix their bytes.
    std::string temp = path.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    const auto bits = static_cast<mode_t>(mode & std::filesystem::perms::mask);
    bool ok = ::fchmod(fd, bits) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temp.c_str());
    return false;
}

}  // namespace meridan::textfile
