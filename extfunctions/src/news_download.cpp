// The network half of the news download, on the messaging library's HTTP client.
#include <optional>
#include <string>

#include "messaging/context.h"
#include "messaging/message.h"
#include "news.h"

namespace meridan::extfunctions {

namespace {

// Every response the connection delivers passes here: one that receive() returns, and one whose body runs
// to the end of the stream, which completes only as the server closes and then reaches the handlers alone.
void keepBody(messaging::Message* message, messaging::Connection*, void* user) {
    auto* body = static_cast<std::optional<std::string>*>(user);
    const auto content = messaging::getBufferView(*message, "Content", 1);
    if (content && content->length > 0)
        *body = std::string(content->bytes());
}

}  // namespace

int loadNewsFile(std::string_view host, std::string_view path, std::string_view fileName,
                 std::string_view terminalDirectory) {
    // Refused before anything goes on the wire: a name that would leave the terminal's folder, or text that
    // would end the request line early and add lines of its own.
    if (!isPlainFileName(fileName) || !isRequestPath(path))
        return -1;
    const auto server = parseHostArgument(host);
    const auto hostHeader = newsHostSetting();
    if (!server || !hostHeader)
        return -1;

    // A context of its own per call, so that calls from several experts share nothing. Declared before the
    // body so that the connection, and with it the handler's use of the body, ends first.
    std::optional<std::string> body;
    messaging::MessagingContext context;
    if (context.initialize(false) != 1)
        return -1;
    messaging::Connection* connection = context.connect(server->name, server->port, kHttpProtocol, true);
    if (connection == nullptr)
        return -1;
    if (context.addHandler(*connection, "HTTP", "Response", messaging::ON_RECEIVE, keepBody, &body) < 0)
        return -1;

    messaging::MessagePtr request = messaging::createMessage(*connection, "HTTP", "Request");
    if (!request || messaging::setText(*request, "Request-Line", 1, newsRequestLine(path, fileName)) < 0 ||
        messaging::setText(*request, "Host", 1, *hostHeader) < 0)
        return -1;
    if (context.send(*connection, *request) < 0)
        return -1;
    // The status is not looked at: an error page is stored like the file itself.
    const messaging::MessagePtr response = context.receive(*connection);
    context.shutdown();
    if (!body)
        return -1;
    return replaceTextFile(newsFilePath(terminalDirectory, fileName), *body) ? 0 : -1;
}

}  // namespace meridan::extfunctions
