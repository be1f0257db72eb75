/*
 * Classifies an executable from its first bytes. Bytes starting with "MZ" are looked up for a PE
 * header, and its machine field tells 32-bit from 64-bit Windows. ELF images and "#!" scripts
 * count as native. Anything else, or a header cut short, is Unknown. executableKindOfFile reads at
 * most kExecutableHeadBytes and hands them on, so a PE header placed beyond that point gives
 * Unknown.
 */
#include "platform/executable_kind.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace meridan::process {

namespace {

constexpr std::size_t kPeHeaderOffsetAt = 0x3C;  // e_lfanew in the DOS header
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;

// Little-endian integers at `at`; false when the bytes end first.
bool readLittle(std::string_view bytes, std::size_t at, std::size_t width, std::uint32_t& value) {
    // The test is written as size minus at so that at plus width cannot overflow. Bytes are taken
    // from the highest index down, so 0x4C, 0x01 with width 2 gives 0x014C.
    if (at > bytes.size() || bytes.size() - at < width)
        return false;
    value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return true;
}

ExecutableKind portableExecutableKind(std::string_view bytes) {
    std::uint32_t peAt = 0;
    // An offset at or past the end of the bytes read cannot hold the "PE\0\0" signature.
    if (!readLittle(bytes, kPeHeaderOffsetAt, 4, peAt) || peAt >= bytes.size())
        return ExecutableKind::Unknown;
    if (bytes.substr(peAt, 4) != std::string_view("PE\0\0", 4))
        return ExecutableKind::Unknown;
    std::uint32_t machine = 0;
    if (!readLittle(bytes, peAt + 4, 2, machine))
        return ExecutableKind::Unknown;
    switch (machine) {
        case kMachineI386:
            return ExecutableKind::Windows32;
        case kMachineAmd64:
            return ExecutableKind::Windows64;
        default:
            return ExecutableKind::Unknown;
    }
}

}  // namespace

ExecutableKind executableKindOf(std::string_view firstBytes) {
    // Cutting to kExecutableHeadBytes makes a longer buffer give the same answer as a file read
    // through executableKindOfFile.
    const std::string_view bytes = firstBytes.substr(0, kExecutableHeadBytes);
    if (bytes.starts_with("MZ"))
        return portableExecutableKind(bytes);
    if (bytes.starts_with("\x7f"
                          "ELF") ||
        bytes.starts_with("#!"))
        return ExecutableKind::Native;
    return ExecutableKind::Unknown;
}

ExecutableKind executableKindOfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ExecutableKind::Unknown;
    std::string head(kExecutableHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return executableKindOf(head);
}

}  // namespace meridan::process
