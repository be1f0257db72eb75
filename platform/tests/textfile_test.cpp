/*
 * Tests the text file helpers: toDisk and fromDisk convert between LF in memory and CRLF on disk,
 * and read and write apply that conversion around the byte-level readBytes. replace and
 * replaceBytes swap a file's whole content and set its permissions. The on-disk tests run in a
 * folder named after the process id, created in SetUp and removed in TearDown.
 */
#include "platform/textfile.h"

#include "testsupport/file_size_limit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace meridan::textfile;

namespace {

struct LineEndCase {
    const char* label;
    std::string memory;
    std::string disk;
};

class LineEnds : public testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, WriteAndReadAreInverse) {
    const auto& c = GetParam();
    EXPECT_EQ(toDisk(c.memory), c.disk);
    EXPECT_EQ(fromDisk(c.disk), c.memory);
}

// Each case is checked in both directions, so every pair must be an exact inverse. The embedded
// NUL case builds its strings with explicit lengths 4 and 5, because a plain literal would end at
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    TextMode, LineEnds,
    testing::Values(LineEndCase{"empty", "", ""}, LineEndCase{"no_line_end", "abc", "abc"},
                    LineEndCase{"two_lines", "a,b\nc\n", "a,b\r\nc\r\n"},
                    LineEndCase{"blank_lines", "\n\n", "\r\n\r\n"},
                    LineEndCase{"embedded_nul", std::string("a\0\nb", 4), std::string("a\0\r\nb", 5)}),
    [](const auto& info) { return std::string(info.param.label); });

// fromDisk removes a CR only when it directly precedes an LF. In "a\r\r\nb" the first CR stays and
// the CR LF pair becomes LF.
TEST(TextModeRead, LoneCarriageReturnsStay) {
    EXPECT_EQ(fromDisk("a\rb\r"), "a\rb\r");
    EXPECT_EQ(fromDisk("a\r\r\nb"), "a\r\nb");
}

class TextFileOnDisk : public testing::Test {
  protected:
    // The process id keeps simultaneous runs of this binary from sharing one folder.
    fs::path dir = fs::temp_directory_path() / ("textfile_test_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(TextFileOnDisk, WritesCrLfAndReadsBackLf) {
    auto file = dir / "MR_Engines.csv";
    ASSERT_TRUE(write(file, "x\ny\n"));
    EXPECT_EQ(readBytes(file), "x\r\ny\r\n");
    EXPECT_EQ(read(file), "x\ny\n");
}

TEST_F(TextFileOnDisk, MissingOrUnreadableFileReadsAsNothing) {
    EXPECT_FALSE(read(dir / "absent.csv").has_value());
    // A folder opens but cannot be read.
    EXPECT_FALSE(readBytes(dir).has_value());
    EXPECT_FALSE(read(dir).has_value());
}

TEST_F(TextFileOnDisk, ReplaceKeepsOldFileWhenWritingFails) {
    auto file = dir / "keep.csv";
    ASSERT_TRUE(write(file, "old\n"));
    ASSERT_TRUE(replace(file, "new\n"));
    EXPECT_EQ(read(file), "new\n");

    // A file-size limit makes the write fail part-way; the old file must stay whole and no temporary remain.
    bool replaced = true;
    {
        // While limit exists, a write that grows a file past the limit fails, so this replace must
        // return false. The block ends the limit before the checks run.
        meridan::testsupport::FileSizeLimit limit;
        replaced = replace(file, "much longer than four bytes\n");
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(read(file), "new\n");
    // Exactly one entry means only keep.csv is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(TextFileOnDisk, ReplacedFileTakesTheGivenPermissions) {
    const auto file = dir / "program";
    ASSERT_TRUE(replaceBytes(file,
                             "\x7f"
                             "ELF",
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec));
    EXPECT_EQ(readBytes(file),
              "\x7f"
              "ELF");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
    ASSERT_TRUE(replaceBytes(file, "text"));
    // Without given permissions, replaceBytes leaves the file at 0644, even though the file it
    // replaced had different ones.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
}

// Twenty rounds of two racing threads. Every read must equal one whole content, 20000 a's or 30000
// b's, never a mixture or a truncated file.
TEST_F(TextFileOnDisk, SimultaneousReplacersNeverMixTheirBytes) {
    auto file = dir / "shared.csv";
    const std::string first(20000, 'a');
    const std::string second(30000, 'b');
    for (int round = 0; round < 20; ++round) {
        std::thread a([&] { EXPECT_TRUE(replaceBytes(file, first)); });
        std::thread b([&] { EXPECT_TRUE(replaceBytes(file, second)); });
        a.join();
        b.join();
        auto content = readBytes(file);
        ASSERT_TRUE(content.has_value());
        EXPECT_TRUE(*content == first || *content == second) << "round " << round;
    }
}

TEST_F(TextFileOnDisk, WriteIntoMissingFolderFails) {
    EXPECT_FALSE(write(dir / "no" / "such.csv", "a"));
    EXPECT_FALSE(replace(dir / "no" / "such.csv", "a"));
    EXPECT_TRUE(fs::is_empty(dir)) << "nothing left behind";
}

// The new text is shorter than the old one, so any leftover old bytes would show up after "end".
TEST_F(TextFileOnDisk, ReplacingALongerFileLeavesOnlyTheNewText) {
    auto file = dir / "a.csv";
    ASSERT_TRUE(replaceBytes(file, "a much longer old file\r\nwith two lines\r\n"));
    ASSERT_TRUE(replace(file, "one\ntwo\n\nend"));
    EXPECT_EQ(readBytes(file), "one\r\ntwo\r\n\r\nend");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
