/*
 * Checks executableKindOf, which sorts a file's first bytes into Windows32, Windows64, Native or
 * Unknown, and executableKindOfFile, which does the same for a file on disk. portableExecutable
 * builds a minimal DOS header whose offset field at 0x3C points to a PE signature and machine
 * field. The table varies the machine, the offset and where the bytes are cut off. ELF and shebang
 * heads give Native, and anything short or unrecognised gives Unknown.
 */
#include "platform/executable_kind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testsupport/files.h"
#include "testsupport/tempdir.h"

using meridan::process::ExecutableKind;
using meridan::process::executableKindOf;
using meridan::process::executableKindOfFile;

namespace {

// Writes `width` bytes of `value` at `at`, lowest byte first, padding the string with zeros when
// it is too short; for example 0x014C with width 2 puts 0x4C, then 0x01.
void putLittle(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    if (bytes.size() < at + width)
        bytes.resize(at + width, '\0');
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A DOS header whose e_lfanew points to `peAt`, where a PE signature and machine field follow (the machine
// is left out when `machine` is negative; the signature too when `signature` is false).
std::string portableExecutable(std::uint32_t peAt, int machine, bool signature = true) {
    std::string bytes = "MZ";
    putLittle(bytes, 0x3C, peAt, 4);
    if (signature) {
        // Zero bytes fill the string up to `peAt`, so the four signature bytes start exactly at
        // the offset the header names.
        bytes.resize(peAt, '\0');
        bytes += std::string("PE\0\0", 4);
        // The machine field follows the signature, at peAt+4.
        if (machine >= 0)
            putLittle(bytes, peAt + 4, static_cast<std::uint32_t>(machine), 2);
    }
    return bytes;
}

struct KindCase {
    const char* label;
    std::string bytes;
    ExecutableKind kind;
};

class ExecutableKinds : public testing::TestWithParam<KindCase> {};

TEST_P(ExecutableKinds, FromTheFirstBytes) {
    // Each case gets its name from the label through the lambda given to the instantiation below.
    EXPECT_EQ(executableKindOf(GetParam().bytes), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, ExecutableKinds,
    testing::Values(
        KindCase{"pe_i386", portableExecutable(0x80, 0x014C), ExecutableKind::Windows32},
        KindCase{"pe_amd64", portableExecutable(0x80, 0x8664), ExecutableKind::Windows64},
        KindCase{"pe_header_far_in", portableExecutable(0xF00, 0x8664), ExecutableKind::Windows64},
        KindCase{"pe_arm64", portableExecutable(0x80, 0xAA64), ExecutableKind::Unknown},
        KindCase{"dos_program", portableExecutable(0x80, 0x014C, false) + std::string(0x100, 'x'),
                 ExecutableKind::Unknown},
        KindCase{"cut_before_pe_offset", "MZ" + std::string(0x30, '\0'), ExecutableKind::Unknown},
        KindCase{"pe_offset_past_the_end", portableExecutable(0x10000, 0x014C, false),
                 ExecutableKind::Unknown},
        KindCase{"pe_offset_past_the_head", portableExecutable(0x1000, 0x014C), ExecutableKind::Unknown},
        KindCase{"cut_inside_machine", portableExecutable(0x80, 0x014C).substr(0, 0x85),
                 ExecutableKind::Unknown},
        KindCase{"elf",
                 std::string("\x7f"
                             "ELF\x02\x01\x01",
                             7),
                 ExecutableKind::Native},
        KindCase{"script", "#!/bin/sh\nexec true\n", ExecutableKind::Native},
        KindCase{"text", "terminal\n", ExecutableKind::Unknown},
        KindCase{"empty", "", ExecutableKind::Unknown}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });

TEST(ExecutableKindOfFile, ReadsTheFileOrGivesUnknown) {
    meridan::testsupport::TempDir dir;
    ASSERT_TRUE(meridan::testsupport::writeFile(dir / "terminal.exe", portableExecutable(0x80, 0x014C)));
    // /proc/self/exe is this test's own binary; a missing file and a directory both give Unknown
    // instead of an error.
    EXPECT_EQ(executableKindOfFile(dir / "terminal.exe"), ExecutableKind::Windows32);
    EXPECT_EQ(executableKindOfFile("/proc/self/exe"), ExecutableKind::Native);
    EXPECT_EQ(executableKindOfFile(dir / "missing.exe"), ExecutableKind::Unknown);
    EXPECT_EQ(executableKindOfFile(dir.path()), ExecutableKind::Unknown);
}

}  // namespace
