/*
 * Tests the news helpers through tables and temporary folders. parseHostArgument is checked
 * against host texts and isPlainFileName against candidate names. replaceTextFile is checked for
 * converting line ends, replacing the whole file, failing on a missing folder, and keeping
 * concurrent writes unmixed. Each file test makes its own TempDir and counts the folder's entries
 * to show that no extra file is left behind.
 */
#include "news.h"

#include <gtest/gtest.h>

#include <thread>

#include "support.h"

using namespace meridan::extfunctions;
using namespace extfunctions_test;

namespace {

// One row of the host table. A nullopt expectation means parseHostArgument must reject the text.
struct HostCase {
    const char* label;
    const char* text;
    std::optional<HostAndPort> expected;
};
// gtest finds this overload, so a failing row is reported by its label rather than its raw bytes.
void PrintTo(const HostCase& c, std::ostream* out) {
    *out << c.label;
}

class ExtHostArgument : public testing::TestWithParam<HostCase> {};

TEST_P(ExtHostArgument, Parses) {
    EXPECT_EQ(parseHostArgument(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtHostArgument,
    testing::Values(HostCase{"name", "news.example.org", HostAndPort{"news.example.org", 80}},
                    HostCase{"name_and_port", "127.0.0.1:8080", HostAndPort{"127.0.0.1", 8080}},
                    HostCase{"highest_port", "h:65535", HostAndPort{"h", 65535}},
                    HostCase{"v6_in_brackets", "[::1]", HostAndPort{"::1", 80}},
                    HostCase{"v6_with_port", "[::1]:81", HostAndPort{"::1", 81}},
                    HostCase{"bare_v6_has_no_port", "fe80::1", HostAndPort{"fe80::1", 80}},
                    HostCase{"empty", "", std::nullopt}, HostCase{"port_only", ":80", std::nullopt},
                    HostCase{"empty_port", "h:", std::nullopt}, HostCase{"port_zero", "h:0", std::nullopt},
                    HostCase{"port_too_high", "h:65536", std::nullopt},
                    HostCase{"port_too_long", "h:000080", std::nullopt},
                    HostCase{"port_not_a_number", "h:8o", std::nullopt},
                    HostCase{"unclosed_bracket", "[::1", std::nullopt},
                    HostCase{"text_after_bracket", "[::1]x", std::nullopt},
                    HostCase{"space_in_name", "news host", std::nullopt},
                    HostCase{"line_end_in_name", "h\r\n", std::nullopt}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.label); });

struct NameCase {
    const char* label;
    std::string name;
    bool plain;
};
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class ExtFileName : public testing::TestWithParam<NameCase> {};

TEST_P(ExtFileName, IsPlainOrNot) {
    EXPECT_EQ(isPlainFileName(GetParam().name), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtFileName,
    testing::Values(NameCase{"csv", "a.csv", true}, NameCase{"spaces_and_dots", "news 2024.01.csv", true},
                    NameCase{"high_bytes", "nachrichten-\xe4.csv", true}, NameCase{"empty", "", false},
                    NameCase{"dot", ".", false}, NameCase{"dot_dot", "..", false},
                    NameCase{"up_and_over", "../a.csv", false}, NameCase{"dot_dot_inside", "a..csv", false},
                    NameCase{"slash", "sub/a.csv", false}, NameCase{"absolute", "/etc/passwd", false},
                    NameCase{"backslash", "sub\\a.csv", false}, NameCase{"line_end", "a\r\n.csv", false},
                    NameCase{"delete", "a\x7f.csv", false}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(ExtReplaceTextFile, WritesLineEndsAsCrLfAndReplacesWhole) {
    TempDir dir;
    const std::string path = (dir.path() / "a.csv").string();
    // The old content is longer than the new text, so any leftover tail would show up in the
    // comparison below.
    writeFile(path, "a much longer old file\r\nwith two lines\r\n");
    ASSERT_TRUE(replaceTextFile(path, "one\ntwo\n\nend"));
    // Each "\n" becomes "\r\n", and the final "end" stays without a line end because the input has
    // none.
    EXPECT_EQ(readFile(path), "one\r\ntwo\r\n\r\nend");
    // Exactly one entry remains, so no temporary file survives beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ExtReplaceTextFile, MissingFolderFailsAndLeavesNothing) {
    TempDir dir;
    EXPECT_FALSE(replaceTextFile((dir.path() / "none" / "a.csv").string(), "x\n"));
    // The folder stays empty after the failure, so nothing partial is created.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Writers of the same file at the same time: the file ends as one writer's text, whole.
TEST(ExtReplaceTextFile, SimultaneousWritersDoNotMixTheirBytes) {
    TempDir dir;
    const std::string path = (dir.path() / "same.csv").string();
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i)
        texts.push_back(std::string(20000 + i * 7000, static_cast<char>('a' + i)) + "\n");
    for (int round = 0; round < 10; ++round) {
        std::vector<std::thread> writers;
        for (const auto& text : texts)
            writers.emplace_back([&] { EXPECT_TRUE(replaceTextFile(path, text)); });
        for (auto& w : writers)
            w.join();
        const auto stored = readFile(path);
        ASSERT_TRUE(stored);
        std::string asText = *stored;
        // Each text ends in a single "\n", which is stored as "\r\n". Turning the last two bytes
        // back into "\n" lets the result match an original.
        asText.replace(asText.size() - 2, 2, "\n");
        EXPECT_NE(std::find(texts.begin(), texts.end(), asText), texts.end()) << "round " << round;
        // The count is rechecked every round, so concurrent writers also leave a single entry.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

}  // namespace
