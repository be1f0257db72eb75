#include "rules/redirector.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testsupport/wait.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using meridan::rules::ChildExit;
using meridan::rules::CRedirector;
using meridan::rules::incompleteUtf8Tail;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 30s;

// The redirector gives each child a process group of its own and a pipe for its output; setpriv adds the
// parent-death signal, so no child outlives the test program.
std::vector<std::string> guarded(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"setpriv", "--pdeathsig", "KILL", "--"});
    return argv;
}

std::vector<std::string> shell(const std::string& script) {
    return guarded({"sh", "-c", script});
}

// A process that has ended and been reaped has no /proc entry; a zombie still has one.
bool processGone(pid_t pid) {
    return !fs::exists("/proc/" + std::to_string(pid));
}

// Ended, whether or not its parent has reaped it yet (for processes that are not the redirector's child).
bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || text.compare(close, 3, ") Z") == 0;
}

bool waitUntil(const auto& condition) {
    return meridan::testsupport::eventually(condition, kWait);
}

bool validUtf8(std::string_view text) {
    return incompleteUtf8Tail(text) == 0;
}

// Records what the redirector hands over, for the test thread to wait on.
class Recorder final : public CRedirector {
  public:
    ~Recorder() override { Close(); }

    std::vector<std::string> pieces() const {
        std::lock_guard lock(mutex_);
        return pieces_;
    }
    std::string text() const {
        std::string all;
        for (const auto& piece : pieces())
            all += piece;
        return all;
    }
    std::string errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    // Output shown after markClosed(); a Close that returned while its worker still ran shows here.
    int lateCalls() const {
        std::lock_guard lock(mutex_);
        return late_;
    }
    void markClosed() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

    std::optional<ChildExit> waitForExit() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kWait, [&] { return exit_.has_value(); });
        return exit_;
    }
    bool waitForText(const std::string& wanted) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] {
            std::string all;
            for (const auto& piece : pieces_)
                all += piece;
            return all.find(wanted) != std::string::npos;
        });
    }

  protected:
    void ShowOutput(std::string_view text) override {
        std::lock_guard lock(mutex_);
        pieces_.emplace_back(text);
        late_ += closed_ ? 1 : 0;
        changed_.notify_all();
    }
    void ShowError(std::string_view text) override {
        std::lock_guard lock(mutex_);
        errors_ += text;
        changed_.notify_all();
    }
    void ShowExit(const ChildExit& exit) override {
        std::lock_guard lock(mutex_);
        exit_ = exit;
        changed_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> pieces_;
    std::string errors_;
    std::optional<ChildExit> exit_;
    bool closed_ = false;
    int late_ = 0;
};

TEST(Redirector, OutputWaitingAtOnceArrivesInPiecesOf255Bytes) {
    Recorder redirector;
    // stdio writes the 1,000 bytes to the pipe in one write when the shell ends.
    ASSERT_TRUE(redirector.Open(shell("printf '%1000s' ''")));
    ASSERT_TRUE(redirector.waitForExit());
    std::vector<std::size_t> sizes;
    for (const auto& piece : redirector.pieces())
        sizes.push_back(piece.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{255, 255, 255, 235}));
    EXPECT_EQ(redirector.text(), std::string(1000, ' '));
}

TEST(Redirector, StandardErrorInterleavesWithStandardOutputInTheOrderWritten) {
    Recorder redirector;
    ASSERT_TRUE(redirector.Open(shell("echo out1; echo err1 >&2; echo out2; echo err2 >&2")));
    ASSERT_TRUE(redirector.waitForExit());
    EXPECT_EQ(redirector.text(), "out1\nerr1\nout2\nerr2\n");
    EXPECT_EQ(redirector.errors(), "");
}

struct ExitCase {
    const char* name;
    const char* script;
    ChildExit expected;
};

class RedirectorExit : public testing::TestWithParam<ExitCase> {};

