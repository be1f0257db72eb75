#pragma once
// Child processes of a test. Each one runs in a process group of its own and gets SIGKILL from the kernel
// when the thread that started it goes away (PR_SET_PDEATHSIG), so a test that crashes or is killed by
// CTest's timeout cannot leave a server behind holding CTest's output pipe. Its standard output and error go
// to a log file (never to the test's own descriptors); the object's end stops the whole group and reaps it.
//
// Start children from the test's main thread: the parent-death signal follows the starting thread.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::testsupport {

struct ChildOptions {
    // "NAME=value" entries that replace or extend the test's environment, and names removed from it.
    std::vector<std::string> environment{};
    std::vector<std::string> unset{};
    // Empty: the test's working directory.
    std::filesystem::path workingDirectory{};
    // Where standard output and error go. Empty: a new file in the build's test-logs folder.
    std::filesystem::path logFile{};
    // Pipes between the test and the child instead of /dev/null (stdin) and the log file (stdout).
    bool pipeStdin = false;
    bool pipeStdout = false;
    // Standard error goes where standard output goes (with pipeStdout: into the pipe).
    bool stderrToStdout = false;
    // Descriptors the child keeps under the same number (for example Xvfb's -displayfd pipe).
    std::vector<int> keepDescriptors{};
};

class ChildProcess {
  public:
    // argv[0] is looked up on PATH when it holds no slash.
    explicit ChildProcess(std::vector<std::string> argv, ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Why it did not start, when it did not.
    const std::string& error() const { return error_; }

    const std::filesystem::path& logFile() const { return logFile_; }
    // Everything it wrote to its log so far.
    std::string log() const;

    // True while it has not ended; reaps it once it has.
    bool running();
    // Its exit status once it ended within `limit` (128 + signal number when a signal ended it).
    std::optional<int> wait(std::chrono::milliseconds limit);
    // SIGTERM to its group, then SIGKILL to the group after `grace`; reaps it. Returns the exit status.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // Sends a signal to the child alone.
    bool signal(int number) const;

    // With pipeStdin: writes a line (a newline is added); closeInput() ends its input.
    bool writeLine(std::string_view line);
    void closeInput();
    // With pipeStdout: the next line without its end, or nothing when none came within `limit` or the
    // output ended.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // With pipeStdout: everything up to the end of its output (or what came within `limit`).
    std::string readAll(std::chrono::milliseconds limit = std::chrono::seconds(60));

  private:
    void reap(int status);
    // Reads what is there within `limit` into pending_; false at the end of the output or on timeout.
    bool fill(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string error_;
    std::filesystem::path logFile_;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

// Runs a program to its end (at most `limit`) and returns its exit status; its output is in its log.
// Nothing when it could not start or did not end in time (it is then stopped).
std::optional<int> runToEnd(std::vector<std::string> argv, ChildOptions options = {},
                            std::chrono::milliseconds limit = std::chrono::seconds(60));

// Runs a program to its end and gives its exit status and standard output (its standard error goes to its
// log). Nothing when it could not start or did not end within `limit`.
struct Captured {
    int status = -1;
    std::string output;
};
std::optional<Captured> runCapturing(std::vector<std::string> argv, ChildOptions options = {},
                                     std::chrono::milliseconds limit = std::chrono::seconds(60));

// The folder the logs of started children go to (created on first use).
std::filesystem::path logDirectory();

// Whether a program can be found on PATH (or, with a slash, is executable).
bool onPath(const std::string& program);

}  // namespace meridan::testsupport
