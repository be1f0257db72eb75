#pragma once
// What a program or library file is, as far as one can be loaded into the other: its format, word size and
// machine, read from the file's own header; and whether an ELF library exports a function.
#include <optional>
#include <string>
#include <string_view>

namespace meridan::rules {

struct BinaryKind {
    enum class Format { Elf };
    Format format = Format::Elf;
    unsigned bits = 0;     // 32 or 64
    unsigned machine = 0;  // the header's machine number (EM_X86_64, ...)
    friend bool operator==(const BinaryKind&, const BinaryKind&) = default;
};

// The kind of a little-endian ELF file from its first bytes; nothing for anything else.
std::optional<BinaryKind> elfKind(std::string_view bytes);

// True when the ELF file's dynamic symbol table defines `name` as a function other files can call.
// Damaged or cut files give false; nothing is read outside `bytes`.
bool elfExportsFunction(std::string_view bytes, std::string_view name);

// "64-bit x86-64 ELF", for messages.
std::string describeKind(const BinaryKind& kind);

}  // namespace meridan::rules
