#pragma once
// The panel's news server settings and the download request a terminal's "DOWNLOAD" makes of them. The
// download itself, the checks of names and the writing of the file are the shared news unit's
// (messaging/news_download.h), which the terminal extension library uses too.
#include <optional>
#include <string>
#include <string_view>

#include "messaging/news_download.h"

namespace meridan::panel {

// Where news files come from. host may carry a port ("news.example.org:8080", "[::1]:8080"); without one the
// port is 80. The request asks for "<basePath>/<file name>", with "Host" set to the host's name.
struct NewsServerSettings {
    std::string host = "localhost";
    std::string basePath = "/news";
    news::TimeLimits limits;
};

// The request for fileName into the terminal's files folder; nothing when the host setting cannot be used.
std::optional<news::Request> newsRequest(const NewsServerSettings& settings, std::string_view terminalPath,
                                         std::string_view fileName);

}  // namespace meridan::panel
