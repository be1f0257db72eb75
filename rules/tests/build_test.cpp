#include "rules/build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;
using meridan::rules::buildEndLine;
using meridan::rules::ChildExit;
using meridan::rules::CompileStart;
using meridan::rules::prepareCompile;
using meridan::rules::splitCommandLine;
using meridan::testsupport::readFile;
using meridan::testsupport::writeFile;

namespace {

using Arguments = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string line;
    Arguments arguments;  // empty: an error is expected
};

class CommandSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandSplitting, SplitsLikeAShellWithoutRunningOne) {
    const auto split = splitCommandLine(GetParam().line);
    EXPECT_EQ(split.arguments, GetParam().arguments);
    EXPECT_EQ(split.error.empty(), !GetParam().arguments.empty()) << split.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandSplitting,
    testing::Values(SplitCase{"default", "make all", {"make", "all"}},
                    SplitCase{"blanks", " \tmake   -j2\tall  ", {"make", "-j2", "all"}},
                    SplitCase{
                        "single_quotes", "make 'CXXFLAGS=-O2 -g' all", {"make", "CXXFLAGS=-O2 -g", "all"}},
                    SplitCase{"double_quotes", R"(make "A=\"q\" \\ \n")", {"make", R"(A="q" \ \n)"}},
                    SplitCase{"quote_inside_word", "make SYS_POINT='0.0001'", {"make", "SYS_POINT=0.0001"}},
                    SplitCase{"escaped_blank", R"(/opt/my\ tools/make all)", {"/opt/my tools/make", "all"}},
                    SplitCase{"empty_argument", "make \"\"", {"make", ""}},
                    // No shell: its operators are plain arguments of the make.
                    SplitCase{"no_shell", "make all; rm -rf $HOME", {"make", "all;", "rm", "-rf", "$HOME"}},
                    SplitCase{"empty", "", {}}, SplitCase{"only_blanks", "   ", {}},
                    SplitCase{"unfinished_single", "make 'all", {}},
                    SplitCase{"unfinished_double", "make \"all", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class CompileFolder : public testing::Test {
  protected:
    meridan::testsupport::TempDir terminal;
    fs::path input = terminal / "experts/files/rules/input";
    fs::path result = terminal / "experts/files/rules/Output/result.txt";
};

TEST_F(CompileFolder, EmptiesTheResultFileAndCreatesItsFolder) {
    fs::create_directories(input);
    auto start = prepareCompile(terminal.path(), "make all");
    ASSERT_EQ(start.stop, CompileStart::Stop::None) << start.message;
    EXPECT_EQ(start.plan.input, input);
    EXPECT_EQ(start.plan.command, (Arguments{"make", "all"}));
    EXPECT_EQ(readFile(result), "");

    ASSERT_TRUE(writeFile(result, "old output"));
    start = prepareCompile(terminal.path(), "make all");
    EXPECT_EQ(readFile(result), "");
}

TEST_F(CompileFolder, MissingInputFolderOrBadCommandTouchesNothing) {
    auto start = prepareCompile(terminal.path(), "make all");
    EXPECT_EQ(start.stop, CompileStart::Stop::NoInputFolder);
    EXPECT_NE(start.message.find(input.string()), std::string::npos);

    fs::create_directories(input);
    start = prepareCompile(terminal.path(), "make 'all");
    EXPECT_EQ(start.stop, CompileStart::Stop::BadCommand);
    EXPECT_FALSE(fs::exists(result.parent_path()));
}

TEST_F(CompileFolder, ResultFileThatCannotBeCreatedStopsTheBuild) {
    fs::create_directories(input);
    fs::create_directories(result);  // a folder where the file belongs
    const auto start = prepareCompile(terminal.path(), "make all");
    EXPECT_EQ(start.stop, CompileStart::Stop::ResultFile);
    EXPECT_NE(start.message.find("Can't open " + result.string()), std::string::npos);
}

TEST(BuildEndLine, TellsSuccessFromFailure) {
    const Arguments make{"make", "all"};
    EXPECT_EQ(buildEndLine(make, {ChildExit::Kind::Exited, 0}), "Build succeeded (make all: exit status 0)");
    EXPECT_EQ(buildEndLine(make, {ChildExit::Kind::Exited, 2}), "Build failed (make all: exit status 2)");
    EXPECT_EQ(buildEndLine(make, {ChildExit::Kind::Signalled, 9}),
              "Build failed (make all: ended by signal 9)");
}

}  // namespace
