#include "rules/distribute.h"

#include <elf.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/binary_kind.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/tempdir.h"
#include "testsupport/wait.h"

namespace fs = std::filesystem;
using namespace meridan::rules;
using meridan::process::EndResult;
using meridan::process::ProcessInfo;
using meridan::process::StartResult;
using meridan::testsupport::readFile;
using meridan::testsupport::writeFile;

namespace {

const fs::path kLibrary = MR_ENTRYRULES_LIBRARY;

std::string libraryBytes() {
    return readFile(kLibrary).value_or("");
}

std::string withMachine(std::string elf, std::uint16_t machine) {
    std::memcpy(elf.data() + offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);
    return elf;
}

TEST(BinaryKind, ReadsKindAndExportsFromTheFilesOwnHeaders) {
    const std::string library = libraryBytes();
    ASSERT_FALSE(library.empty());
    EXPECT_EQ(elfKind(library), (BinaryKind{BinaryKind::Format::Elf, 64, EM_X86_64}));
    EXPECT_EQ(describeKind(*elfKind(library)), "64-bit x86-64 ELF");
    EXPECT_TRUE(elfExportsFunction(library, "MT4_SetEntryRules"));
    // Hidden runtime functions are in the library but not exported.
    EXPECT_FALSE(elfExportsFunction(library, "Set_Rule"));
    EXPECT_FALSE(elfExportsFunction(library, "MT4_SetEntryRule"));
    EXPECT_EQ(elfKind(withMachine(library, EM_AARCH64))->machine, unsigned{EM_AARCH64});

    // The test program itself imports nothing of that name and exports nothing of it.
    EXPECT_FALSE(elfExportsFunction(readFile("/proc/self/exe").value_or(""), "MT4_SetEntryRules"));
    EXPECT_EQ(elfKind("#!/bin/sh\nexec terminal\n"), std::nullopt);
    EXPECT_EQ(elfKind(""), std::nullopt);
}

// The section headers that list the exports sit at the end of the file: cut anywhere, the library exports
// nothing, and nothing is read outside its bytes (the sanitizer build watches).
TEST(BinaryKind, CutLibraryExportsNothing) {
    const std::string library = libraryBytes();
    for (std::size_t size = 0; size < library.size(); size += 61)
        EXPECT_FALSE(elfExportsFunction(std::string_view(library).substr(0, size), "MT4_SetEntryRules"))
            << size;
}

// Records what a distribution does to processes and answers its questions from a list.
class Recorder final : public meridan::process::ProcessControl, public DistributeDialogs {
  public:
    std::vector<ProcessInfo> running;
    EndResult endResult = EndResult::Ended;
    std::deque<bool> answers;
    std::vector<std::string> questions, statuses;
    std::vector<pid_t> ended;
    std::vector<std::vector<std::string>> started;
    fs::path startedIn;

    std::vector<ProcessInfo> find(std::string_view name) override {
        EXPECT_EQ(name, "terminal.exe");
        return running;
    }
    EndResult end(const ProcessInfo& process) override {
        ended.push_back(process.pid);
        return endResult;
    }
    StartResult start(const std::vector<std::string>& argv, const fs::path& workingDirectory) override {
        started.push_back(argv);
        startedIn = workingDirectory;
        return {4242, 0};
    }
    bool ask(const std::string& question) override {
        questions.push_back(question);
        EXPECT_FALSE(answers.empty()) << "unexpected question: " << question;
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void status(const std::string& text) override { statuses.push_back(text); }
};

// A terminal folder with a native terminal program and a freshly built library, and another folder.
class Distribution : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(writeFile(terminal / "terminal.exe", readFile("/bin/true").value_or("")));
        fs::permissions(terminal / "terminal.exe", fs::perms::owner_all);
        ASSERT_TRUE(writeFile(input / "R_B.cpp", "// B\r\n"));
        fs::create_directories(built.parent_path());
        fs::copy_file(kLibrary, built);
        fs::permissions(built, fs::perms(0750));
        ASSERT_TRUE(writeFile(terminal / "MR_EntryRules.so", "old library"));
    }
    ProcessInfo terminalProcess(pid_t pid, const fs::path& folder) {
        return {pid, "terminal.exe", 1, folder / "terminal.exe"};
    }
    DistributeResult run() { return distribute(terminal.path(), recorder, recorder); }
    std::string distributed() { return readFile(terminal / "MR_EntryRules.so").value_or(""); }

