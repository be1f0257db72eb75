// Text mode in standard C++; replacing a file whole needs the system's calls and lives in posix/ or windows/.
#include "platform/textfile.h"

#include <fstream>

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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Unformatted reads turn a read that fails part-way (a folder, a /proc file whose process ended
    // meanwhile) into the stream's bad state, where a stream-buffer iterator would throw it.
    std::string bytes;
    char buffer[65536];
    do {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    } while (in);
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> read(const std::filesystem::path& path) {
    auto bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    return fromDisk(*bytes);
}

bool write(const std::filesystem::path& path, std::string_view text) {
    const std::string bytes = toDisk(text);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

bool replace(const std::filesystem::path& path, std::string_view text) {
    return replaceBytes(path, toDisk(text));
}

}  // namespace meridan::textfile
