// What the tests of the Windows DLLs share: where the cross builds put their files, the cross tools, and
// Wine sessions of the run's prefix.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/process.h"

namespace windows_test {

namespace fs = std::filesystem;

struct Architecture {
    const char* name;  // as in the build folders: i686, x86_64
    const char* triple;
    fs::path buildDir;

    fs::path dll(const std::string& library) const { return buildDir / "bin" / (library + ".dll"); }
    fs::path importLibrary(const std::string& library) const {
        return buildDir / "lib" / (library + ".dll.a");
    }
    std::string tool(const std::string& name) const { return std::string(triple) + "-" + name; }
};

inline const Architecture kI686{"i686", "i686-w64-mingw32", WINDOWS_I686_DIR};
inline const Architecture kX86_64{"x86_64", "x86_64-w64-mingw32", WINDOWS_X86_64_DIR};
inline const std::vector<Architecture> kArchitectures{kI686, kX86_64};

inline const std::vector<std::string> kLibraries{"MR_EntryRules", "MR_ExtFunctions"};

// A program run to its end with its output in a log; the exit status and the log's text.
struct ToolRun {
    std::optional<int> status;
    std::string log;
};

inline ToolRun runTool(std::vector<std::string> argv, meridan::testsupport::ChildOptions options = {},
                       std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    if (options.logFile.empty())
        options.logFile =
            meridan::testsupport::logDirectory() /
            ("windows-" + fs::path(argv[0]).filename().string() + "-" + std::to_string(::getpid()) + ".log");
    std::error_code ignored;
    fs::remove(options.logFile, ignored);
    ToolRun run;
    run.status = meridan::testsupport::runToEnd(std::move(argv), options, limit);
    std::ifstream in(options.logFile, std::ios::binary);
    run.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

// The Wine of one test in the run's prefix: a wineserver of its own, started first so that every Windows
// program of the test shares it (and, with a display, one desktop), and at the end `wineserver -k`, which
// also ends the processes Wine starts in sessions of their own (services, the desktop).
class WineSession {
  public:
    explicit WineSession(std::string display = {}) : display_(std::move(display)) {
        server_ = std::make_unique<meridan::testsupport::ChildProcess>(
            std::vector<std::string>{WINESERVER, "-f", "-p"}, options());
    }
    ~WineSession() {
        runTool({WINESERVER, "-k"}, options(), std::chrono::seconds(30));
        server_->stop();
    }
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    bool started() const { return server_->started(); }

    // A 64-bit Windows program with its arguments, run to its end.
    ToolRun run(const std::vector<std::string>& argv,
                std::chrono::milliseconds limit = std::chrono::minutes(2)) {
        std::vector<std::string> command{WINE64};
        command.insert(command.end(), argv.begin(), argv.end());
        return runTool(command, options(), limit);
    }

    // Started and left running (for a program that holds the desktop while the test works).
    std::unique_ptr<meridan::testsupport::ChildProcess> start(const std::vector<std::string>& argv) {
        std::vector<std::string> command{WINE64};
        command.insert(command.end(), argv.begin(), argv.end());
        auto childOptions = options();
        childOptions.pipeStdin = true;
        return std::make_unique<meridan::testsupport::ChildProcess>(command, childOptions);
    }

    meridan::testsupport::ChildOptions options() const {
        meridan::testsupport::ChildOptions o;
        o.environment = {"WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
        if (display_.empty())
            o.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        else
            o.environment.push_back("DISPLAY=" + display_);
        return o;
    }

  private:
    std::string display_;
    std::unique_ptr<meridan::testsupport::ChildProcess> server_;
};

}  // namespace windows_test
