/*
 * Tests the build helpers. splitCommandLine splits a make command into arguments the way a shell
 * would, without running one. prepareCompile checks the input folder and the command, empties the
 * result file and adds the terminal kind's WINDOWS variable. buildEndLine tells success from
 * failure.
 */
#include "rules/build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_heads.h"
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
    // A case expects an error exactly when it lists no arguments, so no case can expect an empty
    // argument list to succeed.
    EXPECT_EQ(split.error.empty(), !GetParam().arguments.empty()) << split.error;
}

// The case names become the test name suffixes. double_quotes shows that inside double quotes a
// backslash escapes a quote or a backslash but leaves \n as two characters. escaped_blank shows
// that a backslash outside quotes keeps a blank inside the word.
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

// Each test gets a fresh terminal folder. input is where prepareCompile looks for the sources, and
// result is the file it empties.
class CompileFolder : public testing::Test {
  protected:
    meridan::testsupport::TempDir terminal;
    fs::path input = terminal / "experts/files/rules/input";
    fs::path result = terminal / "experts/files/rules/Output/result.txt";
};

// Neither the result file nor its Output folder exists beforehand. The second call shows that an
// existing file is emptied, not appended to.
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
    // The unfinished quote is caught before anything is created, so the Output folder is still
    // missing afterwards.
    start = prepareCompile(terminal.path(), "make 'all");
    EXPECT_EQ(start.stop, CompileStart::Stop::BadCommand);
    EXPECT_FALSE(fs::exists(result.parent_path()));
}

TEST_F(CompileFolder, ResultFileThatCannotBeCreatedStopsTheBuild) {
    fs::create_directories(input);
    fs::create_directories(result);  // a folder where the file belongs
    const auto start = prepareCompile(terminal.path(), "make all");
    // A folder cannot be opened as the result file, so the build stops with ResultFile and the
    // message names the path.
    EXPECT_EQ(start.stop, CompileStart::Stop::ResultFile);
    EXPECT_NE(start.message.find("Can't open " + result.string()), std::string::npos);
}

// The make builds the library the folder's terminal program loads: the kit's WINDOWS variable for a Windows
// terminal of that width, nothing for a native one.
TEST_F(CompileFolder, MakeCommandGetsTheKitVariableOfTheTerminalsKind) {
    using meridan::rules::test_programs::kAmd64;
    using meridan::rules::test_programs::kI386;
    using meridan::rules::test_programs::windowsProgramHead;
    struct Case {
        const char* name;
        std::optional<std::string> program;  // terminal.exe's bytes; none: no terminal.exe
        std::string makeCommand;
        Arguments command;
        bool note;
    };
    // The WINDOWS value follows the machine of terminal.exe: i686 for kI386 and x86_64 for kAmd64,
    // appended after the trader's own arguments. A missing or unrecognised terminal.exe still
    // builds, only with a note.
    const Case cases[] = {
        {"native_elf", readFile("/bin/true"), "make all", {"make", "all"}, false},
        {"native_script", "#!/bin/sh\nexec true\n", "make all", {"make", "all"}, false},
        {"windows_32", windowsProgramHead(kI386), "make all", {"make", "all", "WINDOWS=i686"}, false},
        {"windows_64",
         windowsProgramHead(kAmd64),
         "make -j2 all",
         {"make", "-j2", "all", "WINDOWS=x86_64"},
         false},
        // The trader's own setting wins.
        {"set_by_trader",
         windowsProgramHead(kAmd64),
         "make all WINDOWS=i686",
         {"make", "all", "WINDOWS=i686"},
         false},
        {"missing", std::nullopt, "make all", {"make", "all"}, true},
        {"unknown", "MZ but no PE header", "make all", {"make", "all"}, true},
    };
    fs::create_directories(input);
    for (const auto& c : cases) {
        // Removed each time so that a case never sees the previous case's program; removing a
        // missing file is no error.
        fs::remove(terminal / "terminal.exe");
        if (c.program) {
            ASSERT_TRUE(writeFile(terminal / "terminal.exe", *c.program));
        }
        const auto start = prepareCompile(terminal.path(), c.makeCommand);
        ASSERT_EQ(start.stop, CompileStart::Stop::None) << c.name;
        EXPECT_EQ(start.plan.command, c.command) << c.name;
        EXPECT_EQ(!start.plan.note.empty(), c.note) << c.name << ": " << start.plan.note;
    }
}

// Only an exit with status 0 counts as success; a signal is failure whatever its number.
TEST(BuildEndLine, TellsSuccessFromFailure) {
    const Arguments make{"make", "all"};
    EXPECT_EQ(buildEndLine(make, {ChildExit::Kind::Exited, 0}), "Build succeeded (make all: exit status 0)");
    EXPECT_EQ(buildEndLine(make, {ChildExit::Kind::Exited, 2}), "Build failed (make all: exit status 2)");
    EXPECT_EQ(buildEndLine(make, {ChildExit::Kind::Signalled, 9}),
              "Build failed (make all: ended by signal 9)");
}

}  // namespace
