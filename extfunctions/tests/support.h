#pragma once
// What the extension library's tests share: the library loaded the way a terminal loads it, private
// folders, child processes with their output, and a look at running processes.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "extfunctions/MR_ExtFunctions.h"

extern char** environ;

namespace extfunctions_test {

namespace fs = std::filesystem;

#ifdef MR_EXTFUNCTIONS_LIBRARY
// MR_ExtFunctions.so opened with dlopen, its exports found by name with dlsym.
class Library {
  public:
    Library() : handle_(::dlopen(MR_EXTFUNCTIONS_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        version = symbol<decltype(&MT4_cfunctions_version)>("MT4_cfunctions_version");
        time = symbol<decltype(&MT4_time)>("MT4_time");
        loadNewsFile = symbol<decltype(&MT4_LoadNewsFile)>("MT4_LoadNewsFile");
        getCursorPos = symbol<decltype(&MT4_GetCursorPos)>("MT4_GetCursorPos");
        screenToClient = symbol<decltype(&MT4_ScreenToClient)>("MT4_ScreenToClient");
        winExec = symbol<decltype(&MT4_WinExec)>("MT4_WinExec");
    }
    ~Library() { ::dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    decltype(&MT4_cfunctions_version) version;
    decltype(&MT4_time) time;
    decltype(&MT4_LoadNewsFile) loadNewsFile;
    decltype(&MT4_GetCursorPos) getCursorPos;
    decltype(&MT4_ScreenToClient) screenToClient;
    decltype(&MT4_WinExec) winExec;

  private:
    template <typename F>
    F symbol(const char* name) {
        void* address = ::dlsym(handle_, name);
        if (!address)
            throw std::runtime_error(std::string("no export ") + name);
        return reinterpret_cast<F>(address);
    }
    void* handle_;
};
#endif

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "extfunctions-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = fs::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline std::optional<std::string> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const auto end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// A child process of the test, killed and reaped when it goes out of scope. Its standard output can be
// read line by line; keepFd stays open in it under the same number.
class Child {
  public:
    explicit Child(std::vector<std::string> argv, const std::map<std::string, std::string>& environment = {},
                   int keepFd = -1) {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            if (const auto eq = entry.find('='); eq != std::string::npos)
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [k, v] : environment)
            env[k] = v;
        std::vector<std::string> envStrings;
        for (const auto& [k, v] : env)
            envStrings.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<char*> argp;
        for (auto& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Duplicating a descriptor onto itself clears close-on-exec in the child.
        if (keepFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);
        if (::posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
    }
    ~Child() {
        kill(SIGKILL);
        if (output_ >= 0)
            ::close(output_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const { return pid_ > 0; }

    // The next line of its standard output without the line end; empty at end of output or after 30 s.
    std::string readLine() {
        std::string line;
        char c = 0;
        pollfd p{output_, POLLIN, 0};
        while (::poll(&p, 1, 30000) > 0 && ::read(output_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    int kill(int signal) {
        if (pid_ > 0)
            ::kill(pid_, signal);
        return wait();
    }
    int wait() {
        int status = -1;
        if (pid_ > 0) {
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return status;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// Runs a shell command; its exit status and standard output.
inline std::pair<int, std::string> run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, output};
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return {::pclose(pipe), output};
}

// Live processes one of whose arguments is exactly `argument`.
inline std::vector<pid_t> processesWithArgument(const std::string& argument) {
    std::vector<pid_t> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const auto cmdline = readBytes("/proc/" + std::to_string(pid) + "/cmdline");
        if (!cmdline)
            continue;
        std::size_t start = 0;
        while (start < cmdline->size()) {
            std::size_t end = cmdline->find('\0', start);
            if (end == std::string::npos)
                end = cmdline->size();
            if (cmdline->compare(start, end - start, argument) == 0) {
                found.push_back(pid);
                break;
            }
            start = end + 1;
        }
    }
    return found;
}

// Polls until the condition holds or the limit has passed; for waiting on other processes, never for
// judging speed.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A stand-in for the panel program in its own folder: an executable "KT_Command" that adds its working
// directory as a line to "starts" and keeps running, so that a test sees it among the processes.
class PanelProgramDir {
  public:
    PanelProgramDir() {
        program_ = dir_.path() / "KT_Command";
        writeBytes(program_, "#!/bin/sh\npwd >> starts\nwhile :; do sleep 1; done\n");
        fs::permissions(program_, fs::perms::owner_all);
    }
    // Ends every copy that was started (they are the test's own).
    ~PanelProgramDir() {
        for (pid_t pid : running())
            ::kill(pid, SIGKILL);
    }
    PanelProgramDir(const PanelProgramDir&) = delete;
    PanelProgramDir& operator=(const PanelProgramDir&) = delete;

    const fs::path& path() const { return dir_.path(); }
    // Whether a copy runs now. The library returns only once a started program has been executed, so a
    // copy it started is there at once.
    bool isRunning() const { return !running().empty(); }
    // The working directories the started copies reported, one per start, once at least one has.
    std::vector<std::string> starts() const {
        std::optional<std::string> text;
        eventually([&] { return (text = readBytes(dir_.path() / "starts")) && text->ends_with('\n'); });
        std::vector<std::string> lines;
        std::istringstream in(text.value_or(""));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    std::vector<pid_t> running() const { return processesWithArgument(program_.string()); }

    TempDir dir_;
    fs::path program_;
};

}  // namespace extfunctions_test
