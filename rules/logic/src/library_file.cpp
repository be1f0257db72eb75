/*
 * Reads ELF and PE headers from bytes held in memory. Every read goes through Bytes, which returns
 * nothing rather than reading past the end. elfExportsFunction picks the 32-bit or 64-bit form of
 * exportsFunction. That function first requires wholeFile, then searches each dynamic symbol table
 * for a defined function by that name. peExportsFunction goes from the MZ header to the PE header,
 * then through the optional header's first data directory to the export directory. It maps each
 * name's address to a file offset through PeImage's section table. exportDirectory must set that
 * table before fileOffset, name or word are used.
 */
#include "rules/library_file.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace meridan::rules {

namespace {

// A view that reads whole records at checked offsets.
class Bytes {
  public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const { return bytes_.size(); }
    template <typename T>
    std::optional<T> read(std::uint64_t offset) const {
        // The offset is compared first so the subtraction cannot wrap. Example: in 10 bytes, a
        // 4-byte read at offset 8 fails because only 2 bytes remain. memcpy allows offsets of any
        // alignment.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T))
            return std::nullopt;
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return value;
    }
    // The NUL-terminated text at `offset` inside [begin, begin + size); nothing when it runs past.
    std::optional<std::string_view> text(std::uint64_t begin, std::uint64_t size,
                                         std::uint64_t offset) const {
        // `offset` counts from `begin`. The NUL is searched for only inside the table, so a name
        // that runs to the table's end without one gives nothing.
        if (begin > bytes_.size() || size > bytes_.size() - begin || offset >= size)
            return std::nullopt;
        const std::string_view table = bytes_.substr(begin, size);
        const auto end = table.find('\0', offset);
        if (end == std::string_view::npos)
            return std::nullopt;
        return table.substr(offset, end - offset);
    }

  private:
    std::string_view bytes_;
};

bool fits(const Bytes& bytes, std::uint64_t offset, std::uint64_t size) {
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

// Every table and every loaded segment lies inside the file: a cut or damaged file cannot be loaded.
template <typename Ehdr, typename Phdr, typename Shdr>
bool wholeFile(const Bytes& bytes, const Ehdr& header) {
    // Entry sizes must equal the structures' sizes, so stepping by sizeof matches the file's own
    // layout. The counts are multiplied in 64 bits, where they cannot overflow.
    if (header.e_phentsize != sizeof(Phdr) || header.e_shentsize != sizeof(Shdr) ||
        !fits(bytes, header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Phdr)) ||
        !fits(bytes, header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Shdr)))
        return false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        // The program header table was found to fit above, so this read always succeeds.
        const auto segment = bytes.read<Phdr>(header.e_phoff + std::uint64_t{i} * sizeof(Phdr));
        if (segment->p_type == PT_LOAD && !fits(bytes, segment->p_offset, segment->p_filesz))
            return false;
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section = bytes.read<Shdr>(header.e_shoff + std::uint64_t{i} * sizeof(Shdr));
        // SHT_NOBITS sections take no bytes in the file, so their size is not checked.
        if (section->sh_type != SHT_NOBITS && !fits(bytes, section->sh_offset, section->sh_size))
            return false;
    }
    return true;
}

