/*
 * Finds, ends and starts processes on Linux through /proc, pidfd and fork/exec. findProcesses
 * reads each numeric /proc entry's stat, comm, exe link and cmdline, and keeps those whose names
 * match; for Wine-run processes, programOf maps the program back to its file on disk. Each found
 * ProcessInfo keeps the start time from stat, so endProcess can tell a reused PID from the process
 * that was found before it signals. startDetached forks twice and reports, through a close-on-exec
 * pipe, either the grandchild's PID or the errno of the step that failed.
 */
#include "platform/process.h"

#include "platform/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

// The current environment, passed unchanged to execve so that the started program inherits it.
extern char** environ;

namespace meridan::process {

namespace {

// The two fields of /proc/PID/stat used here; together with the PID, the start time tells one
// process apart from a later one that reuses the PID.
struct ProcStat {
    char state = '?';
    unsigned long long startTime = 0;
};

// A process may end while its /proc files are read: that read fails, and the process is passed over.
std::optional<std::string> readWhole(const std::string& path) {
    return textfile::readBytes(path);
}

// /proc/PID/stat: "pid (comm) state ppid ...", field 22 is the start time. comm may hold spaces and
// parentheses, so fields are counted from the last ')'.
std::optional<ProcStat> readStat(pid_t pid) {
    const auto text = readWhole("/proc/" + std::to_string(pid) + "/stat");
    if (!text)
        return std::nullopt;
    const auto close = text->rfind(')');
    // Requiring close + 2 < size makes sure the state character after ") " exists.
    if (close == std::string::npos || close + 2 >= text->size())
        return std::nullopt;
    ProcStat stat;
    stat.state = (*text)[close + 2];
    // After ')' come fields 3 (state) onwards; the start time is field 22, the 20th of them.
    std::size_t at = close + 2;
    // Each pass moves past one space; after the pass for field 21, at points at field 22.
    for (int field = 3; field < 22; ++field) {
        at = text->find(' ', at);
        if (at == std::string::npos)
            return std::nullopt;
        ++at;
    }
    const char* begin = text->data() + at;
    const char* end = text->data() + text->size();
    // from_chars stops at the following space, so the fields after the start time are ignored.
    if (std::from_chars(begin, end, stat.startTime).ec != std::errc{})
        return std::nullopt;
    return stat;
}

// A process counts as ended when its stat cannot be read, when it is a zombie ('Z') or dead ('X'),
// or when its start time differs, because the PID then belongs to another process.
bool hasEnded(const std::optional<ProcStat>& stat, unsigned long long startTime) {
    return !stat || stat->state == 'Z' || stat->state == 'X' || stat->startTime != startTime;
}

std::string readLink(const std::string& path) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink does not add a terminator, and a result that fills the whole buffer may be cut off;
    // both that and an error give an empty string.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return {};
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    // A program whose file was replaced or removed while it runs still has its name.
    constexpr std::string_view kDeleted = " (deleted)";
    // The size test leaves a target that is only " (deleted)" unchanged.
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
        target.resize(target.size() - kDeleted.size());
    return target;
}

// Splits text separated by NUL bytes. A final NUL adds no empty entry, so "a\0b\0" gives
// {"a","b"}, while "a\0\0b" gives {"a","","b"}.
std::vector<std::string> splitArguments(const std::string& cmdline) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < cmdline.size()) {
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string::npos)
            end = cmdline.size();
        out.emplace_back(cmdline, start, end - start);
        start = end + 1;
    }
    return out;
}

// Raw system calls: both return -1 and set errno on failure, with ENOSYS where the kernel lacks
// the call.
long pidfdOpen(pid_t pid) {
    return ::syscall(SYS_pidfd_open, pid, 0);
}

long pidfdSendSignal(int fd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0);
}

