/*
 * Runs test programs as child processes that cannot outlive the test: each child gets its own
 * process group, a parent-death signal and an environment built from the test's own with
 * overrides, and its stdout and stderr go to a per-child log file unless a pipe is asked for. The
 * exit status is kept once reaped, so running, wait and stop can be called in any order and more
 * than once. readLine and readAll share one buffer of bytes taken from the stdout pipe.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <utility>

extern char** environ;

namespace meridan::testsupport {
namespace fs = std::filesystem;

namespace {

// Keyed by variable name so that later entries replace earlier ones: unset is applied to the
// inherited set first, then environment adds or overrides, so a name in both lists ends up with
// the given value.
std::vector<std::string> childEnvironment(const ChildOptions& options) {
    std::map<std::string, std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        entries[entry.substr(0, entry.find('='))] = entry;
    }
    for (const auto& name : options.unset)
        entries.erase(name);
    for (const auto& entry : options.environment)
        entries[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> out;
    for (auto& [name, entry] : entries)
        out.push_back(std::move(entry));
    return out;
}

// The pointers point into the strings' buffers and stay valid only while that vector lives
// unchanged; the trailing null ends the list as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

fs::path newLogFile(const std::string& program) {
    static std::atomic<int> counter{0};
    // E.g. program /bin/sh in process 1234 gives sh.1234.1.log, then sh.1234.2.log; the atomic
    // counter keeps names apart across threads.
    const std::string base = fs::path(program).filename().string();
    return logDirectory() /
           (base + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".log");
}

// Only async-signal-safe calls between fork and exec: the test process may have threads.
[[noreturn]] void execChild(pid_t parent, int logFd, int stdinFd, int stdoutFd, bool mergeStderr,
                            const char* directory, const std::vector<int>& keep, char** argv, char** envp) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before the death signal was set, that signal would never arrive, so the
    // child gives up.
    if (::getppid() != parent)
        ::_exit(127);
    ::setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(stdinFd, STDIN_FILENO);
    ::dup2(stdoutFd >= 0 ? stdoutFd : logFd, STDOUT_FILENO);
    ::dup2(mergeStderr ? STDOUT_FILENO : logFd, STDERR_FILENO);
    // Clearing close-on-exec here, in the child only, lets the program inherit these descriptors
    // while the parent's copies keep the flag.
    for (int fd : keep) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    // A failed chdir or exec ends the child with 127, which wait then reports as its exit status.
    if (directory != nullptr && ::chdir(directory) != 0)
        ::_exit(127);
    ::execvpe(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

fs::path logDirectory() {
    const char* given = std::getenv("MERIDAN_TEST_LOG_DIR");
    // An empty MERIDAN_TEST_LOG_DIR counts as unset and falls back to the built-in folder; a
    // folder that cannot be created is still returned.
    fs::path dir = given != nullptr && *given != '\0' ? fs::path(given) : fs::path(MERIDAN_TEST_LOG_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

bool onPath(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets a trailing empty entry be visited; empty entries are skipped rather than meaning
    // the current folder, so /usr/bin::/bin checks two folders.
    while (start <= dirs.size()) {
        const auto end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

ChildProcess::ChildProcess(std::vector<std::string> argv, ChildOptions options) {
    if (argv.empty()) {
        error_ = "no program";
        return;
    }
    // The log is opened for appending, so a logFile given to several children collects all their
    // output.
    logFile_ = options.logFile.empty() ? newLogFile(argv[0]) : options.logFile;
    const int logFd = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // The error is recorded but setup goes on, so no fork happens and the descriptors opened so
    // far are still closed below.
    if (logFd < 0 || (options.pipeStdin && ::pipe2(in, O_CLOEXEC) != 0) ||
        (options.pipeStdout && ::pipe2(out, O_CLOEXEC) != 0)) {
        error_ = "cannot open the log " + logFile_.string() + " or a pipe: " + std::strerror(errno);
    }
    const int devNull = options.pipeStdin ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    // Environment and argument arrays are built before fork because allocating is not
    // async-signal-safe between fork and exec.
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> envp = pointers(env);
    std::vector<char*> args = pointers(argv);
    const std::string directory = options.workingDirectory.string();
    const pid_t parent = ::getpid();

    if (error_.empty()) {
        pid_ = ::fork();
        if (pid_ == 0)
            execChild(parent, logFd, options.pipeStdin ? in[0] : devNull, out[1], options.stderrToStdout,
                      directory.empty() ? nullptr : directory.c_str(), options.keepDescriptors, args.data(),
                      envp.data());
        if (pid_ < 0)
            error_ = std::string("fork: ") + std::strerror(errno);
        else
            ::setpgid(pid_, pid_);  // also here, so the group exists before the test signals it
    }
    // The parent closes its copies of the child's ends; with out[1] still open here, reads would
    // never see end of file after the child exits.
    for (int fd : {logFd, devNull, in[0], out[1]})
        if (fd >= 0)
            ::close(fd);
    input_ = in[1];
    output_ = out[0];
}

ChildProcess::~ChildProcess() {
    stop();
    closeInput();
    if (output_ >= 0)
        ::close(output_);
}

std::string ChildProcess::log() const {
    std::ifstream in(logFile_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ChildProcess::reap(int status) {
    // Exit codes pass through unchanged; a signal maps to 128 plus its number, e.g. SIGKILL (9)
    // gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::running() {
    // Once status_ holds a value the child is reaped and its pid may belong to another process, so
    // waitpid is not called again.
    if (pid_ <= 0 || status_)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_)
        reap(status);
    return !status_;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 5 ms; on timeout the child is left running and nullopt is returned.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0)
        return -1;
    // The group first: helpers the child started go with it, even when the child has ended already.
    ::kill(-pid_, SIGTERM);
    // A child that ignores SIGTERM gets SIGKILL after grace; the unconditional SIGKILL that
    // follows reaches any helpers left in the group.
    if (running() && !wait(grace))
        ::kill(-pid_, SIGKILL);
    ::kill(-pid_, SIGKILL);
    if (!status_) {
        int status = 0;
        // A blocking wait, retried when a signal interrupts it, so status_ is set before it is
        // dereferenced.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reap(status);
    }
    return *status_;
}

bool ChildProcess::signal(int number) const {
    // Only the child itself is signalled, not its group, and only while it has not been reaped.
    return pid_ > 0 && !status_ && ::kill(pid_, number) == 0;
}

bool ChildProcess::writeLine(std::string_view line) {
    if (input_ < 0)
        return false;
    std::string data(line);
    data += '\n';
    std::size_t done = 0;
    // write may take only part of the data, so the loop runs until the whole line and its newline
    // are out; zero or an error other than EINTR gives false.
    while (done < data.size()) {
        const ssize_t n = ::write(input_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::closeInput() {
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

bool ChildProcess::fill(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (output_ < 0 || left.count() <= 0)
            return false;
        pollfd p{output_, POLLIN, 0};
        // poll waits at most the time left, and read runs only after poll reports data, so a call
        // does not block past the deadline.
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes is end of file: every writer has closed the pipe.
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Bytes after the first newline stay in pending_ for the next call; a last line without a
        // newline is never returned here, only by readAll.
        if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        if (!fill(deadline))
            return std::nullopt;
    }
}

std::string ChildProcess::readAll(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (fill(deadline)) {
    }
    // Stops at end of file or the deadline and hands over everything buffered, including what
    // readLine left, leaving pending_ empty.
    return std::exchange(pending_, {});
}

std::optional<Captured> runCapturing(std::vector<std::string> argv, ChildOptions options,
                                     std::chrono::milliseconds limit) {
    // readAll needs the pipe, so it is forced on whatever the caller set.
    options.pipeStdout = true;
    ChildProcess child(std::move(argv), std::move(options));
    if (!child.started())
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Captured captured;
    captured.output = child.readAll(limit);
    // The wait gets only what remains of the single limit, clamped at zero; even with zero, a
    // child that has already ended is reported, because running() is checked before the deadline.
    const auto status = child.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())));
    if (!status)
        return std::nullopt;
    captured.status = *status;
    return captured;
}

std::optional<int> runToEnd(std::vector<std::string> argv, ChildOptions options,
                            std::chrono::milliseconds limit) {
    ChildProcess child(std::move(argv), std::move(options));
    if (!child.started())
        return std::nullopt;
    const auto status = child.wait(limit);
    // nullopt means the child did not end in time; the status from stop is not returned.
    if (!status)
        child.stop();
    return status;
}

}  // namespace meridan::testsupport
