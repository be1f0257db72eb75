// A Windows program that loads the terminal libraries the way a terminal does (LoadLibrary, exports found by
// name) and calls them for the native tests, which run it under Wine. It judges nothing: it writes what the
// calls returned, and what it saw around them, to a result file that the tests read.
//
//   dll_probe rules   <MR_EntryRules.dll>   <tables file> <result file>
//   dll_probe version <MR_ExtFunctions.dll> <result file>
//   dll_probe time    <MR_ExtFunctions.dll> <result file>
//   dll_probe news    <MR_ExtFunctions.dll> <result file> <host> <path> <file name> <terminal directory>
//   dll_probe cursor  <MR_ExtFunctions.dll> <result file>
//   dll_probe client  <MR_ExtFunctions.dll> <result file>
//   dll_probe winexec <MR_ExtFunctions.dll> <result file> <directory> [panel] [command]
//   dll_probe hold    <MR_ExtFunctions.dll> <result file>   keeps a window (and so Wine's desktop) open until
//                                                           its standard input ends
// windows.h first: the tool-help header builds on it.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "extfunctions/MR_ExtFunctions.h"
#include "table_file.h"

namespace {

class Library {
  public:
    explicit Library(const char* path) : module_(::LoadLibraryA(path)) {}
    ~Library() {
        if (module_)
            ::FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    explicit operator bool() const { return module_ != nullptr; }

    template <typename F>
    F find(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }

  private:
    HMODULE module_;
};

bool writeResult(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

int fail(const std::string& why) {
    std::fprintf(stderr, "dll_probe: %s\n", why.c_str());
    return 2;
}

// Every table set of the input, run through the DLL's entry point one after the other.
int runRules(const Library& library, const std::string& inputPath, const std::string& resultPath) {
    const auto entry = library.find<EntryPoint>("MT4_SetEntryRules");
    if (!entry)
        return fail("no export MT4_SetEntryRules");
    std::ifstream in(inputPath, std::ios::binary);
    const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string_view rest = input;
    std::string result;
    EntryTables tables;
    while (!rest.empty()) {
        if (!table_file::takeInput(rest, tables))
            return fail("tables file cut short");
        tables.run(entry);
        table_file::putResult(result, tables);
    }
    return writeResult(resultPath, result) ? 0 : fail("cannot write " + resultPath);
}

LRESULT CALLBACK plainWindow(HWND window, UINT message, WPARAM w, LPARAM l) {
    return ::DefWindowProcA(window, message, w, l);
}

HWND createWindow(const char* title, int x, int y, bool visible) {
    static const ATOM windowClass = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = plainWindow;
        c.hInstance = ::GetModuleHandleA(nullptr);
        c.lpszClassName = "MeridanProbeWindow";
        return ::RegisterClassA(&c);
    }();
    if (!windowClass)
        return nullptr;
    const HWND window = ::CreateWindowExA(0, "MeridanProbeWindow", title, WS_OVERLAPPEDWINDOW, x, y, 320, 240,
                                          nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (window && visible)
        ::ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// Handles pass to the library as their low 32 bits, as a 32-bit terminal passes them.
MT4_Window windowArgument(HWND window) {
    return static_cast<MT4_Window>(reinterpret_cast<std::uintptr_t>(window));
}

int countProcesses(const char* exeName) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry))
        count += ::lstrcmpiA(entry.szExeFile, exeName) == 0 ? 1 : 0;
    ::CloseHandle(snapshot);
    return count;
}

// MT4_WinExec with the panel's window and the command window present or not. A started panel stand-in
// waits for the event named in MERIDAN_PROBE_RELEASE, so it is still counted after the call returns.
std::string runWinExec(const Library& library, const std::string& directory, bool panel, bool command) {
    const auto winExec = library.find<decltype(&MT4_WinExec)>("MT4_WinExec");
    if (!winExec)
        return {};
    char release[64];
    std::snprintf(release, sizeof release, "MeridanProbeRelease%lu", ::GetCurrentProcessId());
    const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, release);
    ::SetEnvironmentVariableA("MERIDAN_PROBE_RELEASE", release);
    const HWND panelWindow = panel ? createWindow("Meridan Panel", 40, 40, true) : nullptr;
    const HWND commandWindow = command ? createWindow("KT_Command", 60, 60, false) : nullptr;