// Owns one descriptor. reset closes the one held before taking the new one, and destruction closes
// it, so early returns leave nothing open.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// Without pidfd (kernels before 5.3): signal by PID and watch /proc.
EndResult endByPid(const ProcessInfo& process, std::chrono::milliseconds wait) {
    // ESRCH means no process has the PID any more; EPERM means it exists but may not be signalled.
    if (::kill(process.pid, SIGKILL) != 0) {
        if (errno == ESRCH)
            return EndResult::AlreadyGone;
        return errno == EPERM ? EndResult::NotPermitted : EndResult::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Checks /proc every 5 ms until stat shows the process ended or the deadline passes.
    for (;;) {
        if (hasEnded(readStat(process.pid), process.startTime))
            return EndResult::Ended;
        if (std::chrono::steady_clock::now() >= deadline)
            return EndResult::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<std::string> findInPath(const std::string& program) {
    // A name containing a slash is used as given, without searching.
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to a fixed list of directories.
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry, as in "a::b" or a leading ':', stands for the current directory.
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        // A candidate must be a regular file the caller may execute, so a directory with the same
        // name is skipped.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

// Messages from the forked helpers to the parent through the status pipe.
struct StatusMessage {
    char kind;  // 'P': started with pid; 'E': failed with errno
    int value;
};

void sendStatus(int fd, char kind, int value) {
    const StatusMessage message{kind, value};
    // Async-signal-safe path after fork: a short write to a pipe is atomic.
    [[maybe_unused]] const ssize_t n = ::write(fd, &message, sizeof message);
}

}  // namespace

namespace {

// A process is Wine-run when the file name of either its executable or its first argument is a
// Wine loader.
bool isWineProcess(std::string_view executable, const std::vector<std::string>& arguments) {
    return isWineLoader(fileNameOf(executable)) ||
           (!arguments.empty() && isWineLoader(fileNameOf(arguments[0])));
}

// "X:\..." or "X:/...".
bool isWindowsPath(std::string_view path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

// Requires isWindowsPath(path), so the first three characters exist. The drive link
// dosdevices/<letter>: gives the root: "C:\Games\a.exe" with prefix /h/.wine and c: linking to
// ../drive_c gives /h/.wine/drive_c/Games/a.exe. An unreadable link gives an empty path.
std::filesystem::path mapWindowsPath(std::string_view path, const std::filesystem::path& winePrefix) {
    const std::filesystem::path devices = winePrefix / "dosdevices";
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::error_code error;
    std::filesystem::path root =
        std::filesystem::read_symlink(devices / (std::string(1, drive) + ":"), error);
    if (error)
        return {};
    if (root.is_relative())
        root = devices / root;
    std::string rest(path.substr(3));
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return (root / rest).lexically_normal();
}

// The value of one variable in /proc/PID/environ.
std::string environmentValue(const std::string& environ, std::string_view name) {
    for (const auto& entry : splitArguments(environ)) {
        // Only the whole name followed by '=' matches: for HOME, "HOME=/x" gives "/x" and
        // "HOMEDIR=/y" is skipped. An unset variable gives an empty string.
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return {};
}

// WINEPREFIX comes first, then HOME/.wine. With neither, the result is an empty path, and
// programOf then returns empty for drive-letter programs.
std::filesystem::path winePrefixOf(const std::string& base) {
    const std::string environ = readWhole(base + "/environ").value_or("");
    const std::string prefix = environmentValue(environ, "WINEPREFIX");
    if (!prefix.empty())
        return prefix;
    const std::string home = environmentValue(environ, "HOME");
    return home.empty() ? std::filesystem::path() : std::filesystem::path(home) / ".wine";
}

}  // namespace

std::filesystem::path programOf(std::string_view executable, const std::vector<std::string>& arguments,
                                const std::filesystem::path& workingDirectory,
                                const std::filesystem::path& winePrefix) {
    // A process not run by Wine maps to its own executable.
    if (!isWineProcess(executable, arguments))
        return std::filesystem::path(executable);
    // Before Wine renames the process its arguments are the loaders and the program; afterwards the program
    // stands first. The preloader stands before the loader it was started by.
    std::size_t at = 0;
    // Leading loader arguments are skipped: with {loader, loader, "C:\x.exe"}, at ends at 2.
    while (at < arguments.size() && isWineLoader(fileNameOf(arguments[at])))
        ++at;
    if (at >= arguments.size() || arguments[at].empty())
        return {};
    const std::string& program = arguments[at];
    if (isWindowsPath(program))
        return winePrefix.empty() ? std::filesystem::path() : mapWindowsPath(program, winePrefix);
    std::filesystem::path path(program);
    // A relative program is joined to the process's working directory; when that is unknown
    // (empty), the result is an empty path.
    if (path.is_relative()) {
        if (workingDirectory.empty())
            return {};
        path = workingDirectory / path;
    }
    return path.lexically_normal();
}

std::vector<ProcessInfo> findProcesses(std::string_view programName) {
    std::vector<ProcessInfo> found;
    // An empty name matches nothing, so /proc is not scanned.
    if (programName.empty())
        return found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        pid_t pid = 0;
        const std::string_view name(entry->d_name);
        // Only entries that are wholly a positive number are processes; others, such as "self",
        // are skipped.
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr != name.data() + name.size() ||
            pid <= 0)
            continue;
        const auto stat = readStat(pid);
        if (!stat || stat->state == 'Z' || stat->state == 'X')
            continue;
        const std::string base = "/proc/" + std::string(name);
        std::string comm = readWhole(base + "/comm").value_or("");
        // comm ends with a newline, which would spoil the name comparison.
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        const std::string executable = readLink(base + "/exe");
        const auto arguments = splitArguments(readWhole(base + "/cmdline").value_or(""));
        const auto names = namesOf(executable, comm, arguments);
        for (const auto& candidate : names) {
            // The first of the process's names that matches, ignoring case, is recorded; the break
            // keeps the process from being added twice.
            if (equalsIgnoringCase(candidate, programName)) {
                const bool wine = isWineProcess(executable, arguments);
                // cwd and the Wine prefix are read only for Wine processes, whose program path
                // depends on them.
                const auto program = programOf(executable, arguments, wine ? readLink(base + "/cwd") : "",
                                               wine ? winePrefixOf(base) : std::filesystem::path());
                found.push_back({pid, candidate, stat->startTime, program});
                break;
            }
        }
    }
    // readdir order is unspecified; sorting by PID gives callers a stable order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return found;
}

EndResult endProcess(const ProcessInfo& process, std::chrono::milliseconds wait) {
    if (process.pid <= 0)
        return EndResult::Failed;
    // A pidfd stays bound to this process even if the PID is reused later. ENOSYS means the kernel
    // has no pidfd_open, so the PID-based path is taken.
    const long fd = pidfdOpen(process.pid);
    if (fd < 0) {
        if (errno == ESRCH)
            return EndResult::AlreadyGone;
        if (errno == ENOSYS)
            return endByPid(process, wait);
        return EndResult::Failed;
    }
    FileDescriptor pidfd(static_cast<int>(fd));
    // The descriptor pins the process; checking the start time now tells whether the PID still belongs to
    // the process that was found, so a reused PID is never signalled.
    if (hasEnded(readStat(process.pid), process.startTime))
        return EndResult::AlreadyGone;
    if (pidfdSendSignal(pidfd.get(), SIGKILL) != 0) {
        if (errno == ESRCH)
            return EndResult::AlreadyGone;
        return errno == EPERM ? EndResult::NotPermitted : EndResult::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The pidfd becomes readable when the process ends. The time left is recomputed on each pass
    // and clamped at 0, so a poll interrupted by a signal (EINTR) resumes without moving the
    // deadline.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{pidfd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return EndResult::Ended;
        if (ready == 0)
            return EndResult::TimedOut;
        if (errno != EINTR)
            return EndResult::Failed;
    }
}

StartResult startDetached(const std::vector<std::string>& argv,
                          const std::filesystem::path& workingDirectory) {
    // An empty argv or an empty program name fails with EINVAL, and a program not found with
    // ENOENT, both before any fork.
    if (argv.empty() || argv[0].empty())
        return {-1, EINVAL};
    const auto program = findInPath(argv[0]);
    if (!program)
        return {-1, ENOENT};

    // Everything the forked processes need is prepared here: after fork only async-signal-safe calls.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string dir = workingDirectory.string();

    int fds[2];
    // Close-on-exec closes the pipe in the program once execve succeeds, which is how the parent
    // learns that it did.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {-1, errno};
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);

    // Fork twice: the intermediate child exits at once, so the program is adopted by init (or the nearest
    // subreaper) and never becomes a zombie of ours.
    const pid_t child = ::fork();
    if (child < 0)
        return {-1, errno};
    // In the intermediate child: setsid gives the program a session of its own, apart from the
    // caller's controlling terminal.
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        // The intermediate child reports either the fork's errno or the grandchild's PID, then
        // exits; only the grandchild goes on below.
        if (grandchild < 0) {
            sendStatus(fds[1], 'E', errno);
            ::_exit(1);
        }
        if (grandchild > 0) {
            sendStatus(fds[1], 'P', grandchild);
            ::_exit(0);
        }
        // The program starts with no blocked signals and default SIGPIPE handling instead of the
        // caller's settings.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // A failed chdir is reported with its errno, and the program is not run.
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
            sendStatus(fds[1], 'E', errno);
            ::_exit(127);
        }
        // No descriptor of ours but the standard streams reaches the program.
        ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(program->c_str(), args.data(), environ);
        // Reached only when execve fails; after a successful exec the pipe closes through
        // close-on-exec instead.
        sendStatus(fds[1], 'E', errno);
        ::_exit(127);
    }
    // The parent's own write end must be closed, or the read below would never reach end of file.
    writeEnd.reset();
    int status = 0;
    // Reaps the intermediate child, which exits right after its fork; waitpid is retried on EINTR.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe reaches end of file once the program has been executed (close-on-exec) or has exited.
    StartResult result;
    StatusMessage message{};
    for (;;) {
        // Reads whole messages until end of file; a short read or an error other than EINTR ends
        // the loop.
        const ssize_t n = ::read(readEnd.get(), &message, sizeof message);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof message))
            break;
        if (message.kind == 'P')
            result.pid = message.value;
        if (message.kind == 'E')
            result.error = message.value;
    }
    // For example, 'P' 1234 followed by 'E' ENOENT from a failed exec gives pid -1 and error
    // ENOENT. If no message came at all, the result is ECHILD.
    if (result.error != 0)
        result.pid = -1;
    if (result.pid <= 0 && result.error == 0)
        result.error = ECHILD;
    return result;
}

std::vector<std::string> programFileNames(std::string_view name) {
    // A single candidate file name: the name exactly as given.
    return {std::string(name)};
}

std::vector<std::string> terminalCommand(const std::filesystem::path& directory,
                                         std::string_view wineCommand) {
    const std::filesystem::path program = directory / kTerminalProgram;
    struct stat st {};
    // If the terminal program in the directory is a regular executable file, it is run directly;
    // otherwise it is given to wineCommand as its argument.
    if (::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(program.c_str(), X_OK) == 0)
        return {program.string()};
    return {std::string(wineCommand), program.string()};
}

}  // namespace meridan::process
