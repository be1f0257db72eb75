#include "rules/redirector.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

extern char** environ;

namespace meridan::rules {

namespace {

constexpr std::string_view kReadError = "Read stdout pipe error\r\n";
// Pieces read in one go before the worker looks at the stop descriptor again, so a child that writes without
// pause cannot hold a stop up.
constexpr int kPiecesPerWake = 16;

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::string errorText(int error) {
    return std::generic_category().message(error) + "\r\n";
}

// Length of the UTF-8 sequence a lead byte starts; 0 for a continuation or an invalid byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Owns the spawn attributes and file actions for the time of one spawn.
class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0 or the error of the first step that failed.
    int prepare(int outputWriteEnd, const std::filesystem::path& workingDirectory) {
        int error = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        if (!error)
            error = ::posix_spawn_file_actions_adddup2(&actions_, outputWriteEnd, 1);
        if (!error)
            error = ::posix_spawn_file_actions_adddup2(&actions_, outputWriteEnd, 2);
        // Whatever else the process has open, with or without close-on-exec, stays ours.
        if (!error)
            error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        if (!error && !workingDirectory.empty())
            error = ::posix_spawn_file_actions_addchdir_np(&actions_, workingDirectory.c_str());
        if (error)
            return error;
        sigset_t none;
        sigset_t all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        // A process group of its own, so the whole build can be ended; signals as a fresh program expects
        // them (the panel ignores SIGPIPE, which the child must not inherit).
        error = ::posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (!error)
            error = ::posix_spawnattr_setpgroup(&attributes_, 0);
        if (!error)
            error = ::posix_spawnattr_setsigmask(&attributes_, &none);
        if (!error)
            error = ::posix_spawnattr_setsigdefault(&attributes_, &all);
        return error;
    }

    int spawn(pid_t& pid, const std::vector<std::string>& argv) {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& argument : argv)
            args.push_back(const_cast<char*>(argument.c_str()));
        args.push_back(nullptr);
        return ::posix_spawnp(&pid, args[0], &actions_, &attributes_, args.data(), environ);
    }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Reaps a child whose output nobody reads any more, once it ends.
void reapInBackground(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until the panel ends, which is all that is lost.
    }
}

}  // namespace

std::size_t incompleteUtf8Tail(std::string_view bytes) {
    // A sequence is at most four bytes, so only a lead among the last three can be unfinished.
    const std::size_t look = std::min<std::size_t>(bytes.size(), 3);
    for (std::size_t back = 1; back <= look; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;  // continuation: keep looking for its lead
        const std::size_t length = sequenceLength(byte);
        return length > back ? back : 0;
    }
    return 0;
}

struct CRedirector::Child {
    pid_t pid = -1;
    int outputFd = -1;  // read end of the child's output, non-blocking
    int pidFd = -1;     // readable once the child has ended
    bool reaped = false;
    std::atomic<bool> finished{false};
    std::string carry;  // start of a character the last piece did not complete

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        closeFd(outputFd);
        closeFd(pidFd);
    }
};

CRedirector::CRedirector() = default;

CRedirector::~CRedirector() {
    Close();
    closeFd(stopFd_);
}

void CRedirector::ShowOutput(std::string_view) {}
void CRedirector::ShowError(std::string_view) {}
void CRedirector::ShowExit(const ChildExit&) {}

bool CRedirector::IsRunning() const {
    return child_ && !child_->finished;
}

pid_t CRedirector::ChildPid() const {
    std::lock_guard lock(childMutex_);
    return child_ ? child_->pid : -1;
}

bool CRedirector::Open(const std::vector<std::string>& argv, const std::filesystem::path& workingDirectory) {
    Close();
    auto fail = [this](int error) {
        ShowError(errorText(error));
        releaseChild();
        return false;
    };
    if (argv.empty() || argv[0].empty())
        return fail(EINVAL);
    if (stopFd_ < 0) {
        stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopFd_ < 0)
            return fail(errno);
    }

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(errno);
    auto child = std::make_unique<Child>();
    child->outputFd = pipeFds[0];
    int writeEnd = pipeFds[1];

    SpawnSetup setup;
    int error = setup.prepare(writeEnd, workingDirectory);
    if (!error)
        error = setup.spawn(child->pid, argv);
    closeFd(writeEnd);
    if (error) {
        child->pid = -1;
        return fail(error);
    }
    {
        std::lock_guard lock(childMutex_);
        child_ = std::move(child);
    }
    if (::fcntl(child_->outputFd, F_SETFL, O_NONBLOCK) != 0)
        return fail(errno);
    const long pidFd = ::syscall(SYS_pidfd_open, child_->pid, 0);
    if (pidFd < 0)
        return fail(errno);
    child_->pidFd = static_cast<int>(pidFd);
    try {
        worker_ = std::thread([this, child = child_.get()] { work(*child); });
    } catch (const std::system_error& e) {
        return fail(e.code().value());
    }
    return true;
}

