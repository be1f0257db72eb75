#pragma once
// Which entry-rules library a terminal folder needs, told from its terminal program: the one place that knows
// the library's file names and the rule kit's make variable, so Compile builds what Distribute ships.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/executable_kind.h"

namespace meridan::rules {

struct LibraryChoice {
    std::string fileName;                    // in the rule output folder and in the terminal folder
    std::vector<std::string> makeArguments;  // added to the make command
};

// MR_EntryRules.so for a native terminal; MR_EntryRules.dll built with WINDOWS=i686 or WINDOWS=x86_64 for a
// Windows terminal of that width; nothing when the kind is unknown.
std::optional<LibraryChoice> libraryFor(process::ExecutableKind terminal);

// The kind of the terminal program of folder `terminal` (terminal.exe); Unknown when missing or unreadable.
process::ExecutableKind terminalKind(const std::filesystem::path& terminal);

// "native", "32-bit Windows", "64-bit Windows", "unknown": for messages.
std::string describeKind(process::ExecutableKind kind);

}  // namespace meridan::rules
