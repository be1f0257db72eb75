/*
 * Tests reading, writing and locating the comma-separated engines file. Parsing always treats the
 * first line as the header. Each later line becomes a record, short lines are padded with empty
 * fields, extra fields are dropped and long fields are cut, with an issue noted at the line's
 * 1-based number. Saving writes the fixed header and CRLF line ends, and a failed save must leave
 * the earlier file intact. A temporary folder per test holds the files on disk.
 */
#include "designer/engines_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testsupport/file_size_limit.h"
#include "platform/textfile.h"

namespace fs = std::filesystem;
using namespace meridan::designer;

namespace {

// A well-formed data line: 41 fields, one of them holding spaces.
const std::string kLine1 =
    "C "
    "BUYSELL,BUYSELL,C,C,C,C,C,C,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,-1,-1,1,0,0,0,0,0,0,"
    "0,0,0,"
    "0,0,0,0,0,0,0,0,0";
// A second well-formed line, with other choices, a time-like start field and non-zero trailing
// fields.
const std::string kLine2 =
    "A "
    "BUY,BUY,A,A,-1,A,-1,A,0.05,1,30,ANY,LEVEL,Q,0.5,-1,6000,HEDGE,TRUE,EXITBUYFIRST,120,09:30,5,-1,-1,-1,"
    "100,20,"
    "50,1,2,3,4,5,6,7,8,9,10,11,12";

// The fixed header followed by a bare LF line end.
std::string header() {
    return std::string(kEnginesHeader) + "\n";
}

// The header is fixed text of 454 characters. One stretch of it has spaces after its commas, so it
// must be matched exactly rather than rebuilt from field names.
TEST(EnginesHeader, IsTheFixedColumnLine) {
    EXPECT_EQ(kEnginesHeader.size(), 454u);
    EXPECT_TRUE(kEnginesHeader.starts_with("B_NAME,B_OPERATION,"));
    EXPECT_NE(kEnginesHeader.find("B_DIRECTION, B_DIRECTIONTYPE, B_RECOVERYMODE,"), std::string_view::npos);
    EXPECT_TRUE(kEnginesHeader.ends_with(",B_SELLLOTSL"));
}

struct ParseCase {
    const char* label;
    std::string text;
    std::size_t engines;
    std::vector<std::size_t> issueLines;
};

class ParseEngines : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseEngines, ReadsEveryLineAfterTheHeaderInsideTheRecord) {
    const auto& c = GetParam();
    const auto content = parseEngines(c.text);
    EXPECT_EQ(content.engines.size(), c.engines);
    std::vector<std::size_t> lines;
    for (const auto& issue : content.issues)
        lines.push_back(issue.line);
    EXPECT_EQ(lines, c.issueLines);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseEngines,
    testing::Values(ParseCase{"empty_file", "", 0, {}}, ParseCase{"header_only", header(), 0, {}},
                    ParseCase{"header_without_line_end", std::string(kEnginesHeader), 0, {}},
                    ParseCase{"two_engines", header() + kLine1 + "\n" + kLine2 + "\n", 2, {}},
                    ParseCase{"last_line_without_line_end", header() + kLine1 + "\n" + kLine2, 2, {}},
                    ParseCase{"header_that_looks_like_data", kLine1 + "\n" + kLine2 + "\n", 1, {}},
                    ParseCase{"empty_line_after_header", header() + "\n" + kLine1 + "\n", 1, {2}},
                    ParseCase{"short_line", header() + "X,BUY,A\n", 1, {2}},
                    ParseCase{"long_line", header() + kLine1 + ",extra,more\n", 1, {2}},
                    ParseCase{
                        "long_field", header() + std::string(50, 'n') + kLine1.substr(9) + "\n", 1, {2}}),
    [](const auto& info) { return std::string(info.param.label); });

