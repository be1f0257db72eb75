#pragma once
// Distribute: the built entry-rules library goes into the terminal folder, and the terminal program of that
// folder is ended first and started again so that it loads the new library. Decided without windows: the
// questions and the status line are the caller's.
//
// Nothing is ended before the library has been checked: it must be one the terminal program can load (its
// kind and word size) and export the entry point; a library older than the last change to a rule source is
// shipped only when the trader says so. Only terminal programs that lie in this terminal folder are ended,
// each after its own question; if one is still there after the bounded wait, nothing is copied or started.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace meridan::rules {

inline constexpr std::string_view kEntryRulesExport = "MT4_SetEntryRules";
inline constexpr std::string_view kCopyError = "Error in copying DLL in directory";

struct LibraryCheck {
    std::string problem;            // empty when the library can be shipped
    std::filesystem::path library;  // the built library in the rule output folder
    std::filesystem::path target;   // where it goes in the terminal folder
    bool stale = false;             // older than the newest rule source R_A.cpp ... R_R.cpp
};

// Checks the built library of terminal folder `terminal` against its terminal program.
LibraryCheck checkBuiltLibrary(const std::filesystem::path& terminal);

// True when the process runs the terminal program of folder `terminal` (its program lies in that folder).
bool runsFromFolder(const process::ProcessInfo& process, const std::filesystem::path& terminal);

// The question before a terminal is ended: "We need to Close/Launch Application terminal.exe", then the
// process id and the program's path.
std::string endQuestion(const process::ProcessInfo& process);

// Copies `from` beside `to` and renames the copy over it, with the permissions `from` has. False (and `to`
// as it was) when any step fails.
bool copyReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The trader's side of a distribution.
class DistributeDialogs {
  public:
    virtual ~DistributeDialogs() = default;
    // An OK/Cancel question; true for OK.
    virtual bool ask(const std::string& question) = 0;
    // A text for the designer's status line.
    virtual void status(const std::string& text) = 0;
};

enum class DistributeResult {
    Distributed,   // library replaced, terminal started
    NotShipped,    // the check failed or the trader declined: nothing ended, copied or started
    Cancelled,     // Cancel at a terminal's question: terminals ended before stay ended
    StillRunning,  // a terminal outlived its end: nothing copied or started
    CopyFailed,    // the old library stays; the terminal was started with it
    StartFailed,   // the terminal program could not be started
};

struct DistributeOptions {
    std::string wineCommand = "wine";  // runs a terminal program that is not a native executable
};

DistributeResult distribute(const std::filesystem::path& terminal, process::ProcessControl& processes,
                            DistributeDialogs& dialogs, const DistributeOptions& options = {});

}  // namespace meridan::rules