template <typename Ehdr, typename Phdr, typename Shdr, typename Sym>
bool exportsFunction(const Bytes& bytes, std::string_view name, unsigned char (*bind)(unsigned char),
                     unsigned char (*type)(unsigned char)) {
    const auto header = bytes.read<Ehdr>(0);
    // Every offset is checked against the file's size before anything is added to it, so no sum can wrap.
    if (!header || !wholeFile<Ehdr, Phdr, Shdr>(bytes, *header))
        return false;
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        const auto section = bytes.read<Shdr>(header->e_shoff + std::uint64_t{i} * sizeof(Shdr));
        if (!section)
            return false;
        if (section->sh_type != SHT_DYNSYM || section->sh_entsize != sizeof(Sym))
            continue;
        // sh_link names the section that holds the symbol names. It must be one of the file's
        // sections.
        if (section->sh_link >= header->e_shnum || section->sh_offset > bytes.size())
            return false;
        const auto strings =
            bytes.read<Shdr>(header->e_shoff + std::uint64_t{section->sh_link} * sizeof(Shdr));
        if (!strings)
            return false;
        // Never counts more symbols than the bytes after the table's offset can hold.
        const std::uint64_t count =
            std::min<std::uint64_t>(section->sh_size, bytes.size() - section->sh_offset) / sizeof(Sym);
        // Starts at 1 because entry 0 of an ELF symbol table is the null symbol.
        for (std::uint64_t k = 1; k < count; ++k) {
            const auto symbol = bytes.read<Sym>(section->sh_offset + k * sizeof(Sym));
            if (!symbol)
                return false;
            const unsigned char binding = bind(symbol->st_info);
            // The low two bits of st_other hold the symbol's visibility. Hidden and internal
            // symbols cannot be called from other files.
            const unsigned char visibility = symbol->st_other & 0x3;
            if (symbol->st_shndx == SHN_UNDEF || type(symbol->st_info) != STT_FUNC ||
                (binding != STB_GLOBAL && binding != STB_WEAK) ||
                (visibility != STV_DEFAULT && visibility != STV_PROTECTED))
                continue;
            // A name that cannot be read gives nothing, which never compares equal, so the search
            // goes on.
            if (bytes.text(strings->sh_offset, strings->sh_size, symbol->st_name) == name)
                return true;
        }
    }
    return false;
}

// Function wrappers around the macros, so they can be passed as pointers.
unsigned char bind64(unsigned char info) {
    return ELF64_ST_BIND(info);
}
unsigned char type64(unsigned char info) {
    return ELF64_ST_TYPE(info);
}
unsigned char bind32(unsigned char info) {
    return ELF32_ST_BIND(info);
}
unsigned char type32(unsigned char info) {
    return ELF32_ST_TYPE(info);
}

// Windows DLLs: the PE header, the section table that maps addresses to file offsets, the export directory.
constexpr std::uint64_t kPeHeaderOffsetAt = 0x3C;
constexpr std::uint16_t kFileIsDll = 0x2000;
constexpr std::uint16_t kPe32 = 0x10B;
constexpr std::uint16_t kPe32Plus = 0x20B;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kExportDirectorySize = 40;

// Keeps a reference to the Bytes it was given, which must outlive it.
class PeImage {
  public:
    explicit PeImage(const Bytes& bytes) : bytes_(bytes) {}

    // The export directory's file offset when this is a DLL that has one.
    std::optional<std::uint64_t> exportDirectory() {
        if (bytes_.read<std::uint16_t>(0) != 0x5A4Du)  // "MZ"
            return std::nullopt;
        const auto peAt = bytes_.read<std::uint32_t>(kPeHeaderOffsetAt);
        if (!peAt || bytes_.read<std::uint32_t>(*peAt) != 0x00004550u)  // "PE\0\0"
            return std::nullopt;
        // In the COFF header after the PE signature, offset 2 is the section count, 16 the
        // optional header's size and 18 the characteristics flags.
        const std::uint64_t coff = std::uint64_t{*peAt} + 4;
        const auto sections = bytes_.read<std::uint16_t>(coff + 2);
        const auto optionalSize = bytes_.read<std::uint16_t>(coff + 16);
        const auto characteristics = bytes_.read<std::uint16_t>(coff + 18);
        if (!sections || !optionalSize || !characteristics || !(*characteristics & kFileIsDll))
            return std::nullopt;
        const std::uint64_t optional = coff + 20;
        // Set before the magic is checked. fileOffset depends on these two fields, so it finds
        // nothing until this has run.
        sectionTable_ = optional + *optionalSize;
        sectionCount_ = *sections;
        const auto magic = bytes_.read<std::uint16_t>(optional);
        if (magic != kPe32 && magic != kPe32Plus)
            return std::nullopt;
        const std::uint64_t directories = optional + (magic == kPe32 ? 96 : 112);
        // The data directory count sits in the four bytes before the directories. The check after
        // it requires the first directory's eight bytes to lie inside the optional header.
        const auto directoryCount = bytes_.read<std::uint32_t>(directories - 4);
        if (!directoryCount || *directoryCount < 1 || directories + 8 > sectionTable_)
            return std::nullopt;
        const auto exportRva = bytes_.read<std::uint32_t>(directories);
        // An export address of 0 means the DLL has no export directory.
        if (!exportRva || *exportRva == 0)
            return std::nullopt;
        return fileOffset(*exportRva, kExportDirectorySize);
    }

