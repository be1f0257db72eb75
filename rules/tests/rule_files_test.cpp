/*
 * Tests RuleFile and ruleFileName against a temporary terminal folder whose rules/input folder
 * holds CRLF rule sources and an empty save folder. open maps an item text to R_<text>.cpp,
 * returns the text with LF line ends and copies the file byte for byte to save/copy_<name>. save
 * writes the current file back with CRLF. A failed open clears current() and keeps the attempted
 * path in lastTried(), so a later save reports NoFile.
 */
#include "rules/rule_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testsupport/file_size_limit.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;
using meridan::rules::RuleFile;
using meridan::rules::ruleFileName;
using meridan::testsupport::readFile;
using meridan::testsupport::writeFile;

namespace {

// A terminal folder with the rule input folder and its backup folder.
class RuleFolder : public testing::Test {
  protected:
    // The sources use CRLF so the tests can see the conversion to LF. R_C.cpp is empty to cover a
    // file with no text.
    void SetUp() override {
        ASSERT_TRUE(writeFile(input / "R_A.cpp", "void R_A_RULE() {\r\n}\r\n"));
        ASSERT_TRUE(writeFile(input / "R_B.cpp", "// B\r\n"));
        ASSERT_TRUE(writeFile(input / "R_C.cpp", ""));
        fs::create_directories(input / "save");
    }
    meridan::testsupport::TempDir terminal;
    fs::path input = terminal / "experts/files/rules/input";
    RuleFile file;
};

// An item text becomes R_<text>.cpp. Empty text, a parent step with either kind of slash, or an
// embedded NUL gives nullopt, so no name reaches outside the input folder.
TEST(RuleFileName, ItemTextNamesAFileInTheRuleFolderOnly) {
    EXPECT_EQ(ruleFileName("A"), "R_A.cpp");
    EXPECT_EQ(ruleFileName("Rules"), "R_Rules.cpp");
    EXPECT_EQ(ruleFileName(""), std::nullopt);
    EXPECT_EQ(ruleFileName("../A"), std::nullopt);
    EXPECT_EQ(ruleFileName("..\\A"), std::nullopt);
    EXPECT_EQ(ruleFileName(std::string("A\0B", 3)), std::nullopt);
}

TEST_F(RuleFolder, LoadGivesLfTextAndRewritesTheBackupEveryTime) {
    EXPECT_EQ(file.open(terminal.path(), "A"), "void R_A_RULE() {\n}\n");
    EXPECT_EQ(file.current(), input / "R_A.cpp");
    EXPECT_EQ(readFile(input / "save/copy_R_A.cpp"), "void R_A_RULE() {\r\n}\r\n");

    // The backup is overwritten with "stale" to show that a second open copies the source again
    // and does not keep an existing backup.
    ASSERT_TRUE(writeFile(input / "save/copy_R_A.cpp", "stale"));
    EXPECT_TRUE(file.open(terminal.path(), "A"));
    EXPECT_EQ(readFile(input / "save/copy_R_A.cpp"), "void R_A_RULE() {\r\n}\r\n");

    // An empty file yields "" rather than nullopt, and its backup is written empty as well.
    EXPECT_EQ(file.open(terminal.path(), "C"), "");
    EXPECT_EQ(readFile(input / "save/copy_R_C.cpp"), "");
}

TEST_F(RuleFolder, BackupThatCannotBeWrittenDoesNotFailTheLoad) {
    // Without the save folder the backup cannot be written, yet open still returns the text and
    // sets current().
    fs::remove_all(input / "save");
    EXPECT_EQ(file.open(terminal.path(), "B"), "// B\n");
    EXPECT_EQ(file.current(), input / "R_B.cpp");
}

TEST_F(RuleFolder, SaveWritesTheCurrentRuleOnlyWithCrLf) {
    ASSERT_TRUE(file.open(terminal.path(), "A"));
    ASSERT_TRUE(file.open(terminal.path(), "B"));
    // Only the last rule opened, B, is written, with each LF turned into CRLF. A and its backup
    // stay as they were.
    EXPECT_EQ(file.save("// new B\nvoid R_B_RULE() {}\n"), RuleFile::SaveResult::Saved);
    EXPECT_EQ(readFile(input / "R_B.cpp"), "// new B\r\nvoid R_B_RULE() {}\r\n");
    EXPECT_EQ(readFile(input / "R_A.cpp"), "void R_A_RULE() {\r\n}\r\n");
    EXPECT_EQ(readFile(input / "save/copy_R_A.cpp"), "void R_A_RULE() {\r\n}\r\n");
}

// The root item names R_Rules.cpp, which a rule folder does not hold: after that load nothing can be saved,
// so the text still shown is never written over the rule loaded before.
TEST_F(RuleFolder, FailedLoadLeavesNothingToSaveInto) {
    ASSERT_TRUE(file.open(terminal.path(), "A"));
    EXPECT_EQ(file.open(terminal.path(), "Rules"), std::nullopt);
    EXPECT_TRUE(file.current().empty());
    EXPECT_EQ(file.lastTried(), input / "R_Rules.cpp");
    EXPECT_EQ(file.save("lost"), RuleFile::SaveResult::NoFile);
    EXPECT_EQ(readFile(input / "R_A.cpp"), "void R_A_RULE() {\r\n}\r\n");
    EXPECT_FALSE(fs::exists(input / "R_Rules.cpp"));
}

TEST_F(RuleFolder, FailedSaveKeepsTheFileWhole) {
    ASSERT_TRUE(file.open(terminal.path(), "A"));
    RuleFile::SaveResult result;
    {
        // The size limit applies only inside this block, so the write fails. The rule file must
        // keep its earlier content rather than be cut short.
        meridan::testsupport::FileSizeLimit limit;
        result = file.save("a text longer than the limit\n");
    }
    EXPECT_EQ(result, RuleFile::SaveResult::Failed);
    EXPECT_EQ(readFile(input / "R_A.cpp"), "void R_A_RULE() {\r\n}\r\n");
}

}  // namespace
