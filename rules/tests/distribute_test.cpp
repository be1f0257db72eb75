/*
 * Tests reading a built library's kind and exports from its own ELF or PE headers, and the
 * distribute step that ships the library into a terminal folder. The distribution tests replace
 * process control and dialogs with a Recorder, which lists questions, ended and started processes
 * and status lines and answers from a queue. Each test sets the running terminals and the answers,
 * then checks what was ended, copied and started. The DLLs are built once per suite with the
 * mingw-w64 cross compilers, and one test uses real processes through SystemProcessControl.
 */
#include "rules/distribute.h"

#include <elf.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "program_heads.h"
#include "rules/library_file.h"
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

// Path of the freshly built native library, given by the build as the MR_ENTRYRULES_LIBRARY macro.
const fs::path kLibrary = MR_ENTRYRULES_LIBRARY;

std::string libraryBytes() {
    // An empty string when the file cannot be read, which the tests assert against before they
    // rely on the bytes.
    return readFile(kLibrary).value_or("");
}

std::string withMachine(std::string elf, std::uint16_t machine) {
    // Overwrites only the e_machine field of the ELF header, in the host's byte order. The rest of
    // the file stays the real library.
    std::memcpy(elf.data() + offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);
    return elf;
}

TEST(LibraryFile, ReadsKindAndExportsFromTheFilesOwnHeaders) {
    const std::string library = libraryBytes();
    ASSERT_FALSE(library.empty());
    EXPECT_EQ(elfKind(library), (ElfKind{64, EM_X86_64}));
    EXPECT_EQ(describeElfKind(*elfKind(library)), "64-bit x86-64 ELF");
    EXPECT_TRUE(elfExportsFunction(library, "MT4_SetEntryRules"));
    // Hidden runtime functions are in the library but not exported.
    EXPECT_FALSE(elfExportsFunction(library, "Set_Rule"));
    EXPECT_FALSE(elfExportsFunction(library, "MT4_SetEntryRule"));
    // The kind comes from the header field itself: with e_machine changed, the library still reads
    // as ELF, now of AArch64.
    EXPECT_EQ(elfKind(withMachine(library, EM_AARCH64))->machine, unsigned{EM_AARCH64});

    // The test program itself imports nothing of that name and exports nothing of it.
    EXPECT_FALSE(elfExportsFunction(readFile("/proc/self/exe").value_or(""), "MT4_SetEntryRules"));
    // A script or an empty string is no ELF, so it has no kind.
    EXPECT_EQ(elfKind("#!/bin/sh\nexec terminal\n"), std::nullopt);
    EXPECT_EQ(elfKind(""), std::nullopt);
}

// The section headers that list the exports sit at the end of the file: cut anywhere, the library exports
// nothing, and nothing is read outside its bytes (the sanitizer build watches).
TEST(LibraryFile, CutLibraryExportsNothing) {
    const std::string library = libraryBytes();
    // Sizes step by 61 from 0, so the cuts land at many offsets across headers and sections
    // without trying every byte.
    for (std::size_t size = 0; size < library.size(); size += 61)
        EXPECT_FALSE(elfExportsFunction(std::string_view(library).substr(0, size), "MT4_SetEntryRules"))
            << size;
}

// DLLs from the real mingw-w64 linkers, built once: one C function exported by name, as the kit's definition
// file exports the entry point.
class Dlls : public testing::Test {
  protected:
    // Runs once for the suite. A failed build is recorded as a test failure and leaves an empty
    // string, which each test asserts against first.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<meridan::testsupport::TempDir>();
        entry64_ = build("x86_64", "MT4_SetEntryRules");
        entry32_ = build("i686", "MT4_SetEntryRules");
        other64_ = build("x86_64", "MT4_SetEntryRule");
    }
    static void TearDownTestSuite() { folder_.reset(); }
    static std::string build(const std::string& arch, const std::string& exported) {
        // One folder per architecture and exported name, so the three builds never share files.
        const fs::path dir = folder_->path() / (arch + exported);
        fs::create_directories(dir);
        EXPECT_TRUE(writeFile(dir / "entry.c", "int " + exported + "(void) { return 0; }\n"));
        EXPECT_TRUE(writeFile(dir / "entry.def", "EXPORTS\n" + exported + "\n"));
        const auto status = meridan::testsupport::runToEnd(
            {arch + "-w64-mingw32-gcc", "-shared", "-o", "entry.dll", "entry.c", "entry.def"},
            {.workingDirectory = dir});
        EXPECT_EQ(status, 0) << "see " << meridan::testsupport::logDirectory();
        return readFile(dir / "entry.dll").value_or("");
    }
    static inline std::unique_ptr<meridan::testsupport::TempDir> folder_;
    static inline std::string entry64_, entry32_, other64_;
};

