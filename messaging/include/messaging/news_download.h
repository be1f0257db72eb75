#pragma once
// The news download of the panel and of the terminal extension library: one HTTP exchange on a messaging
// context of its own (protocol 80), the body written in text mode into the terminal's file area. The
// pieces that need no network (host and port, the request line, which names are safe) are here too, so
// that both programs check the same way.
//
// Bounded: connecting and answering each have a time limit, and the request asks the server to close the
// connection after its answer. The exchange blocks the calling thread; the panel runs it on a thread of its
// own, the extension library on the expert's.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::news {

inline constexpr std::uint16_t kHttpPort = 80;
// Below the terminal directory; the terminal's expert code reads its files from there.
inline constexpr std::string_view kTerminalFiles = "experts/files/";

struct HostAndPort {
    std::string name;
    std::uint16_t port = kHttpPort;
    friend bool operator==(const HostAndPort&, const HostAndPort&) = default;
};

// "name", "name:port", "[v6 address]" or "[v6 address]:port"; a bare v6 address (more than one colon) has no
// port. Nothing for an empty name, a name with a space or control character, or a port outside 1..65535.
std::optional<HostAndPort> parseHost(std::string_view host);

// "GET <path>/<file name>  HTTP/1.1", with the two spaces the news servers have always been sent.
std::string requestLine(std::string_view path, std::string_view fileName);

// A name for a file of the terminal's own folder: not empty, not ".", no "/" or "\", no "..", no control
// character.
bool isPlainFileName(std::string_view name);
// A path for the request line: no control character (CR or LF would end the line and start a header).
bool isRequestPath(std::string_view path);
// A value for the "Host" header: not empty, no space or control character.
bool isHostHeader(std::string_view value);

// "<terminal directory>/experts/files/<file name>".
std::string newsFilePath(std::string_view terminalDirectory, std::string_view fileName);

struct TimeLimits {
    // Until the server has taken the connection (name lookup not counted).
    std::chrono::milliseconds connect{10000};
    // From the request until the whole answer is there.
    std::chrono::milliseconds answer{30000};
};

struct Request {
    HostAndPort server;
    std::string hostHeader;  // the "Host" header
    std::string path;        // the request asks for <path>/<file name>
    std::string fileName;    // written as <terminal directory>/experts/files/<file name>
    std::string terminalDirectory;
    TimeLimits limits;
};

enum class Outcome {
    Written,          // the body (whatever the status) replaced the file
    Refused,          // a name, path or header value that is not safe: nothing was sent
    ConnectFailed,    // unknown host, refused, or no socket
    ConnectTimedOut,  // the server did not take the connection in time
    NoAnswer,         // the connection ended before a complete answer
    AnswerTimedOut,   // the answer was not complete in time
    EmptyAnswer,      // an answer without a body: the file is left as it was
    WriteFailed,      // the file could not be written; the old one is whole
    Cancelled,        // given up on request
};

// A short text for traces ("no answer within the time limit", ...).
std::string_view describe(Outcome outcome);

// The whole exchange. The file is replaced whole or not at all (written beside it and renamed over it), so
// two downloads of one file never mix their bytes. `cancel`, when given, is looked at between waits of at
// most a few tenths of a second.
Outcome download(const Request& request, const std::atomic<bool>* cancel = nullptr);

}  // namespace meridan::news
