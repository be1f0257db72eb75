#pragma once
// What the extension library's tests share: the library loaded the way a terminal loads it, a look at
// running processes, and a stand-in for the panel program.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "extfunctions/MR_ExtFunctions.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/tempdir.h"
#include "testsupport/wait.h"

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

using meridan::testsupport::ChildProcess;
using meridan::testsupport::eventually;
using meridan::testsupport::onPath;
using meridan::testsupport::readFile;
using meridan::testsupport::runCapturing;
using meridan::testsupport::TempDir;
using meridan::testsupport::writeFile;

// Live processes one of whose arguments is exactly `argument`.
inline std::vector<pid_t> processesWithArgument(const std::string& argument) {
    std::vector<pid_t> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
    while (const dirent* entry = dir ? ::readdir(dir.get()) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const auto cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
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

// A stand-in for the panel program in its own folder: an executable "KT_Command" that adds its working
// directory as a line to "starts" and keeps running, so that a test sees it among the processes. The library
// starts it detached, so it cannot get a parent-death signal: it keeps away from the test's output and ends
// by itself once the test process is gone.
class PanelProgramDir {
  public:
    PanelProgramDir() {
        program_ = dir_.path() / "KT_Command";
        writeFile(program_, "#!/bin/sh\nexec >/dev/null 2>&1 </dev/null\npwd >> starts\nwhile kill -0 " +
                                std::to_string(::getpid()) + "; do sleep 1; done\n");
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
        eventually([&] { return (text = readFile(dir_.path() / "starts")) && text->ends_with('\n'); });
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
