#include "news.h"

#include <cstdlib>

#include "messaging/news_download.h"

namespace meridan::extfunctions {

std::string newsHostSetting() {
    const char* value = std::getenv(kNewsHostVariable);
    return std::string(value && *value ? std::string_view(value) : kDefaultNewsHost);
}

int loadNewsFile(std::string_view host, std::string_view path, std::string_view fileName,
                 std::string_view terminalDirectory) {
    const auto server = news::parseHost(host);
    if (!server)
        return -1;
    news::Request request;
    request.server = *server;
    // A value that could not be sent as a header (a space, a line end) makes the download refused.
    request.hostHeader = newsHostSetting();
    request.path = std::string(path);
    request.fileName = std::string(fileName);
    request.terminalDirectory = std::string(terminalDirectory);
    return news::download(request) == news::Outcome::Written ? 0 : -1;
}

}  // namespace meridan::extfunctions