    meridan::testsupport::TempDir terminal;
    meridan::testsupport::TempDir elsewhere;
    fs::path input = terminal / "experts/files/rules/input";
    fs::path built = terminal / "experts/files/rules/Output/MR_EntryRules.so";
    Recorder recorder;
};

TEST_F(Distribution, WithNoTerminalRunningCopiesAndStartsWithoutAsking) {
    EXPECT_EQ(run(), DistributeResult::Distributed);
    EXPECT_TRUE(recorder.questions.empty());
    EXPECT_EQ(distributed(), libraryBytes());
    EXPECT_EQ(fs::status(terminal / "MR_EntryRules.so").permissions(), fs::perms(0750));
    EXPECT_EQ(recorder.started,
              (std::vector<std::vector<std::string>>{{(terminal / "terminal.exe").string()}}));
    EXPECT_EQ(recorder.startedIn, terminal.path());
}

TEST_F(Distribution, EndsOnlyThisFoldersTerminalsAskingAboutEach) {
    recorder.running = {terminalProcess(100, terminal.path()),
                        terminalProcess(200, elsewhere.path()),
                        terminalProcess(300, terminal.path() / "."),
                        {400, "terminal.exe", 1, {}}};
    recorder.answers = {true, true};
    EXPECT_EQ(run(), DistributeResult::Distributed);
    EXPECT_EQ(recorder.ended, (std::vector<pid_t>{100, 300}));
    ASSERT_EQ(recorder.questions.size(), 2u);
    EXPECT_EQ(recorder.questions[0], "We need to Close/Launch Application terminal.exe (process 100, " +
                                         (terminal / "terminal.exe").string() + ")");
    EXPECT_EQ(distributed(), libraryBytes());
}

TEST_F(Distribution, CancelAtTheSecondQuestionLeavesTheFirstEndedAndStartsNothing) {
    recorder.running = {terminalProcess(100, terminal.path()), terminalProcess(101, terminal.path())};
    recorder.answers = {true, false};
    EXPECT_EQ(run(), DistributeResult::Cancelled);
    EXPECT_EQ(recorder.ended, (std::vector<pid_t>{100}));
    EXPECT_TRUE(recorder.started.empty());
    EXPECT_EQ(distributed(), "old library");
}

TEST_F(Distribution, TerminalStillThereAfterTheWaitStopsEverything) {
    recorder.running = {terminalProcess(100, terminal.path())};
    recorder.answers = {true};
    recorder.endResult = EndResult::TimedOut;
    EXPECT_EQ(run(), DistributeResult::StillRunning);
    EXPECT_TRUE(recorder.started.empty());
    EXPECT_EQ(distributed(), "old library");
    EXPECT_EQ(recorder.statuses.back(),
              "terminal.exe (process 100) is still running: nothing was copied or started");
}

