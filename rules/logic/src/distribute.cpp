#include "rules/distribute.h"

#include <cstring>
#include <system_error>

#include "platform/textfile.h"
#include "rules/rule_files.h"

namespace meridan::rules {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEndQuestion = "We need to Close/Launch Application ";
// Headers are all a kind needs; no program file is read whole to tell it.
constexpr std::size_t kHeaderBytes = 4096;

std::optional<std::string> readHead(const fs::path& path) {
    auto bytes = textfile::readBytes(path);
    if (bytes && bytes->size() > kHeaderBytes)
        bytes->resize(kHeaderBytes);
    return bytes;
}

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

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code errorA;
    std::error_code errorB;
    const fs::path canonicalA = fs::weakly_canonical(a, errorA);
    const fs::path canonicalB = fs::weakly_canonical(b, errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

}  // namespace

std::optional<BinaryKind> terminalKind(const fs::path& terminal) {
    const auto head = readHead(terminal / process::kTerminalProgram);
    return head ? elfKind(*head) : std::nullopt;
}

std::string entryRulesLibraryName(const BinaryKind&) {
    return "MR_EntryRules.so";
}

LibraryCheck checkBuiltLibrary(const fs::path& terminal) {
    LibraryCheck check;
    const fs::path program = terminal / process::kTerminalProgram;
    const auto kind = terminalKind(terminal);
    if (!kind) {
        check.problem = "can't tell what kind of program " + program.string() + " is";
        return check;
    }
    const std::string name = entryRulesLibraryName(*kind);
    check.library = ruleOutputFolder(terminal) / name;
    check.target = terminal / name;
    const auto bytes = textfile::readBytes(check.library);
    if (!bytes) {
        check.problem = "no built library " + check.library.string() + " (Compile first)";
        return check;
    }
    const auto libraryKind = elfKind(*bytes);
    if (!libraryKind) {
        check.problem = check.library.string() + " is not a library";
        return check;
    }
    if (*libraryKind != *kind) {
        check.problem = check.library.string() + " is a " + describeKind(*libraryKind) + " library, but " +
                        program.string() + " is a " + describeKind(*kind) + " program";
        return check;
    }
    if (!elfExportsFunction(*bytes, kEntryRulesExport)) {
        check.problem = check.library.string() + " does not export " + std::string(kEntryRulesExport);
        return check;
    }
    std::error_code error;
    const auto built = fs::last_write_time(check.library, error);
    const auto newest = newestRuleSource(ruleInputFolder(terminal));
    check.stale = !error && newest && built < *newest;
    return check;
}

bool runsFromFolder(const process::ProcessInfo& process, const fs::path& terminal) {
    return !process.program.empty() && sameFolder(process.program.parent_path(), terminal);
}

std::string endQuestion(const process::ProcessInfo& process) {
    return std::string(kEndQuestion) + process.name + " (process " + std::to_string(process.pid) + ", " +
           process.program.string() + ")";
}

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

    for (const auto& found : processes.find(process::kTerminalProgram)) {
        if (!runsFromFolder(found, terminal))
            continue;
        if (!dialogs.ask(endQuestion(found))) {
            dialogs.status("Distribute cancelled: nothing was copied or started");
            return DistributeResult::Cancelled;
        }
        const auto ended = processes.end(found);
        if (ended != process::EndResult::Ended && ended != process::EndResult::AlreadyGone) {
            dialogs.status(found.name + " (process " + std::to_string(found.pid) +
                           ") is still running: nothing was copied or started");
            return DistributeResult::StillRunning;
        }
    }

    const bool copied = copyReplacing(check.library, check.target);
    if (!copied)
        dialogs.status(std::string(kCopyError));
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
