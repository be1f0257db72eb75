#include "messaging/news_download.h"

#include <algorithm>

#include "messaging/context.h"
#include "messaging/message.h"
#include "messaging/protocols.h"
#include "platform/textfile.h"

namespace meridan::news {

namespace {

// The longest single wait, so that a cancel request is seen soon.
constexpr std::chrono::milliseconds kSlice{100};

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// What the receive handler keeps of the answer: a response completes inside a pass of the event loop, or
// (a body that runs to the end of the stream) as the server closes the connection.
struct Answer {
    bool complete = false;
    std::string body;
};

void keepAnswer(messaging::Message* message, messaging::Connection*, void* user) {
    auto& answer = *static_cast<Answer*>(user);
    answer.complete = true;
    if (const auto content = messaging::getBufferView(*message, "Content", 1))
        answer.body = std::string(content->bytes());
}

using Clock = std::chrono::steady_clock;

// Runs passes of the event loop until `done` holds, the connection has closed, the deadline has passed or
// the caller cancels. Which of them ended it is for the caller to tell.
template <typename Done>
void runUntil(messaging::MessagingContext& context, const messaging::Connection& connection, Done done,
              Clock::time_point deadline, const std::atomic<bool>* cancel) {
    while (!done() && !connection.isClosed() && !(cancel && cancel->load())) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        const auto wait = std::min<Clock::duration>(left, kSlice);
        context.poll(
            std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(wait).count()));
    }
}

bool connected(const messaging::Connection& connection) {
    return !connection.isClosed() && connection.link() != nullptr && connection.link()->isConnected();
}

}  // namespace

std::optional<HostAndPort> parseHost(std::string_view host) {
    HostAndPort out;
    std::string_view name = host;
    std::string_view port;
    bool hasPort = false;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        name = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return std::nullopt;
            port = rest.substr(1);
            hasPort = true;
        }
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        hasPort = true;
    }
    if (!isHostHeader(name))
        return std::nullopt;
    out.name = std::string(name);
    if (hasPort) {
        const auto number = parsePort(port);
        if (!number)
            return std::nullopt;
        out.port = *number;
    }
    return out;
}

std::string requestLine(std::string_view path, std::string_view fileName) {
    std::string line = "GET ";
    line += path;
    line += '/';
    line += fileName;
    line += "  HTTP/1.1";
    return line;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || isControl(c); });
}

bool isRequestPath(std::string_view path) {
    return std::none_of(path.begin(), path.end(), isControl);
}

bool isHostHeader(std::string_view value) {
    return !value.empty() &&
           std::none_of(value.begin(), value.end(), [](char c) { return c == ' ' || isControl(c); });
}

std::string newsFilePath(std::string_view terminalDirectory, std::string_view fileName) {
    std::string path(terminalDirectory);
    path += '/';
    path += kTerminalFiles;
    path += fileName;
    return path;
}

std::string_view describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::Written:
            return "written";
        case Outcome::Refused:
            return "refused: the name, path or host is not safe to send";
        case Outcome::ConnectFailed:
            return "the news server could not be reached";
        case Outcome::ConnectTimedOut:
            return "the news server did not take the connection within the time limit";
        case Outcome::NoAnswer:
            return "the connection ended before a complete answer";
        case Outcome::AnswerTimedOut:
            return "no complete answer within the time limit";
        case Outcome::EmptyAnswer:
            return "the answer had no content; the file is left as it was";
        case Outcome::WriteFailed:
            return "the file could not be written";
        case Outcome::Cancelled:
            return "given up";
    }
    return "unknown";
}

Outcome download(const Request& request, const std::atomic<bool>* cancel) {
    // Refused before anything goes on the wire: a name that would leave the terminal's folder, or text that
    // would end the request line or a header early and add lines of its own.
    if (!isPlainFileName(request.fileName) || !isRequestPath(request.path) ||
        !isHostHeader(request.hostHeader) || !isHostHeader(request.server.name))
        return Outcome::Refused;

    // Declared before the context, so that the connection, and with it the handler's use of the answer,
    // ends first.
    Answer answer;
    messaging::MessagingContext context;
    if (context.initialize(false) != 1)
        return Outcome::ConnectFailed;
    messaging::Connection* connection =
        context.connect(request.server.name, request.server.port, messaging::protocol::kHttp, false);
    if (connection == nullptr)
        return Outcome::ConnectFailed;
    if (context.addHandler(*connection, "HTTP", "Response", messaging::ON_RECEIVE, keepAnswer, &answer) < 0)
        return Outcome::ConnectFailed;

    runUntil(
        context, *connection, [&] { return connected(*connection); }, Clock::now() + request.limits.connect,
        cancel);
    if (cancel && cancel->load())
        return Outcome::Cancelled;
    if (connection->isClosed())
        return Outcome::ConnectFailed;
    if (!connected(*connection))
        return Outcome::ConnectTimedOut;

    messaging::MessagePtr message = messaging::createMessage(*connection, "HTTP", "Request");
    if (!message ||
        messaging::setText(*message, "Request-Line", 1, requestLine(request.path, request.fileName)) < 0 ||
        messaging::setText(*message, "Host", 1, request.hostHeader) < 0 ||
        messaging::setText(*message, "Connection", 1, "close") < 0 || context.send(*connection, *message) < 0)
        return Outcome::NoAnswer;

    runUntil(
        context, *connection, [&] { return answer.complete; }, Clock::now() + request.limits.answer, cancel);
    if (!answer.complete) {
        if (cancel && cancel->load())
            return Outcome::Cancelled;
        return connection->isClosed() ? Outcome::NoAnswer : Outcome::AnswerTimedOut;
    }
    context.shutdown();
    // The status is not looked at: an error page is stored like the file itself.
    if (answer.body.empty())
        return Outcome::EmptyAnswer;
    return textfile::replace(newsFilePath(request.terminalDirectory, request.fileName), answer.body)
               ? Outcome::Written
               : Outcome::WriteFailed;
}

}  // namespace meridan::news
