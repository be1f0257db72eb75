#include "messaging/report.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/platform.h"
#include "platform/tracefile.h"

namespace meridan::messaging {

namespace {

// A catalog line holds at most this many characters before its line end.
constexpr std::size_t kMaxCatalogLine = 599;
// Codes are matched by their first characters.
constexpr std::size_t kCodeKey = 8;

std::mutex& reporterMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& lastLine() {
    static std::string line;
    return line;
}

// The catalog text for the code; nullopt when there is no catalog.
std::optional<std::string> catalogText(std::string_view code) {
    std::ifstream in(kCatalogFileName, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string_view key = code.substr(0, kCodeKey);
    std::string line;
    while (std::getline(in, line)) {
        // Text mode: the CR of a CR LF line end is not part of the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxCatalogLine)
            line.resize(kMaxCatalogLine);
        if (line.compare(0, key.size(), key) != 0)
            continue;
        // A code shorter than the key ("TEXF001") must match a whole code of the line, not a prefix of one.
        if (key.size() < kCodeKey && line.size() > key.size() && line[key.size()] != ' ')
            continue;
        std::size_t text = line.find(' ');
        if (text == std::string::npos)
            return std::string();
        text = line.find_first_not_of(' ', text);
        return text == std::string::npos ? std::string() : line.substr(text);
    }
    return "*** Erreur ou message Inconnue " + std::string(code);
}

std::string timeStamp() {
    const platform::LocalTime t = platform::localNow();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buffer;
}

// The trace stays open between reports; it is found again by its full path, so that a host that changes
// its working folder gets a trace there.
struct OpenTrace {
    std::unique_ptr<trace::TraceFile> file;
    std::uint64_t maxBytes = kDefaultTraceLimit;
};

OpenTrace& openTrace() {
    static OpenTrace open;
    return open;
}

// Appends the text after a fresh time stamp, in text mode (CR LF); a repeat of the last report is counted
// instead, and the file rotates at its limit. A trace that cannot be opened loses the line.
void appendToTrace(const std::string& text) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(kTraceFileName, error);
    if (error)
        path = kTraceFileName;
    OpenTrace& open = openTrace();
    if (!open.file || open.file->path() != path) {
        open.file.reset();  // an open repeat run is summed up in the trace it belongs to
        open.file = std::make_unique<trace::TraceFile>(
            path, trace::TraceFileOptions{.maxBytes = open.maxBytes, .lineEnd = "\r\n", .stamp = timeStamp});
    }
    open.file->write(text);
}

void report(std::string_view code, const std::optional<std::string>& detail) {
    std::lock_guard lock(reporterMutex());
    const std::string stamp = timeStamp();
    std::optional<std::string> text = catalogText(code);
    if (!text)
        return;  // no catalog: the library stays silent

    std::string suffix = detail.value_or(std::string());
    if (suffix.empty() || suffix.back() != '$') {
        if (!suffix.empty() && suffix.back() != ' ')
            suffix.push_back(' ');
        suffix.push_back('$');
    }
    std::string joined = *text + " " + suffix;
    std::string body;
    if (joined.empty() || joined.front() != '*')
        body = "    ";
    body += joined;
    for (char& c : body) {
        if (c == '\n')
            c = ' ';
    }
    lastLine() = stamp + body;
    appendToTrace(body);
}

}  // namespace

void reportMessage(std::string_view code) {
    report(code, std::nullopt);
}

void reportMessage(std::string_view code, const char* detailFormat, ...) {
    if (detailFormat == nullptr) {
        report(code, std::nullopt);
        return;
    }
    va_list args;
    va_start(args, detailFormat);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, detailFormat, copy);
    va_end(copy);
    std::string detail;
    if (length > 0) {
        detail.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(detail.data(), detail.size(), detailFormat, args);
        detail.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    report(code, detail);
}

std::string_view socketErrorCode(int winsockError) {
    switch (winsockError) {
        case 0:
        case 10035:
        case 10050:
            return {};
        case 10024:
            return "TETCP038";
        case 10036:
            return "TETCP003";
        case 10037:
            return "TETCP031";
        case 10038:
            return "TETCP001";
        case 10039:
            return "TETCP004";
        case 10040:
            return "TETCP005";
        case 10041:
            return "TETCP006";
        case 10042:
            return "TETCP007";
        case 10043:
            return "TETCP008";
        case 10044:
            return "TETCP009";
        case 10045:
            return "TETCP010";
        case 10046:
            return "TETCP026";
        case 10047:
            return "TETCP011";
        case 10048:
            return "TETCP012";
        case 10049:
            return "TETCP013";
        case 10051:
            return "TETCP015";
        case 10052:
            return "TETCP016";
        case 10053:
            return "TETCP017";
        case 10054:
            return "TETCP018";
        case 10055:
            return "TETCP019";
        case 10056:
            return "TETCP020";
        case 10057:
            return "TETCP021";
        case 10058:
            return "TETCP022";
        case 10059:
            return "TETCP030";
        case 10060:
            return "TETCP023";
        case 10061:
            return "TETCP024";
        case 10062:
            return "TETCP027";
        case 10063:
            return "TETCP028";
        case 10064:
            return "TETCP029";
        case 10065:
            return "TETCP025";
        case 10066:
            return "TETCP032";
        case 10067:
            return "TETCP033";
        case 10068:
            return "TETCP034";
        case 10069:
            return "TETCP035";
        case 10070:
            return "TETCP036";
        case 10071:
            return "TETCP037";
        default:
            return "TETCP039";
    }
}

void reportSocketError(int winsockError) {
    const std::string_view code = socketErrorCode(winsockError);
    if (!code.empty())
        reportMessage(code);
}

void setTraceLimit(std::uint64_t maxBytes) {
    std::lock_guard lock(reporterMutex());
    OpenTrace& open = openTrace();
    open.maxBytes = maxBytes;
    if (open.file)
        open.file->setMaxBytes(maxBytes);
}

std::string lastReport() {
    std::lock_guard lock(reporterMutex());
    return lastLine();
}

}  // namespace meridan::messaging
