/*
 * Tests of ChildProcess and its run helpers, PrivateXServer, TempDir and the file helpers, each
 * starting real programs such as sh, cat, sleep and Xvfb.
 */
#include "testsupport/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "testsupport/wait.h"
#include "testsupport/xserver.h"

using namespace meridan::testsupport;
using namespace std::chrono_literals;

namespace {

bool gone(pid_t pid) {
    // kill with signal 0 only checks that the pid exists; ESRCH means it is gone, and the check is
    // repeated for up to 10 s.
    return eventually([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 10s);
}

ChildOptions withStdoutPipe() {
    ChildOptions options;
    options.pipeStdout = true;
    return options;
}

TEST(ChildProcess, WritesItsOutputToItsLogAndNotToTheTestsDescriptors) {
    ChildProcess child({"sh", "-c", "echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(child.started()) << child.error();
    EXPECT_EQ(child.wait(20s), 3);
    // Both streams share one descriptor on the log, so the lines appear in the order they were
    // written.
    EXPECT_EQ(child.log(), "out\nerr\n");
    EXPECT_EQ(child.logFile().parent_path(), logDirectory());
}

TEST(ChildProcess, RunsInItsOwnProcessGroupWithTheGivenFolderAndEnvironment) {
    TempDir dir;
    ChildOptions options = withStdoutPipe();
    options.workingDirectory = dir.path();
    options.environment = {"MERIDAN_PROBE=given"};
    ChildProcess child({"sh", "-c", "pwd; echo $MERIDAN_PROBE; read line; echo read $?"}, options);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(::getpgid(child.pid()), child.pid());
    EXPECT_EQ(child.readLine(), dir.string());
    EXPECT_EQ(child.readLine(), "given");
    // Without a pipe its input is /dev/null: `read` ends at once instead of waiting for the test's input.
    EXPECT_EQ(child.readLine(), "read 1");
    EXPECT_EQ(child.wait(20s), 0);
}

TEST(ChildProcess, TalksLineByLineThroughPipes) {
    ChildOptions options = withStdoutPipe();
    options.pipeStdin = true;
    ChildProcess cat({"cat"}, options);
    ASSERT_TRUE(cat.writeLine("first"));
    ASSERT_TRUE(cat.writeLine("second"));
    EXPECT_EQ(cat.readLine(), "first");
    EXPECT_EQ(cat.readLine(), "second");
    // cat is still running with its input open, so the read times out after 50 ms.
    EXPECT_FALSE(cat.readLine(50ms)) << "nothing more was written";
    cat.closeInput();
    // Closing the input gives cat end of file, so it exits with 0.
    EXPECT_EQ(cat.wait(20s), 0);
}

TEST(ChildProcess, StopEndsTheWholeGroupEvenProgramsThatIgnoreSigterm) {
    // The shell ignores SIGTERM and prints the pid of its background sleep, which stays in the
    // child's process group.
    ChildProcess child({"sh", "-c", "trap '' TERM; sleep 300 & echo $!; wait"}, withStdoutPipe());
    const auto helper = child.readLine();
    ASSERT_TRUE(helper);
    const pid_t helperPid = std::stoi(*helper);
    // SIGTERM is ignored, so stop falls back to SIGKILL after 200 ms: 128 + 9.
    EXPECT_EQ(child.stop(200ms), 128 + SIGKILL);
    EXPECT_TRUE(gone(helperPid)) << "the child's own child outlived it";
    EXPECT_FALSE(child.running());
}

TEST(ChildProcess, EndsWithTheProcessThatStartedIt) {
    // A stand-in for a test process that dies without running any destructor (a crash, CTest's timeout).
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(fds[0]);
        // Never deleted, so no destructor stops the sleep; only the parent-death signal can end it
        // once this process exits.
        auto* child = new ChildProcess({"sleep", "300"});
        const pid_t pid = child->pid();
        (void)!::write(fds[1], &pid, sizeof pid);
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t orphan = -1;
    ASSERT_EQ(::read(fds[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
    ::close(fds[0]);
    ::waitpid(test, nullptr, 0);
    ASSERT_GT(orphan, 0);
    // The intermediate process has exited and been reaped, so the sleep can only have been ended
    // by its death signal.
    EXPECT_TRUE(gone(orphan)) << "the server outlived the test that started it";
}

TEST(ChildProcess, AProgramThatCannotRunEndsWith127) {
    ChildProcess child({"/nonexistent/program"});
    // started() reports only a successful fork; the failed exec shows up as exit status 127.
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(20s), 127);
    EXPECT_EQ(runToEnd({"sh", "-c", "exit 4"}), 4);
    const auto captured = runCapturing({"sh", "-c", "printf 'a\\nb'; echo err >&2; exit 2"});
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->status, 2);
    EXPECT_EQ(captured->output, "a\nb") << "standard output only, to its very end";
    const auto merged =
        runCapturing({"sh", "-c", "echo out; echo err >&2"}, ChildOptions{.stderrToStdout = true});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->output, "out\nerr\n");
    EXPECT_FALSE(onPath("no-such-program-anywhere"));
    EXPECT_TRUE(onPath("sh"));
}

TEST(PrivateXServer, ServesItsDisplayUntilItGoes) {
    if (!PrivateXServer::available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
    pid_t pid = -1;
    {
        PrivateXServer server(640, 480);
        ASSERT_TRUE(server.ok());
        pid = server.process()->pid();
        // xdpyinfo connecting to the display shows that the server listens.
        EXPECT_EQ(runToEnd({"xdpyinfo", "-display", server.display()}), 0);
    }
    // Leaving the scope destroys the server, whose ChildProcess stops Xvfb.
    EXPECT_TRUE(gone(pid));
}

TEST(TempDirAndFiles, HoldBytesExactlyAndVanishAfterwards) {
    std::filesystem::path kept;
    {
        TempDir dir("support");
        kept = dir.path();
        // The bytes include CR, LF and a NUL, which a text-mode or C-string path would alter; the
        // folders a/b are created on the way.
        ASSERT_TRUE(writeFile(dir / "a/b/c.bin", std::string("x\r\n\0y", 5)));
        EXPECT_EQ(readFile(dir / "a/b/c.bin"), std::string("x\r\n\0y", 5));
        EXPECT_FALSE(readFile(dir / "missing"));
    }
    // The folder and its nested files are removed together with the TempDir.
    EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