TEST_F(Dlls, ExportsComeFromTheDllsExportTable) {
    ASSERT_FALSE(entry64_.empty() || entry32_.empty() || other64_.empty());
    EXPECT_TRUE(peExportsFunction(entry64_, "MT4_SetEntryRules"));
    EXPECT_TRUE(peExportsFunction(entry32_, "MT4_SetEntryRules"));
    EXPECT_FALSE(peExportsFunction(other64_, "MT4_SetEntryRules"));
    // other64_ exports a name that differs from the entry point by its last letter, so a match on
    // a prefix would show here.
    EXPECT_TRUE(peExportsFunction(other64_, "MT4_SetEntryRule"));
    // Each reader knows its own format only.
    EXPECT_FALSE(peExportsFunction(libraryBytes(), "MT4_SetEntryRules"));
    EXPECT_FALSE(elfExportsFunction(entry64_, "MT4_SetEntryRules"));
    // The same file marked as a program is not a library.
    std::string program = entry64_;
    // Offset 0x3C of the DOS header holds the offset of the PE signature. After the 4-byte
    // signature, byte 18 of the file header starts the 16-bit characteristics, and its high byte
    // at +1 holds the 0x2000 DLL flag as 0x20.
    std::uint32_t peAt = 0;
    std::memcpy(&peAt, program.data() + 0x3C, sizeof peAt);
    program[peAt + 4 + 18 + 1] &= ~0x20;  // the DLL flag (0x2000) of the characteristics
    EXPECT_FALSE(peExportsFunction(program, "MT4_SetEntryRules"));
}

// Cut anywhere before its export names, the DLL exports nothing, and nothing is read outside its bytes.
TEST_F(Dlls, CutDllExportsNothingAndStaysInsideItsBytes) {
    ASSERT_FALSE(entry64_.empty());
    // A cut that keeps the export table may still export the name. The test only requires that the
    // name then lies inside the cut. Sizes step by 37.
    for (std::size_t size = 0; size < entry64_.size(); size += 37) {
        const std::string_view cut = std::string_view(entry64_).substr(0, size);
        if (peExportsFunction(cut, "MT4_SetEntryRules")) {
            EXPECT_NE(cut.find("MT4_SetEntryRules"), std::string_view::npos) << size;
        }
    }
}