    std::ostringstream out;
    out << "result " << winExec(0, directory.c_str()) << "\n";
    out << "started " << countProcesses("KT_Command.exe") << "\n";
    if (commandWindow) {
        const bool topmost = (::GetWindowLongA(commandWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        out << "command_window visible " << (::IsWindowVisible(commandWindow) ? 1 : 0) << " topmost "
            << (topmost ? 1 : 0) << "\n";
    }
    ::SetEvent(event);
    if (panelWindow)
        ::DestroyWindow(panelWindow);
    if (commandWindow)
        ::DestroyWindow(commandWindow);
    ::CloseHandle(event);
    return out.str();
}

int runExtFunctions(const Library& library, const std::string& command, const std::vector<std::string>& args,
                    const std::string& resultPath) {
    std::ostringstream out;
    if (command == "version") {
        const auto version = library.find<decltype(&MT4_cfunctions_version)>("MT4_cfunctions_version");
        if (!version)
            return fail("no export MT4_cfunctions_version");
        const char* first = version();
        const char* second = version();
        out << (first == second ? "same" : "moved") << "\n" << first;
    } else if (command == "time") {
        const auto time = library.find<decltype(&MT4_time)>("MT4_time");
        if (!time)
            return fail("no export MT4_time");
        out << time() << "\n";
    } else if (command == "news" && args.size() == 4) {
        const auto load = library.find<decltype(&MT4_LoadNewsFile)>("MT4_LoadNewsFile");
        if (!load)
            return fail("no export MT4_LoadNewsFile");
        out << load(args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str()) << "\n";
    } else if (command == "cursor") {
        const auto cursor = library.find<decltype(&MT4_GetCursorPos)>("MT4_GetCursorPos");
        if (!cursor)
            return fail("no export MT4_GetCursorPos");
        int32_t point[2] = {-7, -7};
        const int32_t result = cursor(point);
        out << "result " << result << " point " << point[0] << " " << point[1] << "\n";
    } else if (command == "client") {
        const auto toClient = library.find<decltype(&MT4_ScreenToClient)>("MT4_ScreenToClient");
        if (!toClient)
            return fail("no export MT4_ScreenToClient");
        const HWND window = createWindow("Meridan Probe", 100, 80, true);
        POINT origin{0, 0};
        ::ClientToScreen(window, &origin);
        int32_t point[2] = {12345, -12345};
        const int32_t result = toClient(windowArgument(window), point);
        out << "result " << result << " point " << point[0] << " " << point[1] << " origin " << origin.x
            << " " << origin.y << "\n";
        int32_t unknown[2] = {0, 0};
        out << "unknown_window " << toClient(0x7ffffff0u, unknown) << "\n";
        ::DestroyWindow(window);
    } else if (command == "winexec" && !args.empty()) {
        bool panel = false;
        bool commandWindow = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            panel = panel || args[i] == "panel";
            commandWindow = commandWindow || args[i] == "command";
        }
        const std::string report = runWinExec(library, args[0], panel, commandWindow);
        if (report.empty())
            return fail("no export MT4_WinExec");
        out << report;
    } else if (command == "hold") {
        const HWND window = createWindow("Meridan Probe Holder", 40, 40, true);
        if (!window || !writeResult(resultPath, "held\n"))
            return fail("cannot hold the desktop");
        while (std::fgetc(stdin) != EOF) {
        }
        ::DestroyWindow(window);
        return 0;
    } else {
        return fail("unknown command or arguments: " + command);
    }
    return writeResult(resultPath, out.str()) ? 0 : fail("cannot write " + resultPath);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return fail("usage: dll_probe <command> <dll> ... <result file>");
    const std::string command = argv[1];
    const Library library(argv[2]);
    if (!library)
        return fail(std::string("cannot load ") + argv[2]);
    if (command == "rules")
        return argc == 5 ? runRules(library, argv[3], argv[4])
                         : fail("usage: dll_probe rules <dll> <in> <out>");
    const std::vector<std::string> args(argv + 4, argv + argc);
    return runExtFunctions(library, command, args, argv[3]);
}