// Missing fields are empty. Extra fields leave the 41st as it was. Only the long field is cut to
// 49, and its issue names that field.
TEST(ParseEngines, FillsMissingFieldsIgnoresExtraOnesAndCutsLongOnes) {
    const auto shortLine = parseEngines(header() + "X Y,BUY,A\n");
    ASSERT_EQ(shortLine.engines.size(), 1u);
    EXPECT_EQ(shortLine.engines[0].field(B_NAME), "X Y");
    EXPECT_EQ(shortLine.engines[0].field(B_STARTRULE), "A");
    EXPECT_EQ(shortLine.engines[0].field(B_BUYRULE), "");
    EXPECT_EQ(shortLine.engines[0].field(B_SELLLOTSL), "");

    const auto longLine = parseEngines(header() + kLine1 + ",extra\n");
    ASSERT_EQ(longLine.engines.size(), 1u);
    EXPECT_EQ(longLine.engines[0].field(B_SELLLOTSL), "0");

    const auto longField = parseEngines(header() + std::string(50, 'n') + kLine1.substr(9) + "\n");
    ASSERT_EQ(longField.engines.size(), 1u);
    EXPECT_EQ(longField.engines[0].field(B_NAME), std::string(49, 'n'));
    EXPECT_EQ(longField.engines[0].field(B_OPERATION), "BUYSELL");
    EXPECT_NE(longField.issues[0].text.find("B_NAME"), std::string::npos);
}

TEST(FormatEngines, AnEmptyListIsTheHeaderLineAlone) {
    EXPECT_EQ(formatEngines({}), header());
}

// The folder name combines the process id and the test name so that concurrent runs and tests
// don't share files. It is created before each test and removed with everything in it afterwards.
class EnginesOnDisk : public testing::Test {
  protected:
    fs::path dir =
        fs::temp_directory_path() / ("engines_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string file = (dir / "MR_Engines.csv").string();
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// The old header text is replaced on save, while the data lines and their CRLF ends come back byte
// for byte.
TEST_F(EnginesOnDisk, LoadThenSaveReproducesTheDataLinesByteForByte) {
    // A header written differently from ours is replaced by the fixed text; the data lines stay as they were.
    const std::string disk = "old header\r\n" + kLine1 + "\r\n" + kLine2 + "\r\n";
    ASSERT_TRUE(meridan::textfile::replaceBytes(file, disk));
    const auto load = loadEnginesFile(file);
    ASSERT_TRUE(load.ok);
    ASSERT_EQ(load.content.engines.size(), 2u);
    EXPECT_EQ(load.content.engines[0].field(B_NAME), "C BUYSELL");
    EXPECT_EQ(load.content.engines[1].field(B_STARTIMEE), "09:30");
    ASSERT_TRUE(saveEnginesFile(file, load.content.engines).ok);
    EXPECT_EQ(meridan::textfile::readBytes(file),
              std::string(kEnginesHeader) + "\r\n" + kLine1 + "\r\n" + kLine2 + "\r\n");
}

TEST_F(EnginesOnDisk, SavingAnEmptyListWritesTheHeaderAndItsLineEnd) {
    ASSERT_TRUE(saveEnginesFile(file, {}).ok);
    EXPECT_EQ(meridan::textfile::readBytes(file), std::string(kEnginesHeader) + "\r\n");
}

// The message has two spaces before the path.
TEST_F(EnginesOnDisk, MissingFileGivesTheErrorBoxText) {
    const auto load = loadEnginesFile(file);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.error, "Can't open Engines File  " + file);
}

// The size limit lives inside the lambda, so it is lifted before the file is read back. The
// earlier content must still be there after the failed write. A path into a missing folder also
// fails.
TEST_F(EnginesOnDisk, FailedSaveReportsAndKeepsThePreviousFile) {
    ASSERT_TRUE(meridan::textfile::write(file, header() + kLine1 + "\n"));
    // The new content cannot be written whole, so nothing may replace the file.
    const std::vector<EngineRecord> engines{EngineRecord::newEngine("B", "SELL")};
    const auto result = [&] {
        meridan::testsupport::FileSizeLimit limit;
        return saveEnginesFile(file, engines);
    }();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Can't open Engines File for writing " + file);
    EXPECT_EQ(meridan::textfile::read(file), header() + kLine1 + "\n");

    const auto missingFolder = (dir / "absent" / "MR_Engines.csv").string();
    EXPECT_FALSE(saveEnginesFile(missingFolder, engines).ok);
}

// The parts are joined as given without normalising separators, so "./" leads to a double slash.
TEST(TerminalFiles, PathIsTerminalPathThenTheFilesFolder) {
    EXPECT_EQ(terminalFilePath("./", kEnginesFileName), ".//experts/files/MR_Engines.csv");
    EXPECT_EQ(terminalFilePath("/opt/mt4", kEnginesFileName), "/opt/mt4/experts/files/MR_Engines.csv");
}

}  // namespace
