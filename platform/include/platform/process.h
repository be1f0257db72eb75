#pragma once
// Running programs: find them by program name, end them, start new ones detached. On Linux as described
// below; the Windows build matches the executable's file name from the system's process list, and its
// StartResult::error is the system's error number.
//
// A program is matched by its file name, compared without regard to ASCII case, against each name the
// process is known by:
//   - the file name of its executable (/proc/PID/exe),
//   - its kernel name (/proc/PID/comm; at most 15 characters, so only complete names can match),
//   - the file name of argv[0],
//   - the file name of argv[1] when the program is a Wine loader ("wine terminal.exe" before Wine has
//     renamed the process).
// File names are taken after the last '/' or '\', since Wine shows a Windows path ("C:\...\terminal.exe")
// as argv[0] of a running Windows program.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::process {

inline constexpr std::string_view kTerminalProgram = "terminal.exe";

struct ProcessInfo {
    pid_t pid = -1;
    std::string name;                  // the process's own spelling of the name that matched
    unsigned long long startTime = 0;  // start time in clock ticks after boot; tells a reused PID apart
    std::filesystem::path program;     // where the program lies (programOf); empty when it cannot be told
};

// Text after the last '/' or '\'.
std::string_view fileNameOf(std::string_view path);
// ASCII case-insensitive equality.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// True for the programs that load a Windows program under Wine (wine, wine64, wine-preloader, ...).
bool isWineLoader(std::string_view fileName);
// The names a process is known by (see above), from its executable path, kernel name and arguments.
std::vector<std::string> namesOf(std::string_view executable, std::string_view kernelName,
                                 const std::vector<std::string>& arguments);

// The file of the program a process runs: its executable, or for a Wine loader the program Wine runs. Wine
// shows that program as a Windows path ("C:\\MT4\\terminal.exe"), which is mapped to the Linux path through
// the drive links in winePrefix/dosdevices; a relative path is taken from the process's working directory.
// Empty when the path cannot be told.
std::filesystem::path programOf(std::string_view executable, const std::vector<std::string>& arguments,
                                const std::filesystem::path& workingDirectory,
                                const std::filesystem::path& winePrefix);

// Live processes (zombies excluded) known by programName, in ascending PID order. Processes of other users
// are included as far as /proc shows them.
std::vector<ProcessInfo> findProcesses(std::string_view programName);

enum class EndResult {
    Ended,         // it was killed and has gone
    AlreadyGone,   // it had ended before (or its PID now belongs to another process, which is left alone)
    NotPermitted,  // it belongs to someone we may not signal
    TimedOut,      // killed, but still there when the wait ran out (stuck in the kernel)
    Failed,        // any other error
};

// Kills the process with SIGKILL and waits at most `wait` until it has ended. Blocks the caller.
EndResult endProcess(const ProcessInfo& process, std::chrono::milliseconds wait = std::chrono::seconds(10));

struct StartResult {
    pid_t pid = -1;  // the started program's PID
    int error = 0;   // errno when it could not be started
    bool ok() const { return pid > 0; }
};

// Starts argv[0] (searched in PATH when it holds no '/') with the given arguments in a new session, in
// workingDirectory (the current one when empty), and returns once the program has been executed or has
// failed to be. The program is not our child: it is never waited for, leaves no zombie behind and goes on
// running when we end. It inherits our environment and standard streams, no other descriptor.
StartResult startDetached(const std::vector<std::string>& argv,
                          const std::filesystem::path& workingDirectory = {});

// The file names under which the program `name` may be found in a folder, in the order to try: "<name>"
// here; in the Windows build "<name>.exe" and then "<name>", since under Wine a Linux program in the folder
// can be started too.
std::vector<std::string> programFileNames(std::string_view name);

// argv as one Windows command line, quoted so that the C runtime's parser gives back the same arguments.
std::string windowsCommandLine(const std::vector<std::string>& argv);

// The command that starts the terminal program of terminal directory `directory`: the program itself when
// it is an executable file, else the program run by `wineCommand`.
std::vector<std::string> terminalCommand(const std::filesystem::path& directory,
                                         std::string_view wineCommand = "wine");

// The same services behind an interface, so that their users can be tested with a recorder.
class ProcessControl {
  public:
    virtual ~ProcessControl() = default;
    virtual std::vector<ProcessInfo> find(std::string_view programName) = 0;
    virtual EndResult end(const ProcessInfo& process) = 0;
    virtual StartResult start(const std::vector<std::string>& argv,
                              const std::filesystem::path& workingDirectory) = 0;
};

class SystemProcessControl final : public ProcessControl {
  public:
    std::vector<ProcessInfo> find(std::string_view programName) override {
        return findProcesses(programName);
    }
    EndResult end(const ProcessInfo& process) override { return endProcess(process); }
    StartResult start(const std::vector<std::string>& argv,
                      const std::filesystem::path& workingDirectory) override {
        return startDetached(argv, workingDirectory);
    }
};

}  // namespace meridan::process
