#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace meridan::textfile {

std::string toDisk(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

std::string fromDisk(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        out.push_back(bytes[i]);
    }
    return out;
}

std::optional<std::string> readBytes(const std::filesystem::path& path) {
    // Plain reads: a failing read (a folder, a /proc file whose process ended meanwhile) is an answer here,
    // where a stream buffer would throw it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ::close(fd);
        if (n < 0)
            return std::nullopt;
        return bytes;
    }
}

std::optional<std::string> read(const std::filesystem::path& path) {
    auto bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    return fromDisk(*bytes);
}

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

bool writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace

bool write(const std::filesystem::path& path, std::string_view text) {
    return writeBytes(path, toDisk(text));
}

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

bool replace(const std::filesystem::path& path, std::string_view text) {
    return replaceBytes(path, toDisk(text));
}

}  // namespace meridan::textfile