// A Windows terminal gets the DLL of its own width, started through wine when it is not a program here.
TEST_F(Dlls, WindowsTerminalGetsTheDllOfItsWidth) {
    using meridan::rules::test_programs::kAmd64;
    using meridan::rules::test_programs::kI386;
    using meridan::rules::test_programs::windowsProgramHead;
    struct Case {
        const char* name;
        std::uint16_t machine;
        std::string built;
        const char* problem;  // empty: distributed
    };
    // A DLL of the other width, a DLL without the entry point and a native library are each not
    // shipped, and the status text names why.
    const Case cases[] = {
        {"64_bit", kAmd64, entry64_, ""},
        {"32_bit", kI386, entry32_, ""},
        {"32_bit_dll_for_64_bit", kAmd64, entry32_, "is not a 64-bit Windows library"},
        {"no_entry_point", kAmd64, other64_, "does not export MT4_SetEntryRules"},
        {"native_library", kI386, libraryBytes(), "is not a 32-bit Windows library"},
    };
    for (const auto& c : cases) {
        // A fresh folder per case, so a DLL copied in one case is never seen by the next.
        meridan::testsupport::TempDir terminal;
        ASSERT_TRUE(writeFile(terminal / "terminal.exe", windowsProgramHead(c.machine)));
        ASSERT_TRUE(writeFile(terminal / "experts/files/rules/Output/MR_EntryRules.dll", c.built));
        ASSERT_TRUE(writeFile(terminal / "experts/files/rules/Output/MR_EntryRules.so", libraryBytes()));
        // Finds no running terminal, so no terminal needs ending; start records the command it was
        // given.
        struct Recorder final : meridan::process::ProcessControl, DistributeDialogs {
            std::vector<std::string> statuses;
            std::vector<std::vector<std::string>> started;
            std::vector<ProcessInfo> find(std::string_view) override { return {}; }
            EndResult end(const ProcessInfo&) override { return EndResult::Ended; }
            StartResult start(const std::vector<std::string>& argv, const fs::path&) override {
                started.push_back(argv);
                return {4242, 0};
            }
            bool ask(const std::string&) override { return false; }
            void status(const std::string& text) override { statuses.push_back(text); }
        } recorder;
        const auto result = distribute(terminal.path(), recorder, recorder);
        ASSERT_FALSE(recorder.statuses.empty()) << c.name;
        // An empty problem marks a case that must ship.
        if (*c.problem == '\0') {
            EXPECT_EQ(result, DistributeResult::Distributed) << c.name << ": " << recorder.statuses.back();
            EXPECT_EQ(readFile(terminal / "MR_EntryRules.dll"), c.built) << c.name;
            // The test's terminal.exe is only a Windows program head, so it is started as wine
            // with the program's path.
            EXPECT_EQ(recorder.started,
                      (std::vector<std::vector<std::string>>{{"wine", (terminal / "terminal.exe").string()}}))
                << c.name;
        } else {
            EXPECT_EQ(result, DistributeResult::NotShipped) << c.name;
            EXPECT_NE(recorder.statuses.back().find(c.problem), std::string::npos)
                << recorder.statuses.back();
            EXPECT_FALSE(fs::exists(terminal / "MR_EntryRules.dll")) << c.name;
        }
        // For a Windows terminal, the native library built beside the DLL is never copied into the
        // terminal folder.
        EXPECT_FALSE(fs::exists(terminal / "MR_EntryRules.so")) << c.name;
    }
}

// Records what a distribution does to processes and answers its questions from a list.
class Recorder final : public meridan::process::ProcessControl, public DistributeDialogs {
  public:
    std::vector<ProcessInfo> running;
    EndResult endResult = EndResult::Ended;
    // Answers are taken in order, one per question.
    std::deque<bool> answers;
    std::vector<std::string> questions, statuses;
    std::vector<pid_t> ended;
    std::vector<std::vector<std::string>> started;
    fs::path startedIn;

    std::vector<ProcessInfo> find(std::string_view name) override {
        // distribute must look only for processes named terminal.exe; any other name fails the
        // test.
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
        // Returns {4242, 0} without starting anything.
        return {4242, 0};
    }
    bool ask(const std::string& question) override {
        questions.push_back(question);
        // Running out of answers fails the test and answers no, so an unplanned question cannot
        // pass unnoticed.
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
        // terminal.exe is a copy of /bin/true made executable, so the terminal reads as a native
        // ELF program and the native library is the one shipped.
        ASSERT_TRUE(writeFile(terminal / "terminal.exe", readFile("/bin/true").value_or("")));
        fs::permissions(terminal / "terminal.exe", fs::perms::owner_all);
        // One rule source in the input folder, for the age check against the built library.
        ASSERT_TRUE(writeFile(input / "R_B.cpp", "// B\r\n"));
        fs::create_directories(built.parent_path());
        fs::copy_file(kLibrary, built);
        // Permissions 0750 on the built file, which the copy must carry over (checked below).
        fs::permissions(built, fs::perms(0750));
        // An older library in the terminal folder, so a test can tell a copy from no copy.
        ASSERT_TRUE(writeFile(terminal / "MR_EntryRules.so", "old library"));
    }
    ProcessInfo terminalProcess(pid_t pid, const fs::path& folder) {
        // A running terminal.exe process whose program lies in the given folder.
        return {pid, "terminal.exe", 1, folder / "terminal.exe"};
    }
    DistributeResult run() { return distribute(terminal.path(), recorder, recorder); }
    // Empty when the terminal folder has no library.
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
    // The copy keeps the built file's 0750 permissions. The terminal is started directly, not
    // through wine, in its own folder.
    EXPECT_EQ(fs::status(terminal / "MR_EntryRules.so").permissions(), fs::perms(0750));
    EXPECT_EQ(recorder.started,
              (std::vector<std::vector<std::string>>{{(terminal / "terminal.exe").string()}}));
    EXPECT_EQ(recorder.startedIn, terminal.path());
}

