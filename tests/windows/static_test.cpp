// The Windows DLLs as files: machine, exports and imports as the cross toolchain's objdump reads them, and
// the calling conventions of the headers checked by linking callers against the import libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "platform/executable_kind.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "windows_support.h"

namespace {

using namespace windows_test;
using meridan::process::ExecutableKind;

struct PeFacts {
    std::string format;
    std::set<std::string> exports;
    std::set<std::string> imports;  // upper case
};

// Converts through unsigned char because std::toupper is undefined for negative char values other
// than EOF; for example "kernel32.dll" becomes "KERNEL32.DLL", which is the spelling kSystemDlls
// uses.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The file format line, the export name table and the imported DLLs from `objdump -p`.
PeFacts inspect(const Architecture& arch, const fs::path& file) {
    // A failing objdump is recorded as a test failure, but parsing still runs, so the facts stay
    // empty and the later comparisons in expectTerminalDll fail with visible values instead of
    // stopping here.
    const ToolRun run = runTool({arch.tool("objdump"), "-p", file.string()});
    EXPECT_EQ(run.status, 0) << run.log;
    PeFacts facts;
    std::istringstream lines(run.log);
    std::string line;
    bool inExportNames = false;
    while (std::getline(lines, line)) {
        // 12 is the length of "file format ", so a line ending in "file format pei-i386" gives
        // "pei-i386"; if several lines match, the last one wins.
        if (const auto at = line.find("file format "); at != std::string::npos)
            facts.format = line.substr(at + 12);
        // 10 is the length of "DLL Name: "; the set drops duplicates when two import entries name
        // the same DLL.
        if (const auto at = line.find("DLL Name: "); at != std::string::npos)
            facts.imports.insert(upper(line.substr(at + 10)));
        // The header line holds no name itself, hence the continue; the export names follow it one
        // per line.
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            inExportNames = true;
            continue;
        }
        if (inExportNames) {
            // An entry line has the form "[ ordinal] name", so the name starts two characters
            // after the first "] "; the first empty line, or a line without "] ", ends the table.
            const auto close = line.find("] ");
            if (line.empty() || close == std::string::npos) {
                inExportNames = false;
                continue;
            }
            facts.exports.insert(line.substr(close + 2));
        }
    }
    return facts;
}

// The only DLLs a terminal library may import, written in upper case to match PeFacts::imports.
const std::set<std::string> kSystemDlls{"KERNEL32.DLL", "USER32.DLL", "WS2_32.DLL", "MSVCRT.DLL"};

// Any name other than MR_EntryRules gets the extension library's six names, and expectTerminalDll
// compares sets exactly, so an extra export or a differently spelled name fails.
std::set<std::string> exportsOf(const std::string& library) {
    if (library == "MR_EntryRules")
        return {"MT4_SetEntryRules"};
    return {"MT4_cfunctions_version", "MT4_time",           "MT4_LoadNewsFile",
            "MT4_GetCursorPos",       "MT4_ScreenToClient", "MT4_WinExec"};
}

// Checks one DLL four ways: the format name objdump reports, the project's own reading of the
// file's executable kind, the exact export set, and at least one import with every import in
// kSystemDlls.
void expectTerminalDll(const Architecture& arch, const fs::path& dll, const std::string& library) {
    const PeFacts facts = inspect(arch, dll);
    // arch.name is a const char*, so it is wrapped in std::string to compare the text rather than
    // the pointers.
    const bool wide = arch.name == std::string("x86_64");
    EXPECT_EQ(facts.format, wide ? "pei-x86-64" : "pei-i386");
    EXPECT_EQ(meridan::process::executableKindOfFile(dll),
              wide ? ExecutableKind::Windows64 : ExecutableKind::Windows32);
    EXPECT_EQ(facts.exports, exportsOf(library));
    EXPECT_FALSE(facts.imports.empty());
    for (const std::string& imported : facts.imports)
        EXPECT_TRUE(kSystemDlls.count(imported)) << dll << " imports " << imported;
}