// The child is reaped before its end is reported, so no zombie is left at that moment.
TEST_P(RedirectorExit, ReportsHowTheChildEndedAndLeavesNoZombie) {
    Recorder redirector;
    ASSERT_TRUE(redirector.Open(shell(GetParam().script)));
    const pid_t pid = redirector.ChildPid();
    const auto exit = redirector.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, GetParam().expected);
    EXPECT_TRUE(processGone(pid));
    EXPECT_TRUE(waitUntil([&] { return !redirector.IsRunning(); }));
    EXPECT_EQ(redirector.text(), "");
    EXPECT_EQ(redirector.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RedirectorExit,
                         testing::Values(ExitCase{"silent", "true", {ChildExit::Kind::Exited, 0}},
                                         ExitCase{"failing", "exit 3", {ChildExit::Kind::Exited, 3}},
                                         ExitCase{
                                             "killed", "kill -9 $$", {ChildExit::Kind::Signalled, SIGKILL}},
                                         // Standard input is /dev/null: a reader of it ends at once.
                                         ExitCase{"reading_stdin", "cat", {ChildExit::Kind::Exited, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Redirector, MissingCommandShowsTheSystemTextAndRunsNothing) {
    Recorder redirector;
    EXPECT_FALSE(redirector.Open({"meridan-no-such-command"}));
    EXPECT_EQ(redirector.errors(), "No such file or directory\r\n");
    EXPECT_FALSE(redirector.IsRunning());
    EXPECT_EQ(redirector.ChildPid(), -1);
}

TEST(Redirector, ChildInheritsOnlyTheStandardStreamsWithDevNullAsInput) {
    // A descriptor without close-on-exec, as other parts of the program may leave one.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    ASSERT_EQ(::dup2(stray, 77), 77);
    Recorder redirector;
    ASSERT_TRUE(redirector.Open(guarded({"ls", "-1", "/proc/self/fd"})));
    ASSERT_TRUE(redirector.waitForExit());
    // ls itself holds the directory it lists as descriptor 3.
    EXPECT_EQ(redirector.text(), "0\n1\n2\n3\n");

    Recorder input;
    ASSERT_TRUE(input.Open(guarded({"readlink", "/proc/self/fd/0"})));
    ASSERT_TRUE(input.waitForExit());
    EXPECT_EQ(input.text(), "/dev/null\n");
    ::close(77);
    ::close(stray);
}

TEST(Redirector, WorkingDirectoryIsTheChildsOnly) {
    const fs::path before = fs::current_path();
    const fs::path folder = fs::temp_directory_path();
    Recorder redirector;
    ASSERT_TRUE(redirector.Open(guarded({"pwd"}), folder));
    ASSERT_TRUE(redirector.waitForExit());
    EXPECT_EQ(redirector.text(), fs::canonical(folder).string() + "\n");
    EXPECT_EQ(fs::current_path(), before);

    EXPECT_FALSE(redirector.Open(guarded({"pwd"}), folder / "meridan-no-such-folder"));
    EXPECT_EQ(redirector.errors(), "No such file or directory\r\n");
}

TEST(Redirector, OpenWhileRunningStopsReadingTheEarlierChildWhichIsStillReaped) {
    Recorder redirector;
    ASSERT_TRUE(redirector.Open(shell("echo first; exec sleep 60")));
    const pid_t first = redirector.ChildPid();
    ASSERT_TRUE(redirector.waitForText("first\n"));

    ASSERT_TRUE(redirector.Open(shell("echo second")));
    ASSERT_TRUE(redirector.waitForExit());
    EXPECT_EQ(redirector.text(), "first\nsecond\n");
    EXPECT_FALSE(processEnded(first)) << "Open does not end the earlier child";
    // Once it ends it must not stay a zombie, although nobody reads it any more.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return processGone(first); }));
}

TEST(Redirector, CloseDuringEndlessOutputReturnsAndNothingIsShownAfterwards) {
    Recorder redirector;
    ASSERT_TRUE(redirector.Open(guarded({"yes", "meridan"})));
    const pid_t pid = redirector.ChildPid();
    ASSERT_TRUE(redirector.waitForText("meridan\nmeridan\n"));
    redirector.Close();
    redirector.markClosed();
    EXPECT_FALSE(redirector.IsRunning());
    EXPECT_EQ(redirector.lateCalls(), 0);
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
}

TEST(Redirector, EndChildEndsTheWholeProcessGroup) {
    Recorder redirector;
    ASSERT_TRUE(redirector.Open(shell("sleep 60 & echo $!; wait")));
    const pid_t shellPid = redirector.ChildPid();
    ASSERT_TRUE(redirector.waitForText("\n"));
    const pid_t background = std::stoi(redirector.text());
    redirector.EndChild();
    EXPECT_FALSE(redirector.IsRunning());
    EXPECT_TRUE(waitUntil([&] { return processGone(shellPid) && processEnded(background); }));
}

TEST(Redirector, CharacterSplitBetweenPiecesArrivesWhole) {
    Recorder redirector;
    // 254 spaces put the two bytes of "é" on either side of the first piece's end.
    ASSERT_TRUE(redirector.Open(shell("printf '%254s\\303\\251 done' ''")));
    ASSERT_TRUE(redirector.waitForExit());
    EXPECT_EQ(redirector.text(), std::string(254, ' ') + "\xC3\xA9 done");
    for (const auto& piece : redirector.pieces())
        EXPECT_TRUE(validUtf8(piece)) << piece.size();
}

TEST(Redirector, IncompleteUtf8Tail) {
    struct Case {
        std::string bytes;
        std::size_t tail;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"a\xC3", 1},             // two-byte lead alone
        {"a\xC3\xA9", 0},         // complete two-byte character
        {"\xE2\x82", 2},          // three-byte sequence, one missing
        {"\xE2\x82\xAC", 0},      // euro sign
        {"\xF0\x9F\x98", 3},      // four-byte sequence, one missing
        {"\xF0\x9F\x98\x80", 0},  // complete four-byte character
        {"a\x80", 0},             // stray continuation: nothing to wait for
        {"a\xFF", 0},             // invalid byte
        {"\xC3\xA9\xE2", 1},      // complete, then a new lead
    };
    for (const auto& c : cases)
        EXPECT_EQ(incompleteUtf8Tail(c.bytes), c.tail) << testing::PrintToString(c.bytes);
}

}  // namespace
