/*
 * Builds a news download request from the server settings, or nothing when the host text cannot be
 * parsed; the parsed host name also fills the Host header.
 */
#include "panel/news.h"

namespace meridan::panel {

std::optional<news::Request> newsRequest(const NewsServerSettings& settings, std::string_view terminalPath,
                                         std::string_view fileName) {
    const auto server = news::parseHost(settings.host);
    if (!server)
        return std::nullopt;
    news::Request request;
    request.server = *server;
    request.hostHeader = server->name;
    request.path = settings.basePath;
    request.fileName = std::string(fileName);
    request.terminalDirectory = std::string(terminalPath);
    request.limits = settings.limits;
    return request;
}

}  // namespace meridan::panel
