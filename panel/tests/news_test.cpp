#include "panel/news.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/textfile.h"

namespace fs = std::filesystem;
using namespace meridan::panel;

namespace {

struct HostCase {
    const char* label;
    std::string_view setting;
    std::optional<HostAndPort> expected;
};

class HostSetting : public testing::TestWithParam<HostCase> {};

TEST_P(HostSetting, MayCarryAPort) {
    EXPECT_EQ(parseHostSetting(GetParam().setting), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HostSetting,
    testing::Values(HostCase{"name", "news.example.org", HostAndPort{"news.example.org", 80}},
                    HostCase{"name_and_port", "127.0.0.1:8080", HostAndPort{"127.0.0.1", 8080}},
                    HostCase{"ipv6_with_port", "[::1]:8081", HostAndPort{"::1", 8081}},
                    HostCase{"ipv6_without_port", "[::1]", HostAndPort{"::1", 80}},
                    HostCase{"bare_ipv6", "::1", HostAndPort{"::1", 80}},
                    HostCase{"highest_port", "h:65535", HostAndPort{"h", 65535}},
                    HostCase{"port_zero", "h:0", std::nullopt},
                    HostCase{"port_too_big", "h:65536", std::nullopt},
                    HostCase{"port_not_a_number", "h:80a", std::nullopt},
                    HostCase{"empty_port", "h:", std::nullopt}, HostCase{"empty", "", std::nullopt},
                    HostCase{"port_only", ":80", std::nullopt},
                    HostCase{"unclosed_bracket", "[::1:80", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NewsRequest, HasTwoSpacesBeforeTheProtocol) {
    EXPECT_EQ(newsRequestLine("/news", "n0115.txt"), "GET /news/n0115.txt  HTTP/1.1");
    EXPECT_EQ(NewsServerSettings{}.host, "localhost");
    EXPECT_EQ(NewsServerSettings{}.basePath, "/news");
}

TEST(PlainFileNames, AreNamesInsideTheFolderOnly) {
    for (const char* plain : {"news.txt", "a b.wav", "news-2024_01.csv", ".hidden"}) {
        EXPECT_TRUE(isPlainFileName(plain)) << plain;
    }
    for (const char* refused : {"", ".", "..", "x..y", "../news.txt", "a/b", "/etc/passwd", "a\\b", "a\rb",
                                "a\nb", "tab\t", "del\x7f"}) {
        EXPECT_FALSE(isPlainFileName(refused)) << refused;
    }
}

class NewsFile : public testing::Test {
  protected:
    fs::path dir =
        fs::temp_directory_path() / ("news_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir / "experts" / "files"); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(NewsFile, IsWrittenInTextModeIntoTheTerminalsFilesFolder) {
    EXPECT_EQ(writeNewsFile(dir.string(), "n.txt", "line 1\nline 2\n"), 0);
    EXPECT_EQ(meridan::textfile::readBytes(dir / "experts" / "files" / "n.txt"), "line 1\r\nline 2\r\n");
    EXPECT_EQ(writeNewsFile(dir.string(), "n.txt", "new\n"), 0);
    EXPECT_EQ(meridan::textfile::readBytes(dir / "experts" / "files" / "n.txt"), "new\r\n");
}

TEST_F(NewsFile, RefusedNamesAndUnwritableFoldersGiveMinusOne) {
    EXPECT_EQ(writeNewsFile(dir.string(), "../escape.txt", "x"), -1);
    EXPECT_FALSE(fs::exists(dir / "experts" / "escape.txt"));
    EXPECT_EQ(writeNewsFile((dir / "absent").string(), "n.txt", "x"), -1);
}

}  // namespace
