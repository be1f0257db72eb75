#pragma once
// The pieces of a news download that need no network: the server settings, the request line, the check of the
// file name a terminal asks for, and writing the received file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::panel {

// Where news files come from. host may carry a port ("news.example.org:8080", "[::1]:8080"); without one the
// port is 80. The request asks for "<basePath>/<file name>".
struct NewsServerSettings {
    std::string host = "localhost";
    std::string basePath = "/news";
};

struct HostAndPort {
    std::string name;
    std::uint16_t port = 80;
    friend bool operator==(const HostAndPort&, const HostAndPort&) = default;
};

// Nothing for an empty name or a port that is not 1..65535.
std::optional<HostAndPort> parseHostSetting(std::string_view host);

// "GET <base>/<file>  HTTP/1.1" (two spaces before HTTP/1.1, as the news servers expect).
std::string newsRequestLine(std::string_view basePath, std::string_view fileName);

// A name a terminal may give for a file of its own folder (news file, sound): not empty, not ".", no "/" or
// "\", no "..", no control characters (which would also break the request line).
bool isPlainFileName(std::string_view name);

// Writes content in text mode (LF as CR LF) to "<terminalPath>/experts/files/<fileName>", replacing the file
// whole. 0 on success, -1 when the name is not plain or the file cannot be written.
int writeNewsFile(std::string_view terminalPath, std::string_view fileName, std::string_view content);

}  // namespace meridan::panel