struct DllCase {
    Architecture arch;
    std::string library;
};

void PrintTo(const DllCase& c, std::ostream* out) {
    *out << c.arch.name << " " << c.library;
}

class WindowsDll : public testing::TestWithParam<DllCase> {};

TEST_P(WindowsDll, MachineExportsAndSystemImportsOnly) {
    const DllCase& c = GetParam();
    const fs::path dll = c.arch.dll(c.library);
    // Stops a case whose DLL was not built before objdump is run on a missing file.
    ASSERT_TRUE(fs::exists(dll)) << dll;
    expectTerminalDll(c.arch, dll, c.library);
}

// Four cases, both libraries at both widths; the name generator turns each into a test name such
// as i686_MR_EntryRules.
INSTANTIATE_TEST_SUITE_P(Builds, WindowsDll,
                         testing::Values(DllCase{kI686, "MR_EntryRules"}, DllCase{kI686, "MR_ExtFunctions"},
                                         DllCase{kX86_64, "MR_EntryRules"},
                                         DllCase{kX86_64, "MR_ExtFunctions"}),
                         [](const testing::TestParamInfo<DllCase>& info) {
                             return std::string(info.param.arch.name) + "_" + info.param.library;
                         });

// links says whether the link must succeed; library picks the import library the caller is linked
// against.
struct CallerCase {
    const char* label;
    Architecture arch;
    const char* source;  // in callers/
    std::string library;
    bool links;
};

void PrintTo(const CallerCase& c, std::ostream* out) {
    *out << c.label;
}

class HeaderConventions : public testing::TestWithParam<CallerCase> {};

// A caller compiled with the declarations it is given and linked against the import library, which keeps the
// 32-bit stdcall sizes: a declaration that does not match the library's convention fails to link.
TEST_P(HeaderConventions, CallerLinksOnlyWithTheDeclaredConventions) {
    const CallerCase& c = GetParam();
    meridan::testsupport::TempDir dir("windows-caller");
    const fs::path source = fs::path(WINDOWS_CALLERS_DIR) / c.source;
    // The compiler is chosen by extension: the .c callers go to the C driver and the .cpp caller
    // to the C++ driver, both the triple-prefixed -posix variants.
    const std::string compiler = c.arch.tool(source.extension() == ".c" ? "gcc-posix" : "g++-posix");
    // --disable-stdcall-fixup stops the linker from quietly matching a 32-bit stdcall name
    // decorated with one argument size, such as _MT4_LoadNewsFile@12 for three pointers, to an
    // export decorated with another, so a mismatch shows up as an unresolved symbol.
    const ToolRun run = runTool({compiler, "-I", EXTFUNCTIONS_INCLUDE_DIR, "-I", ENTRYRULES_KIT_DIR,
                                 "-Wl,--disable-stdcall-fixup", "-o", (dir / "caller.exe").string(),
                                 source.string(), c.arch.importLibrary(c.library).string()});
    // An empty status means no exit status was obtained, which counts as neither outcome.
    ASSERT_TRUE(run.status.has_value()) << run.log;
    if (c.links) {
        EXPECT_EQ(*run.status, 0) << run.log;
    } else {
        EXPECT_NE(*run.status, 0);
        // A failed link alone is not enough: the log must name an unresolved symbol, so that a
        // compile error in a caller cannot pass as the expected mismatch.
        EXPECT_NE(run.log.find("undefined reference"), std::string::npos) << run.log;
    }
}

