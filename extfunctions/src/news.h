#pragma once
// The news download of the extension library: the shared news unit (messaging/news_download.h) with this
// library's own setting, the name sent in the "Host" header.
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

// The value of the "Host" header: the variable's value when set and not empty, else the built-in name.
std::string newsHostSetting();

// The whole download with the shared unit's time limits; 0 when the file was written, -1 otherwise (nothing
// touched then).
int loadNewsFile(std::string_view host, std::string_view path, std::string_view fileName,
                 std::string_view terminalDirectory);

}  // namespace meridan::extfunctions
