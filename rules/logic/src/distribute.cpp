/*
 * Checks that the library built in the rule output folder suits the folder's terminal program and
 * is not older than the rule sources. If it passes, distribute ends each copy of the terminal
 * running from that folder, asking first, then copies the library beside the program and starts
 * the terminal. checkBuiltLibrary supplies the source and target paths, a problem text and a stale
 * flag. distribute then goes through dialogs and ProcessControl in a fixed order: check, stale
 * question, ending processes, copy, start. A failed copy still starts the terminal, but the result
 * is CopyFailed.
 */
#include "rules/distribute.h"

#include <cstring>
#include <system_error>

#include "platform/executable_kind.h"
#include "platform/textfile.h"
#include "rules/library_choice.h"
#include "rules/library_file.h"
#include "rules/rule_files.h"

namespace meridan::rules {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEndQuestion = "We need to Close/Launch Application ";
// Headers are all a kind needs; no program file is read whole to tell it.
constexpr std::size_t kHeaderBytes = 4096;

// Keeps at most the first kHeaderBytes of the file. A missing or unreadable file gives nothing.
std::optional<std::string> readHead(const fs::path& path) {
    auto bytes = textfile::readBytes(path);
    if (bytes && bytes->size() > kHeaderBytes)
        bytes->resize(kHeaderBytes);
    return bytes;
}

// Looks at the sources R_A.cpp to R_R.cpp and skips missing ones. It gives nothing when none
// exists, and the library then never counts as stale. A single letter always makes a valid file
// name, so the dereference holds.
std::optional<fs::file_time_type> newestRuleSource(const fs::path& input) {
    std::optional<fs::file_time_type> newest;
    for (char letter = 'A'; letter <= 'R'; ++letter) {
        std::error_code error;
        const auto time = fs::last_write_time(input / *ruleFileName(std::string(1, letter)), error);
        if (!error && (!newest || time > *newest))
            newest = time;
    }
    return newest;
}

// Any error while resolving either path counts as a different folder. A process whose folder
// cannot be resolved is therefore left alone.
bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code errorA;
    std::error_code errorB;
    const fs::path canonicalA = fs::weakly_canonical(a, errorA);
    const fs::path canonicalB = fs::weakly_canonical(b, errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

// What keeps a native terminal from loading the library, as the end of a sentence about it; empty when
// nothing does. A terminal that is a script runs some program of this system: any ELF word size may do.
std::string nativeLibraryProblem(std::string_view library, const fs::path& program) {
    const auto libraryKind = elfKind(library);
    if (!libraryKind)
        return " is not a library";
    // A program that is not ELF, or cannot be read, skips the word-size comparison and goes
    // straight to the export check.
    const auto head = readHead(program);
    const auto programKind = head ? elfKind(*head) : std::nullopt;
    if (programKind && *programKind != *libraryKind)
        return " is a " + describeElfKind(*libraryKind) + " library, but " + program.string() + " is a " +
               describeElfKind(*programKind) + " program";
    if (!elfExportsFunction(library, kEntryRulesExport))
        return " does not export " + std::string(kEntryRulesExport);
    return {};
}

// Compares the DLL's own kind with the terminal's. For example, a 32-bit DLL is refused for a
// 64-bit Windows terminal.
std::string windowsLibraryProblem(std::string_view library, process::ExecutableKind terminal) {
    const auto libraryKind = process::executableKindOf(library);
    if (libraryKind != terminal)
        return " is not a " + describeKind(terminal) + " library, as " +
               std::string(process::kTerminalProgram) + " needs";
    if (!peExportsFunction(library, kEntryRulesExport))
        return " does not export " + std::string(kEntryRulesExport);
    return {};
}

}  // namespace

LibraryCheck checkBuiltLibrary(const fs::path& terminal) {
    LibraryCheck check;
    const fs::path program = terminal / process::kTerminalProgram;
    const auto kind = terminalKind(terminal);
    const auto choice = libraryFor(kind);
    if (!choice) {
        check.problem = "can't tell what kind of program " + program.string() + " is";
        return check;
    }
    check.library = ruleOutputFolder(terminal) / choice->fileName;
    check.target = terminal / choice->fileName;
    const auto bytes = textfile::readBytes(check.library);
    if (!bytes) {
        check.problem = "no built library " + check.library.string() + " (Compile first)";
        return check;
    }
    check.problem = kind == process::ExecutableKind::Native ? nativeLibraryProblem(*bytes, program)
                                                            : windowsLibraryProblem(*bytes, kind);
    if (!check.problem.empty()) {
        // Each problem text starts with a space, so the library path joined in front of it makes a
        // whole sentence.
        check.problem = check.library.string() + check.problem;
        return check;
    }
    std::error_code error;
    const auto built = fs::last_write_time(check.library, error);
    const auto newest = newestRuleSource(ruleInputFolder(terminal));
    // Example: a library written at 10:00 while R_C.cpp was saved at 10:05 is stale. An unreadable
    // library time counts as not stale.
    check.stale = !error && newest && built < *newest;
    return check;
}

// An empty program path means the folder is unknown, and such a process is never counted as this
// folder's.
bool runsFromFolder(const process::ProcessInfo& process, const fs::path& terminal) {
    return !process.program.empty() && sameFolder(process.program.parent_path(), terminal);
}

std::string endQuestion(const process::ProcessInfo& process) {
    return std::string(kEndQuestion) + process.name + " (process " + std::to_string(process.pid) + ", " +
           process.program.string() + ")";
}

// The target gets the source's permission bits. A failure to read the status, read the bytes or
// replace the target gives false.
bool copyReplacing(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const auto permissions = fs::status(from, error).permissions();
    if (error)
        return false;
    const auto bytes = textfile::readBytes(from);
    return bytes && textfile::replaceBytes(to, *bytes, permissions);
}

DistributeResult distribute(const fs::path& terminal, process::ProcessControl& processes,
                            DistributeDialogs& dialogs, const DistributeOptions& options) {
    const LibraryCheck check = checkBuiltLibrary(terminal);
    if (!check.problem.empty()) {
        dialogs.status("Not distributed: " + check.problem);
        return DistributeResult::NotShipped;
    }
    if (check.stale &&
        !dialogs.ask(check.library.string() +
                     " is older than the last change to a rule source: the last build failed or did not run. "
                     "Distribute it anyway?")) {
        dialogs.status("Not distributed: the library is older than the rule sources");
        return DistributeResult::NotShipped;
    }

    // Each matching process is asked about on its own. A refusal stops the whole run, even though
    // processes ended before it stay ended.
    for (const auto& found : processes.find(process::kTerminalProgram)) {
        if (!runsFromFolder(found, terminal))
            continue;
        if (!dialogs.ask(endQuestion(found))) {
            dialogs.status("Distribute cancelled: nothing was copied or started");
            return DistributeResult::Cancelled;
        }
        const auto ended = processes.end(found);
        // A process that exited by itself in the meantime (AlreadyGone) is as good as one that was
        // ended.
        if (ended != process::EndResult::Ended && ended != process::EndResult::AlreadyGone) {
            dialogs.status(found.name + " (process " + std::to_string(found.pid) +
                           ") is still running: nothing was copied or started");
            return DistributeResult::StillRunning;
        }
    }

    const bool copied = copyReplacing(check.library, check.target);
    if (!copied)
        dialogs.status(std::string(kCopyError));
    // The terminal is started even after a failed copy, so distributing never leaves it ended. The
    // copy error status has already been shown.
    const auto command = process::terminalCommand(terminal, options.wineCommand);
    const auto started = processes.start(command, terminal);
    if (!started.ok()) {
        dialogs.status("Can't start " + command.back() + ": " +
                       std::generic_category().message(started.error));
        return DistributeResult::StartFailed;
    }
    if (!copied)
        return DistributeResult::CopyFailed;
    dialogs.status(check.target.filename().string() + " distributed, " +
                   std::string(process::kTerminalProgram) + " started (process " +
                   std::to_string(started.pid) + ")");
    return DistributeResult::Distributed;
}

}  // namespace meridan::rules