void CRedirector::Close() {
    if (worker_.joinable()) {
        // The worker itself cannot wait for its own end; its resources go with the next Open or Close.
        if (worker_.get_id() == std::this_thread::get_id())
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
        worker_.join();
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(stopFd_, &count, sizeof count);
    }
    releaseChild();
}

void CRedirector::EndChild() {
    {
        std::lock_guard lock(childMutex_);
        if (child_ && !child_->reaped && child_->pid > 0) {
            ::kill(-child_->pid, SIGKILL);
            // In case the child left its group, it is signalled itself too.
            if (child_->pidFd >= 0)
                ::syscall(SYS_pidfd_send_signal, child_->pidFd, SIGKILL, nullptr, 0);
        }
    }
    Close();
}

void CRedirector::releaseChild() {
    std::unique_ptr<Child> child;
    {
        std::lock_guard lock(childMutex_);
        child = std::move(child_);
    }
    if (child && !child->reaped && child->pid > 0)
        reapInBackground(child->pid);
}

void CRedirector::work(Child& child) {
    bool outputOpen = true;
    for (;;) {
        pollfd fds[3] = {{stopFd_, POLLIN, 0}, {child.pidFd, POLLIN, 0}, {child.outputFd, POLLIN, 0}};
        const nfds_t count = outputOpen ? 3 : 2;
        const int ready = ::poll(fds, count, static_cast<int>(waitTime_.count()));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            ShowError(kReadError);
            break;
        }
        if (fds[0].revents != 0)
            break;  // asked to stop: the child runs on, unread
        bool endOfOutput = false;
        if (outputOpen && fds[2].revents != 0) {
            if (!readAvailable(child, endOfOutput))
                break;
            outputOpen = !endOfOutput;
        }
        if (fds[1].revents != 0) {
            // The child has ended: what it wrote is all in the pipe (a descendant holding the pipe open
            // may still write, but is not waited for).
            while (outputOpen && !endOfOutput) {
                if (!readAvailable(child, endOfOutput))
                    break;
                if (!endOfOutput && ::poll(&fds[2], 1, 0) <= 0)
                    break;
            }
            flushCarry(child);
            reap(child);
            break;
        }
    }
    child.finished = true;
}

// Reads what is waiting, at most kPiecesPerWake pieces. False after a reading failure (shown).
bool CRedirector::readAvailable(Child& child, bool& endOfOutput) {
    char buffer[kPieceSize];
    for (int piece = 0; piece < kPiecesPerWake; ++piece) {
        const ssize_t n = ::read(child.outputFd, buffer, sizeof buffer);
        if (n > 0) {
            child.carry.append(buffer, static_cast<std::size_t>(n));
            const std::size_t hold = incompleteUtf8Tail(child.carry);
            const std::string text = child.carry.substr(0, child.carry.size() - hold);
            child.carry.erase(0, child.carry.size() - hold);
            if (!text.empty())
                ShowOutput(text);
            continue;
        }
        if (n == 0) {
            endOfOutput = true;
            flushCarry(child);
            return true;
        }
        if (errno == EINTR) {
            --piece;
            continue;
        }
        if (errno == EAGAIN)
            return true;
        ShowError(kReadError);
        return false;
    }
    return true;
}

// An unfinished character at the end of the output is shown as it is.
void CRedirector::flushCarry(Child& child) {
    if (child.carry.empty())
        return;
    const std::string text = std::move(child.carry);
    child.carry.clear();
    ShowOutput(text);
}

bool CRedirector::reap(Child& child) {
    siginfo_t info{};
    {
        std::lock_guard lock(childMutex_);
        int result = 0;
        do {
            result = ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED);
        } while (result != 0 && errno == EINTR);
        if (result != 0)
            return false;  // reaped elsewhere (SIGCHLD ignored): no status to show
        child.reaped = true;
    }
    ChildExit exit;
    if (info.si_code == CLD_EXITED) {
        exit.kind = ChildExit::Kind::Exited;
    } else {
        exit.kind = ChildExit::Kind::Signalled;
    }
    exit.code = info.si_status;
    ShowExit(exit);
    return true;
}

}  // namespace meridan::rules
