/*
 * Maps a terminal kind to its library's file name and make arguments, and to a word for messages.
 * The terminal's kind is read from its program file.
 */
#include "rules/library_choice.h"

#include "platform/process.h"

namespace meridan::rules {

using process::ExecutableKind;

// Neither switch has a default. The return after each one covers Unknown and any value outside the
// enumeration.
std::optional<LibraryChoice> libraryFor(ExecutableKind terminal) {
    switch (terminal) {
        case ExecutableKind::Native:
            return LibraryChoice{"MR_EntryRules.so", {}};
        case ExecutableKind::Windows32:
            return LibraryChoice{"MR_EntryRules.dll", {"WINDOWS=i686"}};
        case ExecutableKind::Windows64:
            return LibraryChoice{"MR_EntryRules.dll", {"WINDOWS=x86_64"}};
        case ExecutableKind::Unknown:
            break;
    }
    return std::nullopt;
}

ExecutableKind terminalKind(const std::filesystem::path& terminal) {
    return process::executableKindOfFile(terminal / process::kTerminalProgram);
}

std::string describeKind(ExecutableKind kind) {
    switch (kind) {
        case ExecutableKind::Native:
            return "native";
        case ExecutableKind::Windows32:
            return "32-bit Windows";
        case ExecutableKind::Windows64:
            return "64-bit Windows";
        case ExecutableKind::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace meridan::rules
