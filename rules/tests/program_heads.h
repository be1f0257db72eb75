#pragma once
// The first bytes of terminal programs of each kind, as a terminal folder's terminal.exe.
#include <cstdint>
#include <cstring>
#include <string>

namespace meridan::rules::test_programs {

// A Windows program's headers: the DOS header pointing to a PE header for `machine` (0x14C i386, 0x8664
// x86-64).
inline std::string windowsProgramHead(std::uint16_t machine) {
    std::string head(0x200, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3C] = 0x40;
    std::memcpy(head.data() + 0x40, "PE\0\0", 4);
    std::memcpy(head.data() + 0x44, &machine, sizeof machine);
    return head;
}

inline constexpr std::uint16_t kI386 = 0x14C;
inline constexpr std::uint16_t kAmd64 = 0x8664;

}  // namespace meridan::rules::test_programs