    // Where `size` bytes at address `rva` lie in the file, when a section holds them all.
    std::optional<std::uint64_t> fileOffset(std::uint64_t rva, std::uint64_t size) const {
        for (std::uint64_t i = 0; i < sectionCount_; ++i) {
            const std::uint64_t at = sectionTable_ + i * kSectionHeaderSize;
            const auto address = bytes_.read<std::uint32_t>(at + 12);
            const auto rawSize = bytes_.read<std::uint32_t>(at + 16);
            const auto rawAt = bytes_.read<std::uint32_t>(at + 20);
            if (!address || !rawSize || !rawAt)
                return std::nullopt;
            if (rva >= *address && rva - *address <= *rawSize && size <= *rawSize - (rva - *address)) {
                const std::uint64_t offset = *rawAt + (rva - *address);
                return fits(bytes_, offset, size) ? std::optional(offset) : std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The NUL-terminated name at address `rva`.
    std::optional<std::string_view> name(std::uint64_t rva) const {
        const auto at = fileOffset(rva, 1);
        return at ? bytes_.text(*at, bytes_.size() - *at, 0) : std::nullopt;
    }

    std::optional<std::uint32_t> word(std::uint64_t rva) const {
        const auto at = fileOffset(rva, 4);
        return at ? bytes_.read<std::uint32_t>(*at) : std::nullopt;
    }

  private:
    const Bytes& bytes_;
    std::uint64_t sectionTable_ = 0;
    std::uint64_t sectionCount_ = 0;
};

}  // namespace

std::optional<ElfKind> elfKind(std::string_view bytes) {
    // The size check covers the 32-bit header, so the read below always succeeds. Only e_machine
    // is used from it. Big-endian files give nothing.
    if (bytes.size() < sizeof(Elf32_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    if (bytes[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    ElfKind kind;
    switch (bytes[EI_CLASS]) {
        case ELFCLASS32:
            kind.bits = 32;
            break;
        case ELFCLASS64:
            kind.bits = 64;
            break;
        default:
            return std::nullopt;
    }
    const auto header = Bytes(bytes).read<Elf32_Ehdr>(0);  // e_machine sits at the same place in both
    kind.machine = header->e_machine;
    return kind;
}

bool elfExportsFunction(std::string_view bytes, std::string_view name) {
    const auto kind = elfKind(bytes);
    if (!kind)
        return false;
    const Bytes view(bytes);
    return kind->bits == 64
               ? exportsFunction<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr, Elf64_Sym>(view, name, bind64, type64)
               : exportsFunction<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr, Elf32_Sym>(view, name, bind32, type32);
}

bool peExportsFunction(std::string_view bytes, std::string_view name) {
    const Bytes view(bytes);
    PeImage image(view);
    const auto directory = image.exportDirectory();
    if (!directory)
        return false;
    // Offset 24 of the export directory holds the number of names, and offset 32 the address of
    // the table of name addresses, 4 bytes per entry.
    const auto names = view.read<std::uint32_t>(*directory + 24);
    const auto nameTable = view.read<std::uint32_t>(*directory + 32);
    if (!names || !nameTable)
        return false;
    for (std::uint64_t i = 0; i < *names; ++i) {
        const auto nameRva = image.word(*nameTable + 4 * i);
        // An entry that cannot be mapped ends the search with false rather than skipping it.
        if (!nameRva)
            return false;
        if (image.name(*nameRva) == name)
            return true;
    }
    return false;
}

// For example, {64, EM_X86_64} gives "64-bit x86-64 ELF". An unlisted machine number N gives
// "machine N" in its place.
std::string describeElfKind(const ElfKind& kind) {
    std::string machine;
    switch (kind.machine) {
        case EM_X86_64:
            machine = "x86-64";
            break;
        case EM_386:
            machine = "i386";
            break;
        case EM_AARCH64:
            machine = "AArch64";
            break;
        case EM_ARM:
            machine = "ARM";
            break;
        default:
            machine = "machine " + std::to_string(kind.machine);
    }
    return std::to_string(kind.bits) + "-bit " + machine + " ELF";
}

}  // namespace meridan::rules