TEST_F(Distribution, EndsOnlyThisFoldersTerminalsAskingAboutEach) {
    // Processes 100 and 300 run this folder's program, since the "." path names the same folder.
    // Process 200 runs another folder's program, and 400 has no known program path. Only the first
    // two are asked about and ended.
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
    // Yes to process 100, then no to 101: the first is already ended when the cancel comes, and
    // nothing is copied or started.
    recorder.answers = {true, false};
    EXPECT_EQ(run(), DistributeResult::Cancelled);
    EXPECT_EQ(recorder.ended, (std::vector<pid_t>{100}));
    EXPECT_TRUE(recorder.started.empty());
    EXPECT_EQ(distributed(), "old library");
}

TEST_F(Distribution, TerminalStillThereAfterTheWaitStopsEverything) {
    recorder.running = {terminalProcess(100, terminal.path())};
    recorder.answers = {true};
    // end reports that the process outlived the wait, so distribute stops before copying and
    // starting.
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
    // A missing file, a non-ELF file, an ELF of another machine, and the test program itself,
    // which is ELF of the right machine but exports no entry point.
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
        // A fresh recorder per case, with a running terminal, to show that none of these cases
        // asks about it or ends it.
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
    // The rule source is made 5 seconds newer than the built library, so the library is older than
    // the sources and the trader is asked.
    fs::last_write_time(input / "R_B.cpp", fs::last_write_time(built) + std::chrono::seconds(5));
    recorder.answers = {false};
    EXPECT_EQ(run(), DistributeResult::NotShipped);
    EXPECT_EQ(distributed(), "old library");
    ASSERT_EQ(recorder.questions.size(), 1u);
    EXPECT_NE(recorder.questions[0].find("older than the last change to a rule source"), std::string::npos);

    // Asked again and answered yes, the older library ships.
    recorder = Recorder();
    recorder.answers = {true};
    EXPECT_EQ(run(), DistributeResult::Distributed);
    EXPECT_EQ(distributed(), libraryBytes());
}

TEST_F(Distribution, FailedCopyKeepsTheOldLibraryAndStillStartsTheTerminal) {
    fs::remove(terminal / "MR_EntryRules.so");
    // A non-empty folder at the target name cannot be replaced by a rename, so the copy fails.
    fs::create_directories(terminal / "MR_EntryRules.so/in-use");  // nothing can be renamed over it
    recorder.running = {terminalProcess(100, terminal.path())};
    recorder.answers = {true};
    EXPECT_EQ(run(), DistributeResult::CopyFailed);
    EXPECT_EQ(recorder.statuses.back(), "Error in copying DLL in directory");
    EXPECT_TRUE(fs::is_directory(terminal / "MR_EntryRules.so/in-use"));
    // The terminal that was ended for the copy is still started again.
    EXPECT_EQ(recorder.started.size(), 1u);
    // No temporary copy is left beside it.
    for (const auto& entry : fs::directory_iterator(terminal.path()))
        EXPECT_EQ(entry.path().filename().string().find("MR_EntryRules.so."), std::string::npos);
}

// Real processes: a terminal program in this folder and one in another, both running. Only processes whose
// program lies in this test's private folders can match, so the test cannot touch others' terminals.
TEST_F(Distribution, RealTerminalOfAnotherFolderKeepsRunning) {
    // Both folders get /bin/sleep as terminal.exe, so each runs as a real process with that
    // program path.
    for (const auto& folder : {terminal.path(), elsewhere.path()}) {
        fs::copy_file("/bin/sleep", folder / "terminal.exe", fs::copy_options::overwrite_existing);
        fs::permissions(folder / "terminal.exe", fs::perms::owner_all);
    }
    // Each sleeps 300 seconds, long enough to outlive the test.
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
    // Real process control in place of the recorder; the dialogs answer yes to every question.
    meridan::process::SystemProcessControl processes;
    // The started terminal is sleep without an argument: it ends at once by itself.
    EXPECT_EQ(distribute(terminal.path(), processes, dialogs), DistributeResult::Distributed);
    // Only this folder's terminal is asked about, by its pid.
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("process " + std::to_string(mine.pid())), std::string::npos);
    // This folder's terminal must be gone within 30 seconds, while the other folder's one must
    // still run.
    EXPECT_TRUE(mine.wait(std::chrono::seconds(30)));
    EXPECT_TRUE(other.running());
    EXPECT_EQ(distributed(), libraryBytes());
}

}  // namespace
