// Running programs on Windows: the system's process list, TerminateProcess, CreateProcess.
// windows.h first: the tool-help header builds on it.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>

#include "platform/process.h"

namespace meridan::process {

namespace {

// Owns one Windows handle and closes it on destruction; copies are deleted so no two objects close
// the same handle.
class Handle {
  public:
    // Both failure values of the API, null from OpenProcess and INVALID_HANDLE_VALUE from
    // CreateToolhelp32Snapshot, are stored as null, so operator bool alone tells whether the
    // handle is usable.
    explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() {
        if (handle_)
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    HANDLE handle_;
};

// The creation time tells a reused process id apart; 0 when the process cannot be asked.
unsigned long long creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    // The two 32-bit halves make one 64-bit count; for example a high half of 0x1 and a low half
    // of 0x2 give 0x100000002.
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Where the process's program lies; empty when the system does not say.
std::filesystem::path imagePath(HANDLE process) {
    // 32768 wide characters hold the longest path Windows accepts. `size` goes in as the buffer's
    // capacity and comes back as the number of characters written, not counting the final null.
    wchar_t path[32768];
    DWORD size = sizeof path / sizeof path[0];
    if (!::QueryFullProcessImageNameW(process, 0, path, &size))
        return {};
    return std::filesystem::path(std::wstring(path, size));
}

}  // namespace

std::vector<ProcessInfo> findProcesses(std::string_view programName) {
    std::vector<ProcessInfo> found;
    // An empty name matches nothing, so no snapshot is taken.
    if (programName.empty())
        return found;
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return found;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more;
         more = ::Process32Next(snapshot.get(), &entry)) {
        // Only the file name part of szExeFile is compared, and case is ignored.
        const std::string_view name = fileNameOf(entry.szExeFile);
        if (!equalsIgnoringCase(name, programName))
            continue;
        // When the process cannot be opened, it is still listed, with start time 0 and an empty
        // program path.
        const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        found.push_back({static_cast<pid_t>(entry.th32ProcessID), std::string(name),
                         process ? creationTime(process.get()) : 0, process ? imagePath(process.get()) : ""});
    }
    // Sorting by pid gives callers an order that does not depend on the snapshot.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return found;
}

EndResult endProcess(const ProcessInfo& process, std::chrono::milliseconds wait) {
    // Zero and negative pids never reach OpenProcess.
    if (process.pid <= 0)
        return EndResult::Failed;
    const Handle handle(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                      FALSE, static_cast<DWORD>(process.pid)));
    if (!handle) {
        const DWORD error = ::GetLastError();
        // OpenProcess gives ERROR_INVALID_PARAMETER when no process has this id, so the process
        // counts as already gone.
        if (error == ERROR_INVALID_PARAMETER)
            return EndResult::AlreadyGone;
        return error == ERROR_ACCESS_DENIED ? EndResult::NotPermitted : EndResult::Failed;
    }
    DWORD exitCode = 0;
    // An exited process can still be opened while some handle to it remains; an exit code other
    // than STILL_ACTIVE shows it has already ended. If the query itself fails, termination is
    // tried anyway.
    if (::GetExitCodeProcess(handle.get(), &exitCode) && exitCode != STILL_ACTIVE)
        return EndResult::AlreadyGone;
    // A different creation time means the pid now belongs to a later process, which is left alone.
    // A start time of 0, unknown when listed, skips this check.
    if (process.startTime != 0 && creationTime(handle.get()) != process.startTime)
        return EndResult::AlreadyGone;
    // Ended with the code a running process reports, as the program itself would see it asked.
    if (!::TerminateProcess(handle.get(), exitCode))
        return ::GetLastError() == ERROR_ACCESS_DENIED ? EndResult::NotPermitted : EndResult::Failed;
    // The wait is clamped to 0 through INFINITE-1, so -5 ms becomes a plain poll and a huge wait
    // never turns into the endless INFINITE.
    const auto milliseconds = static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, INFINITE - 1));
    switch (::WaitForSingleObject(handle.get(), milliseconds)) {
        case WAIT_OBJECT_0:
            return EndResult::Ended;
        case WAIT_TIMEOUT:
            return EndResult::TimedOut;
        // WAIT_FAILED and any other result count as Failed, not as a timeout.
        default:
            return EndResult::Failed;
    }
}

StartResult startDetached(const std::vector<std::string>& argv,
                          const std::filesystem::path& workingDirectory) {
    // Errors come back as Windows error codes beside a pid of -1.
    if (argv.empty() || argv[0].empty())
        return {-1, ERROR_INVALID_PARAMETER};
    // The copy must be writable because CreateProcessA takes a modifiable command-line buffer.
    std::string commandLine = windowsCommandLine(argv);
    const std::string directory = workingDirectory.string();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    // The program path is given apart from the command line, so it is never looked up elsewhere; nothing of
    // ours is inherited, and the program is not waited for.
    if (!::CreateProcessA(argv[0].c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &startup, &started)) {
        // GetLastError is read right after the failed call, before anything else can overwrite it.
        return {-1, static_cast<int>(::GetLastError())};
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    // Both handles are closed at once; the process keeps running and can be found again by its id.
    return {static_cast<pid_t>(started.dwProcessId), 0};
}

// The name with ".exe" comes first, then the name exactly as given.
std::vector<std::string> programFileNames(std::string_view name) {
    return {std::string(name) + ".exe", std::string(name)};
}

// The loader parameter is ignored: on Windows the program in the folder is always run directly.
std::vector<std::string> terminalCommand(const std::filesystem::path& directory, std::string_view) {
    return {(directory / kTerminalProgram).string()};
}

}  // namespace meridan::process
