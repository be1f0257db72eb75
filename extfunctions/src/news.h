#pragma once
// The news download of the extension library: one HTTP exchange on a messaging context of its own, the
// body stored in the terminal's file area.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::extfunctions {

// The environment variable that names the news web server sent in the "Host" header. Unset or empty: the
// name built in (kDefaultNewsHost). The host the library connects to is the caller's argument instead.
inline constexpr const char* kNewsHostVariable = "MERIDAN_NEWS_HOST";
#ifdef MR_EXTFUNCTIONS_NEWS_HOST
inline constexpr std::string_view kDefaultNewsHost = MR_EXTFUNCTIONS_NEWS_HOST;
#else
inline constexpr std::string_view kDefaultNewsHost = "news.meridan.com";
#endif

inline constexpr std::uint16_t kHttpPort = 80;
inline constexpr int kHttpProtocol = 80;
// Below the terminal directory; the terminal's expert code reads its files from there.
inline constexpr std::string_view kTerminalFiles = "experts/files/";

struct HostAndPort {
    std::string name;
    std::uint16_t port = kHttpPort;
    friend bool operator==(const HostAndPort&, const HostAndPort&) = default;
};

// "name", "name:port", "[v6 address]" or "[v6 address]:port"; a bare v6 address (more than one colon) has no
// port. Nothing for an empty name or a port outside 1..65535.
std::optional<HostAndPort> parseHostArgument(std::string_view host);

// The value of the "Host" header: the variable's value when set and not empty, else the built-in name.
// Nothing when the value could not be sent as a header (a space or control character).
std::optional<std::string> newsHostSetting();

// "GET <path>/<file name>  HTTP/1.1", with the two spaces the news servers have always been sent.
std::string newsRequestLine(std::string_view path, std::string_view fileName);

// A name for a file of the terminal's own folder: not empty, not ".", no "/" or "\", no "..", no control
// character.
bool isPlainFileName(std::string_view name);

// A path for the request line: no control character (CR or LF would end the line and start a header).
bool isRequestPath(std::string_view path);

// "<terminal directory>/experts/files/<file name>".
std::string newsFilePath(std::string_view terminalDirectory, std::string_view fileName);

// Writes text in text mode (LF as CR LF) to a new file beside `path` and renames it over `path`, so a reader
// sees the old file or the new one, never a part (textfile::replace). The new file's name is unique per call,
// so writers of the same file at the same time do not mix their bytes. False, with nothing left behind, when
// a step fails.
bool replaceTextFile(const std::string& path, std::string_view text);

// The whole download; 0 when the file was written, -1 otherwise (nothing touched then).
int loadNewsFile(std::string_view host, std::string_view path, std::string_view fileName,
                 std::string_view terminalDirectory);

}  // namespace meridan::extfunctions
