/*
 * Tests the process layer on Linux. First come the pure helpers: how a process's names are matched
 * against kTerminalProgram, where its program lies under Wine drive mappings, and how an argument
 * list is quoted for a Windows command line. Then real processes, started with startDetached from
 * a fresh temporary folder, must be found by findProcesses and ended by endProcess. A stale start
 * time must protect a reused pid, and the started process must be detached from this one. Start
 * failures must come back as errno values, and terminalCommand must choose between the program
 * itself and a Wine loader.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "testsupport/tempdir.h"
#include "testsupport/wait.h"

namespace fs = std::filesystem;
using namespace meridan::process;
using meridan::testsupport::eventually;
using meridan::testsupport::TempDir;

namespace {

struct NamesCase {
    // `executable` is the target of the process's executable link, `kernelName` the kernel's short
    // process name and `arguments` its argv.
    const char* label;
    const char* executable;
    const char* kernelName;
    std::vector<std::string> arguments;
    bool matchesTerminal;
};

// GoogleTest prints a failing parameter through this overload, so only the label shows instead of
// raw bytes.
void PrintTo(const NamesCase& c, std::ostream* os) {
    *os << c.label;
}

class ProcessNames : public testing::TestWithParam<NamesCase> {};

TEST_P(ProcessNames, MatchTerminalProgramAsDocumented) {
    const auto& c = GetParam();
    const auto names = namesOf(c.executable, c.kernelName, c.arguments);
    // A case matches when any name namesOf returns equals kTerminalProgram ignoring case.
    const bool matches = std::any_of(names.begin(), names.end(), [](const std::string& n) {
        return equalsIgnoringCase(n, kTerminalProgram);
    });
    EXPECT_EQ(matches, c.matchesTerminal) << testing::PrintToString(names);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessNames,
    testing::Values(
        NamesCase{
            "native_executable", "/opt/mt4/terminal.exe", "terminal.exe", {"/opt/mt4/terminal.exe"}, true},
        NamesCase{"other_case", "/opt/mt4/Terminal.EXE", "Terminal.EXE", {"./Terminal.EXE"}, true},
        NamesCase{"wine_renamed_windows_path",
                  "/usr/lib/wine/wine64-preloader",
                  "terminal.exe",
                  {"C:\\Program Files\\MT4\\terminal.exe"},
                  true},
        NamesCase{
            "wine_before_renaming", "/usr/bin/wine", "wine", {"wine", "/home/t/MT4/terminal.exe"}, true},
        NamesCase{"wine_loader_by_executable_only",
                  "/usr/lib/wine/wine-preloader",
                  "wine-preloader",
                  {"/usr/lib/wine/wine-preloader", "terminal.exe"},
                  true},
        NamesCase{"unreadable_executable_link", "", "terminal.exe", {}, true},
        NamesCase{"argument_of_another_program", "/usr/bin/vim", "vim", {"vim", "terminal.exe"}, false},
        NamesCase{"longer_name", "/opt/mt4/terminal.exe.bak", "terminal.exe.ba", {"terminal.exe.bak"}, false},
        NamesCase{"name_in_folder_only", "/opt/terminal.exe/run", "run", {"/opt/terminal.exe/run"}, false},
        NamesCase{"kernel_thread", "", "kworker/0:1", {}, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ProcessNames, FileNameAndCaseRules) {
    EXPECT_EQ(fileNameOf("/a/b/terminal.exe"), "terminal.exe");
    EXPECT_EQ(fileNameOf("C:\\MT4\\terminal.exe"), "terminal.exe");
    EXPECT_EQ(fileNameOf("terminal.exe"), "terminal.exe");
    EXPECT_EQ(fileNameOf("/a/b/"), "");
    EXPECT_TRUE(equalsIgnoringCase("TERMINAL.exe", "terminal.EXE"));
    EXPECT_FALSE(equalsIgnoringCase("terminal.exe", "terminal.ex"));
    EXPECT_FALSE(equalsIgnoringCase("termina1.exe", "terminal.exe"));
    // Only ASCII letters fold: bytes of other encodings are compared as they are.
    EXPECT_FALSE(equalsIgnoringCase("\xc9.exe", "\xe9.exe"));
}

// Where a process's program lies, for natives and for Wine before and after it renames the process.
TEST(ProcessProgram, NativeAndWinePrograms) {
    TempDir prefix;
    // A Wine prefix: dosdevices/c: links to ../drive_c and z: to the root, the way Wine maps drive
    // letters to folders.
    const fs::path devices = prefix.path() / "dosdevices";
    fs::create_directories(devices);
    fs::create_directories(prefix.path() / "drive_c");
    fs::create_directory_symlink("../drive_c", devices / "c:");
    fs::create_directory_symlink("/", devices / "z:");
    const fs::path driveC = prefix.path() / "drive_c";
    struct Case {
        const char* label;
        std::string executable;
        std::vector<std::string> arguments;
        fs::path expected;
    };
    const Case cases[] = {
        {"native", "/opt/mt4/terminal.exe", {"./terminal.exe"}, "/opt/mt4/terminal.exe"},
        {"wine_before_renaming",
         "/usr/lib/wine/wine64",
         {"wine64", "/opt/mt4/terminal.exe"},
         "/opt/mt4/terminal.exe"},
        {"preloader_before_renaming",
         "/usr/lib/wine/wine64-preloader",
         {"/usr/lib/wine/wine64-preloader", "/usr/lib/wine/wine64", "terminal.exe"},
         "/work/mt4/terminal.exe"},
        {"renamed_drive_z",
         "/usr/lib/wine/wine64-preloader",
         {"Z:\\opt\\mt4\\terminal.exe"},
         "/opt/mt4/terminal.exe"},
        {"renamed_drive_c",
         "/usr/lib/wine/wine64-preloader",
         {"C:\\Program Files\\MT4\\terminal.exe", "/x"},
         driveC / "Program Files/MT4/terminal.exe"},
        {"unknown_drive", "/usr/lib/wine/wine64-preloader", {"Q:\\terminal.exe"}, ""},
        {"loader_alone", "/usr/bin/wine", {"wine"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programOf(c.executable, c.arguments, "/work/mt4", prefix.path()), c.expected) << c.label;
}

struct CommandLineCase {
    const char* label;
    std::vector<std::string> argv;
    std::string line;
};

class WindowsCommandLines : public testing::TestWithParam<CommandLineCase> {};

// What the C runtime of a started Windows program parses back into the same arguments.
TEST_P(WindowsCommandLines, QuoteOnlyWhatNeedsIt) {
    // Backslashes are doubled only where they come before a quote. In "C:\my dir\" the final
    // backslash comes before the closing quote and becomes two. In x\"y the one backslash doubles
    // and a third escapes the quote. Spaces, tabs, quotes and empty arguments make an argument
    // quoted.
    EXPECT_EQ(windowsCommandLine(GetParam().argv), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, WindowsCommandLines,
    testing::Values(CommandLineCase{"plain", {"KT_Command.exe", "-x"}, "KT_Command.exe -x"},
                    CommandLineCase{"spaces_keep_backslashes",
                                    {"C:\\Program Files\\KT_Command.exe"},
                                    "\"C:\\Program Files\\KT_Command.exe\""},
                    CommandLineCase{"empty_argument", {"a", ""}, "a \"\""},
                    CommandLineCase{"quotes", {"say \"hi\""}, "\"say \\\"hi\\\"\""},
                    CommandLineCase{
                        "trailing_backslash_before_closing_quote", {"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
                    CommandLineCase{"backslash_before_quote", {"x\\\"y"}, "\"x\\\\\\\"y\""},
                    CommandLineCase{"tab", {"a\tb"}, "\"a\tb\""}),
    [](const auto& info) { return std::string(info.param.label); });

// Searches the found list by pid only.
bool contains(const std::vector<ProcessInfo>& list, pid_t pid) {
    return std::any_of(list.begin(), list.end(), [&](const ProcessInfo& p) { return p.pid == pid; });
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A terminal folder whose terminal.exe is a copy of sleep, so a real process carries the name.
class TerminalFolder : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        program = dir.path() / "terminal.exe";
        // A copy of sleep named terminal.exe is a real process that findProcesses can find by that
        // name. owner_all makes it executable.
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
    }
    void TearDown() override {
        // Whatever a failed test left running is ended here.
        std::error_code ec;
        // Only processes whose working folder is this test's folder are ended, so other
        // terminal.exe processes on the machine are left alone. The error_code keeps a process
        // that vanished meanwhile from throwing; it reads as an empty path.
        for (const auto& p : findProcesses("terminal.exe"))
            if (fs::read_symlink("/proc/" + std::to_string(p.pid) + "/cwd", ec) == dir.path())
                endProcess(p);
    }
    TempDir dir;
    fs::path program;
};

TEST_F(TerminalFolder, StartedProgramIsFoundEndedAndGone) {
    // sleep 300 keeps the process alive for much longer than the test needs.
    const auto started = startDetached({program.string(), "300"}, dir.path());
    ASSERT_TRUE(started.ok()) << std::strerror(started.error);

    // Searching in upper case must still find the process, and the reported name must be the
    // process's real name, not the query.
    const auto found = findProcesses("TERMINAL.EXE");
    ASSERT_TRUE(contains(found, started.pid));
    const auto it =
        std::find_if(found.begin(), found.end(), [&](const auto& p) { return p.pid == started.pid; });
    EXPECT_EQ(it->name, "terminal.exe");
    EXPECT_GT(it->startTime, 0u);
    EXPECT_EQ(it->program, program);

    EXPECT_EQ(endProcess(*it), EndResult::Ended);
    EXPECT_FALSE(contains(findProcesses("terminal.exe"), started.pid));
    // Once ended, the same record must be reported as gone, not as a failure.
    EXPECT_EQ(endProcess(*it), EndResult::AlreadyGone);
}

TEST_F(TerminalFolder, ReusedPidIsNeverSignalled) {
    const auto started = startDetached({program.string(), "300"}, dir.path());
    ASSERT_TRUE(started.ok());
    const auto found = findProcesses("terminal.exe");
    ASSERT_TRUE(contains(found, started.pid));
    ProcessInfo stale =
        *std::find_if(found.begin(), found.end(), [&](const auto& p) { return p.pid == started.pid; });
    // A start time that no longer matches must make endProcess give up without ending the process,
    // which is still listed afterwards.
    stale.startTime += 1;  // as if the PID now belonged to a later process
    EXPECT_EQ(endProcess(stale), EndResult::AlreadyGone);
    EXPECT_TRUE(contains(findProcesses("terminal.exe"), started.pid));
}

TEST_F(TerminalFolder, ProgramsRunUnderWineAreFoundByTheirWindowsName) {
    // Real processes whose arguments look as under Wine: argv[0] the Windows path of the renamed process,
    // or the loader "wine" with the program as argv[1] (cat waits on a FIFO so the process stays).
    const fs::path fifo = dir.path() / "fifo" / "terminal.exe";
    fs::create_directory(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto renamed =
        startDetached({"bash", "-c", "exec -a 'C:\\MT4\\terminal.exe' sleep 300"}, dir.path());
    // In bash -c the first argument after the script becomes $0, so cat opens the FIFO path while
    // argv[0] reads "wine".
    const auto loader = startDetached({"bash", "-c", "exec -a wine cat \"$0\"", fifo.string()}, dir.path());
    ASSERT_TRUE(renamed.ok() && loader.ok());
    // bash execs its command after it has been started, so the new names show a moment later.
    EXPECT_TRUE(eventually([&] {
        const auto found = findProcesses("terminal.exe");
        return contains(found, renamed.pid) && contains(found, loader.pid);
    }));
    for (const auto& p : findProcesses("terminal.exe")) {
        if (p.pid == renamed.pid || p.pid == loader.pid) {
            // Both processes must end through endProcess; this also leaves nothing for TearDown to
            // find.
            EXPECT_EQ(endProcess(p), EndResult::Ended);
        }
    }
}

TEST_F(TerminalFolder, StartedProgramIsDetachedInItsOwnSessionAndFolder) {
    const fs::path out = dir.path() / "out.txt";
    // A descriptor of ours without close-on-exec must not reach the program.
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    // F_DUPFD gives a copy at 57 or above without close-on-exec, so only startDetached can keep it
    // from the new program.
    const int leaked = ::fcntl(opened, F_DUPFD, 57);
    ::close(opened);
    ASSERT_GE(leaked, 57);
    // The shell writes its working folder, its own open descriptors and field 6 of /proc/$$/stat,
    // its session id. It writes to a temporary file and then renames it, so the test never reads a
    // half-written out.txt.
    const auto started = startDetached({"sh", "-c",
                                        "pwd > out.tmp; ls /proc/$$/fd >> out.tmp; "
                                        "cut -d' ' -f6 /proc/$$/stat >> out.tmp; mv out.tmp out.txt"},
                                       dir.path());
    ::close(leaked);
    ASSERT_TRUE(started.ok());
    // Not our child: there is nothing to wait for and no zombie to reap.
    EXPECT_EQ(::waitpid(started.pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
    std::istringstream lines(readFile(out));
    std::string cwd;
    std::getline(lines, cwd);
    // The canonical form is compared, so a temporary path through symbolic links still matches.
    EXPECT_EQ(fs::path(cwd), fs::canonical(dir.path()));
    std::vector<std::string> rest;
    for (std::string line; std::getline(lines, line);)
        rest.push_back(line);
    ASSERT_FALSE(rest.empty());
    // The last line is the session id, which must differ from this process's.
    EXPECT_NE(std::stoi(rest.back()), ::getsid(0)) << "a session of its own";
    rest.pop_back();
    // The leaked descriptor's number must not appear among the program's descriptors.
    EXPECT_EQ(std::find(rest.begin(), rest.end(), std::to_string(leaked)), rest.end());
}

struct StartErrorCase {
    const char* label;
    std::vector<std::string> argv;
    const char* workingDirectory;
    // The errno value startDetached must report.
    int error;
};

void PrintTo(const StartErrorCase& c, std::ostream* os) {
    *os << c.label;
}

class StartErrors : public testing::TestWithParam<StartErrorCase> {};

TEST_P(StartErrors, AreReportedWithTheirErrno) {
    TempDir dir;
    const fs::path plain = dir.path() / "plain.txt";
    std::ofstream(plain) << "not a program";
    auto c = GetParam();
    for (auto& a : c.argv)
        if (a == "PLAIN")
            a = plain.string();
    // A null folder becomes an empty path, which runs the program in the current folder.
    const auto result = startDetached(c.argv, c.workingDirectory ? fs::path(c.workingDirectory) : fs::path());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, c.error) << std::strerror(result.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartErrors,
    testing::Values(StartErrorCase{"no_arguments", {}, nullptr, EINVAL},
                    StartErrorCase{"not_on_path", {"meridan-no-such-program"}, nullptr, ENOENT},
                    StartErrorCase{"missing_path", {"/nonexistent/terminal.exe"}, nullptr, ENOENT},
                    StartErrorCase{"not_executable", {"PLAIN"}, nullptr, EACCES},
                    StartErrorCase{"missing_folder", {"true"}, "/nonexistent/folder", ENOENT}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LauncherRule, RunsTheProgramItselfOnlyWhenItIsExecutable) {
    TempDir dir;
    const fs::path program = dir.path() / "terminal.exe";
    // A missing, non-executable or directory terminal.exe is run through the loader, "wine" by
    // default or the given loader path. Only an executable file is run by itself.
    EXPECT_EQ(terminalCommand(dir.path()), (std::vector<std::string>{"wine", program.string()})) << "missing";

    std::ofstream(program) << "MZ";
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(terminalCommand(dir.path()), (std::vector<std::string>{"wine", program.string()}))
        << "not executable";
    EXPECT_EQ(terminalCommand(dir.path(), "/opt/wine/bin/wine64"),
              (std::vector<std::string>{"/opt/wine/bin/wine64", program.string()}));

    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(terminalCommand(dir.path()), (std::vector<std::string>{program.string()})) << "executable";

    fs::remove(program);
    fs::create_directory(program);
    EXPECT_EQ(terminalCommand(dir.path()), (std::vector<std::string>{"wine", program.string()})) << "folder";
}

TEST(EndProcess, InvalidProcessIsAFailureNotASignalToEveryone) {
    // kill(-1) would signal every process we may signal; a PID that was never found must not get that far.
    EXPECT_EQ(endProcess(ProcessInfo{-1, "terminal.exe", 0, {}}), EndResult::Failed);
    // A pid of 0 would reach this process's own group, so it must be refused too.
    EXPECT_EQ(endProcess(ProcessInfo{0, "terminal.exe", 0, {}}), EndResult::Failed);
}

}  // namespace
