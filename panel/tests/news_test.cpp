/*
 * Tests the news server settings and how newsRequest turns them, plus a terminal's folder and a
 * file name, into a download request. It checks the defaults, how host and port are parsed out of
 * the host setting, and that unusable hosts give no request.
 */
#include "panel/news.h"

#include <gtest/gtest.h>

using namespace meridan::panel;
namespace news = meridan::news;

namespace {

TEST(NewsSettings, DefaultToTheLocalServerWithBoundedWaits) {
    const NewsServerSettings settings;
    EXPECT_EQ(settings.host, "localhost");
    EXPECT_EQ(settings.basePath, "/news");
    // Only that both waits are bounded is checked, not their values.
    EXPECT_GT(settings.limits.connect.count(), 0);
    EXPECT_GT(settings.limits.answer.count(), 0);
}

TEST(NewsSettings, MakeTheRequestOfATerminalsDownload) {
    NewsServerSettings settings;
    // A bracketed IPv6 address with a port is split into the address "::1" and port 8081.
    settings.host = "[::1]:8081";
    settings.basePath = "/feeds/today";
    settings.limits = {std::chrono::seconds(2), std::chrono::seconds(5)};
    const auto request = newsRequest(settings, "/terminals/T1", "n0115.txt");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->server, (news::HostAndPort{"::1", 8081}));
    EXPECT_EQ(request->hostHeader, "::1") << "the server's name, without its port";
    EXPECT_EQ(news::requestLine(request->path, request->fileName), "GET /feeds/today/n0115.txt  HTTP/1.1");
    EXPECT_EQ(request->terminalDirectory, "/terminals/T1");
    EXPECT_EQ(request->limits.answer, std::chrono::seconds(5));

    // An empty host, port 0, a space in the name, and a port with no host each make newsRequest
    // return an empty result.
    for (const char* unusable : {"", "h:0", "news host", ":80"}) {
        settings.host = unusable;
        EXPECT_FALSE(newsRequest(settings, "/t", "a.txt")) << unusable;
    }
}

}  // namespace
