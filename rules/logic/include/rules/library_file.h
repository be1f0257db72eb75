#pragma once
// What a library file holds, read from its own headers: an ELF file's word size and machine, and whether an
// ELF library or a Windows DLL exports a function. Damaged or cut files never make a read go outside the
// bytes.
#include <optional>
#include <string>
#include <string_view>

namespace meridan::rules {

struct ElfKind {
    unsigned bits = 0;     // 32 or 64
    unsigned machine = 0;  // the header's machine number (EM_X86_64, ...)
    friend bool operator==(const ElfKind&, const ElfKind&) = default;
};

// The kind of a little-endian ELF file from its first bytes; nothing for anything else.
std::optional<ElfKind> elfKind(std::string_view bytes);

// True when the ELF file's dynamic symbol table defines `name` as a function other files can call.
// Damaged or cut files give false; nothing is read outside `bytes`.
bool elfExportsFunction(std::string_view bytes, std::string_view name);

// True when the Windows DLL's export table names `name`. A program (not a DLL) or a damaged file gives false.
bool peExportsFunction(std::string_view bytes, std::string_view name);

// "64-bit x86-64 ELF", for messages.
std::string describeElfKind(const ElfKind& kind);

}  // namespace meridan::rules
