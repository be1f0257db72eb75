#pragma once
// What kind of program a file is, from its first bytes: a Windows program (PE) for 32- or 64-bit x86, or a
// program of this system (ELF, or a script with "#!"). The rule build uses it to tell whether a terminal
// folder's terminal.exe is a Windows terminal, which loads MR_EntryRules.dll of its own width, or a native
// one, which loads MR_EntryRules.so.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace meridan::process {

enum class ExecutableKind {
    Unknown,    // unreadable, too short, or another format (a DOS program, a PE for another processor)
    Native,     // ELF or "#!" script
    Windows32,  // PE for i386
    Windows64,  // PE for x86-64
};

// Enough of a file's start for executableKindOf: the DOS header points to the PE header, which linkers put
// within the first few hundred bytes.
inline constexpr std::size_t kExecutableHeadBytes = 4096;

// Pure function over the first bytes of a file (at most kExecutableHeadBytes are looked at).
ExecutableKind executableKindOf(std::string_view firstBytes);

// The kind of the file at `path`; Unknown when it cannot be read.
ExecutableKind executableKindOfFile(const std::filesystem::path& path);

}  // namespace meridan::process