// A library the terminal cannot use never costs the trader the running terminal.
TEST_F(Distribution, LibraryThatCannotWorkEndsNothing) {
    struct Case {
        const char* name;
        std::string bytes;  // the built library; empty: none
        const char* problem;
    };
    const Case cases[] = {
        {"missing", "", "no built library"},
        {"not_elf", "MZ not a library", "is not a library"},
        {"other_machine", withMachine(libraryBytes(), EM_AARCH64), "64-bit AArch64 ELF library, but"},
        {"no_entry_point", readFile("/proc/self/exe").value_or(""), "does not export MT4_SetEntryRules"},
    };
    for (const auto& c : cases) {
        fs::remove(built);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(writeFile(built, c.bytes));
        }
        recorder = Recorder();
        recorder.running = {terminalProcess(100, terminal.path())};
        EXPECT_EQ(run(), DistributeResult::NotShipped) << c.name;
        EXPECT_TRUE(recorder.questions.empty()) << c.name;
        EXPECT_TRUE(recorder.ended.empty()) << c.name;
        EXPECT_TRUE(recorder.started.empty()) << c.name;
        ASSERT_EQ(recorder.statuses.size(), 1u) << c.name;
        EXPECT_NE(recorder.statuses[0].find(c.problem), std::string::npos) << recorder.statuses[0];
        EXPECT_EQ(distributed(), "old library") << c.name;
    }
}

TEST_F(Distribution, LibraryOlderThanARuleSourceIsShippedOnlyWhenTheTraderSaysSo) {
    fs::last_write_time(input / "R_B.cpp", fs::last_write_time(built) + std::chrono::seconds(5));
    recorder.answers = {false};
    EXPECT_EQ(run(), DistributeResult::NotShipped);
    EXPECT_EQ(distributed(), "old library");
    ASSERT_EQ(recorder.questions.size(), 1u);
    EXPECT_NE(recorder.questions[0].find("older than the last change to a rule source"), std::string::npos);

    recorder = Recorder();
    recorder.answers = {true};
    EXPECT_EQ(run(), DistributeResult::Distributed);
    EXPECT_EQ(distributed(), libraryBytes());
}

TEST_F(Distribution, FailedCopyKeepsTheOldLibraryAndStillStartsTheTerminal) {
    fs::remove(terminal / "MR_EntryRules.so");
    fs::create_directories(terminal / "MR_EntryRules.so/in-use");  // nothing can be renamed over it
    recorder.running = {terminalProcess(100, terminal.path())};
    recorder.answers = {true};
    EXPECT_EQ(run(), DistributeResult::CopyFailed);
    EXPECT_EQ(recorder.statuses.back(), "Error in copying DLL in directory");
    EXPECT_TRUE(fs::is_directory(terminal / "MR_EntryRules.so/in-use"));
    EXPECT_EQ(recorder.started.size(), 1u);
    // No temporary copy is left beside it.
    for (const auto& entry : fs::directory_iterator(terminal.path()))
        EXPECT_EQ(entry.path().filename().string().find("MR_EntryRules.so."), std::string::npos);
}

// Real processes: a terminal program in this folder and one in another, both running. Only processes whose
// program lies in this test's private folders can match, so the test cannot touch others' terminals.
TEST_F(Distribution, RealTerminalOfAnotherFolderKeepsRunning) {
    for (const auto& folder : {terminal.path(), elsewhere.path()}) {
        fs::copy_file("/bin/sleep", folder / "terminal.exe", fs::copy_options::overwrite_existing);
        fs::permissions(folder / "terminal.exe", fs::perms::owner_all);
    }
    meridan::testsupport::ChildProcess mine({(terminal / "terminal.exe").string(), "300"});
    meridan::testsupport::ChildProcess other({(elsewhere / "terminal.exe").string(), "300"});
    ASSERT_TRUE(mine.started() && other.started());

    struct Yes final : DistributeDialogs {
        std::vector<std::string> questions;
        bool ask(const std::string& question) override {
            questions.push_back(question);
            return true;
        }
        void status(const std::string&) override {}
    } dialogs;
    meridan::process::SystemProcessControl processes;
    // The started terminal is sleep without an argument: it ends at once by itself.
    EXPECT_EQ(distribute(terminal.path(), processes, dialogs), DistributeResult::Distributed);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("process " + std::to_string(mine.pid())), std::string::npos);
    EXPECT_TRUE(mine.wait(std::chrono::seconds(30)));
    EXPECT_TRUE(other.running());
    EXPECT_EQ(distributed(), libraryBytes());
}

}  // namespace