// The two must-not-link cases exist only for i686: x86_64 has a single calling convention with no
// argument size in the names, so those declarations would link there.
INSTANTIATE_TEST_SUITE_P(
    Callers, HeaderConventions,
    testing::Values(
        CallerCase{"i686_extfunctions", kI686, "extfunctions_caller.c", "MR_ExtFunctions", true},
        CallerCase{"i686_entryrules", kI686, "entryrules_caller.cpp", "MR_EntryRules", true},
        CallerCase{"i686_wrong_argument_size", kI686, "wrong_argument_size.c", "MR_ExtFunctions", false},
        CallerCase{"i686_entry_point_as_stdcall", kI686, "entry_point_as_stdcall.c", "MR_EntryRules", false},
        CallerCase{"x86_64_extfunctions", kX86_64, "extfunctions_caller.c", "MR_ExtFunctions", true},
        CallerCase{"x86_64_entryrules", kX86_64, "entryrules_caller.cpp", "MR_EntryRules", true}),
    [](const testing::TestParamInfo<CallerCase>& info) { return std::string(info.param.label); });

// The trader's rule folder: one make command gives the DLL of a 32-bit terminal.
TEST(RuleKitDll, MakeAllForA32BitTerminalBuildsTheDll) {
    meridan::testsupport::TempDir terminal("windows-kit");
    ToolRun run = runTool({"bash", INSTALL_KIT, terminal.string()});
    ASSERT_EQ(run.status, 0) << run.log;
    meridan::testsupport::ChildOptions inInput;
    inInput.workingDirectory = terminal / "experts/files/rules/input";
    // make runs inside the installed kit's input folder with WINDOWS=i686 and must leave the DLL
    // in Output, where it gets the same checks as the build's own DLLs.
    run = runTool({"make", "-j2", "all", "WINDOWS=i686"}, inInput);
    ASSERT_EQ(run.status, 0) << run.log;
    expectTerminalDll(kI686, terminal / "experts/files/rules/Output/MR_EntryRules.dll", "MR_EntryRules");
}

// The zip for traders: both widths' DLLs as built, the header and the text on where they go.
TEST(TraderPackage, HoldsBothWidthsTheHeaderAndTheText) {
    meridan::testsupport::TempDir out("windows-package");
    // The packaging script gets the output folder and the parent of the i686 build folder, through
    // which it can reach both widths' builds; it is given ten minutes instead of runTool's default
    // five.
    ToolRun run =
        runTool({"bash", TRADER_PACKAGE, out.string(), fs::path(WINDOWS_I686_DIR).parent_path().string()}, {},
                std::chrono::minutes(10));
    ASSERT_EQ(run.status, 0) << run.log;
    meridan::testsupport::ChildOptions inOut;
    inOut.workingDirectory = out.path();
    // cmake -E tar reads the zip, so the test needs no separate unzip tool.
    run = runTool({"cmake", "-E", "tar", "xf", "meridan-terminal-libraries.zip"}, inOut);
    ASSERT_EQ(run.status, 0) << run.log;

    const fs::path package = out / "meridan-terminal-libraries";
    for (const auto& [arch, width] : {std::pair{kI686, "32-bit"}, std::pair{kX86_64, "64-bit"}}) {
        for (const std::string& library : kLibraries) {
            SCOPED_TRACE(std::string(width) + " " + library);
            const auto packed = meridan::testsupport::readFile(package / width / (library + ".dll"));
            // The ASSERT is needed because EXPECT_EQ on two optionals would also pass if both
            // files were missing.
            ASSERT_TRUE(packed);
            EXPECT_EQ(packed, meridan::testsupport::readFile(arch.dll(library)));
        }
    }
    EXPECT_EQ(meridan::testsupport::readFile(package / "include/MR_ExtFunctions.h"),
              meridan::testsupport::readFile(fs::path(EXTFUNCTIONS_INCLUDE_DIR) /
                                             "extfunctions/MR_ExtFunctions.h"));
    const auto text = meridan::testsupport::readFile(package / "README.txt");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("next to terminal.exe"), std::string::npos) << *text;
    // Text with CRLF line ends has equal counts of the two characters, while any bare LF line end
    // makes the '\n' count larger.
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), std::count(text->begin(), text->end(), '\r'))
        << "line ends for Windows readers";
}

}  // namespace
