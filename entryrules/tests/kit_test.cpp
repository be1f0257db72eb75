/*
 * Checks the built library and the rule kit installer from outside, by running programs and
 * loading libraries. The library must export only MT4_SetEntryRules. The kit, installed into a
 * fresh terminal directory, must build with make into a library that matches the reference
 * library's results. A reinstall must restore runtime files while keeping the trader's rule
 * sources, and the installer must fail without a directory. Each test gets its own TerminalDir,
 * run collects a child's combined output into a log shown on failure, and Loaded holds one dlopen
 * handle and its entry point.
 */
#include "EntryRules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "entry_tables.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A terminal directory of its own for each test, removed afterwards.
class TerminalDir : public meridan::testsupport::TempDir {
  public:
    TerminalDir() : TempDir("entryrules-kit") {}
    // The folders under the terminal root where the installer lays down sources (input) and where
    // make puts the built library (Output).
    fs::path input() const { return path() / "experts/files/rules/input"; }
    fs::path output() const { return path() / "experts/files/rules/Output"; }
};

// Runs a program to its end, appending what it printed (output and errors) to log; its exit status.
int run(std::vector<std::string> argv, std::string& log, const fs::path& directory = {}) {
    meridan::testsupport::ChildOptions options;
    options.workingDirectory = directory;
    // Errors are merged into the output so the log keeps messages in the order they were printed.
    options.stderrToStdout = true;
    const auto done = meridan::testsupport::runCapturing(std::move(argv), options, std::chrono::minutes(5));
    // When runCapturing gives no result, -1 stands in as the status, which every test expecting 0
    // rejects.
    if (!done)
        return -1;
    log += done->output;
    return done->status;
}

std::string readFile(const fs::path& p) {
    return meridan::testsupport::readFile(p).value_or("");
}

std::set<std::string> exportedSymbols(const fs::path& library) {
    std::string listing;
    EXPECT_EQ(run({"nm", "-D", "--defined-only", library.string()}, listing), 0) << listing;
    std::set<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // nm prints the name last on each line, so it is whatever follows the last space; a line
        // with no space gives npos+1, which is 0, and is taken whole.
        const auto space = line.find_last_of(' ');
        if (!line.empty())
            names.insert(line.substr(space + 1));
    }
    return names;
}

// A loaded copy of the library with its entry point.
class Loaded {
  public:
    // RTLD_NOW makes dlopen fail if any symbol cannot be resolved. RTLD_LOCAL keeps this copy's
    // symbols private, so the kit build and the reference library can be loaded side by side
    // without clashing. On failure handle_ is null and entry_ stays null.
    explicit Loaded(const fs::path& library) : handle_(dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ != nullptr)
            entry_ = reinterpret_cast<EntryPoint>(dlsym(handle_, "MT4_SetEntryRules"));
    }
    ~Loaded() {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    // Copying is deleted because a copy would dlclose the same handle twice.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    EntryPoint entry() const { return entry_; }

  private:
    void* handle_;
    EntryPoint entry_ = nullptr;
};

bool sameBytes(const std::vector<double>& a, const std::vector<double>& b) {
    // Sizes are compared first, so memcmp never reads past the shorter vector; byte equality makes
    // NaNs and signed zeros match exactly.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(EntryRulesLibrary, ExportsOnlyTheEntryPoint) {
    EXPECT_EQ(exportedSymbols(MR_ENTRYRULES_LIBRARY), std::set<std::string>{"MT4_SetEntryRules"});
}

TEST(RuleKit, MakeAllInTheInstalledFolderBuildsTheSameLibrary) {
    TerminalDir terminal;
    std::string log;
    ASSERT_EQ(run({MR_INSTALL_KIT, terminal.string()}, log), 0) << log;
    // The rule build runs "make all" in the input folder, as the panel does.
    ASSERT_EQ(run({"make", "all"}, log, terminal.input()), 0) << log;
    // The makefile must put the library in Output, not beside the sources.
    const fs::path built = terminal.output() / "MR_EntryRules.so";
    ASSERT_TRUE(fs::exists(built)) << log;
    EXPECT_EQ(exportedSymbols(built), std::set<std::string>{"MT4_SetEntryRules"});

    Loaded kit(built);
    Loaded reference(MR_ENTRYRULES_LIBRARY);
    ASSERT_NE(kit.entry(), nullptr) << dlerror();
    ASSERT_NE(reference.entry(), nullptr) << dlerror();

    // The all-zero default tables plus four seeded random ones.
    std::vector<EntryTables> inputs{EntryTables{}};
    for (uint32_t seed : {11u, 12u, 13u, 14u})
        inputs.push_back(EntryTables::random(seed));
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(i));
        EntryTables fromKit = inputs[i];
        EntryTables fromReference = inputs[i];
        fromKit.run(kit.entry());
        fromReference.run(reference.entry());
        // Both libraries start from the same copy of each input, so their rule words and values
        // must agree exactly.
        EXPECT_EQ(fromKit.rule, fromReference.rule);
        EXPECT_TRUE(sameBytes(fromKit.ruleValue, fromReference.ruleValue));
        EXPECT_NE(fromKit.rule, inputs[i].rule);  // the call did something
    }
}

TEST(RuleKit, ReinstallRenewsTheRuntimeAndKeepsTheTradersRules) {
    TerminalDir terminal;
    std::string log;
    const std::vector<std::string> install{MR_INSTALL_KIT, terminal.string()};
    ASSERT_EQ(run(install, log), 0) << log;

    EXPECT_TRUE(fs::is_directory(terminal.input() / "save"));
    EXPECT_TRUE(fs::is_directory(terminal.output()));
    for (const char* name :
         {"makefile", "MR_EntryRules.map", "RuleNames.h", "EntryRules.h", "cSignals.cpp"}) {
        EXPECT_TRUE(fs::exists(terminal.input() / name)) << name;
    }
    // Rule sources are laid down as the rule editor writes them: CR LF line ends.
    const std::string ruleA = readFile(terminal.input() / "R_A.cpp");
    EXPECT_NE(ruleA.find("R_A_RULE()"), std::string::npos);
    size_t lineEnds = 0;
    for (size_t i = 0; i < ruleA.size(); ++i) {
        if (ruleA[i] != '\n')
            continue;
        ++lineEnds;
        // Each LF must follow exactly one CR, so a bare LF or a doubled CR fails; the i < 2 test
        // covers a CR LF at the very start.
        EXPECT_TRUE(i > 0 && ruleA[i - 1] == '\r' && (i < 2 || ruleA[i - 2] != '\r')) << "line end at " << i;
    }
    EXPECT_GT(lineEnds, 5u);

    // Simulates a trader's edits: a rule C of their own, a damaged runtime header and a deleted
    // rule D. Binary mode keeps the CR LF as written.
    std::ofstream(terminal.input() / "R_C.cpp", std::ios::binary) << "// the trader's own rule C\r\n";
    std::ofstream(terminal.input() / "cSignals.h", std::ios::binary) << "broken";
    fs::remove(terminal.input() / "R_D.cpp");
    log.clear();
    ASSERT_EQ(run(install, log), 0) << log;

    // The reinstall must leave the trader's rule byte for byte and name it in its output, rewrite
    // the header and restore the missing rule source.
    EXPECT_EQ(readFile(terminal.input() / "R_C.cpp"), "// the trader's own rule C\r\n");
    EXPECT_NE(log.find("R_C.cpp"), std::string::npos) << log;
    EXPECT_NE(readFile(terminal.input() / "cSignals.h"), "broken");
    EXPECT_TRUE(fs::exists(terminal.input() / "R_D.cpp"));
}

TEST(RuleKit, InstallWithoutDirectoryFails) {
    std::string log;
    // With no directory argument the installer must exit nonzero and print a usage message.
    EXPECT_NE(run({MR_INSTALL_KIT}, log), 0);
    EXPECT_NE(log.find("usage"), std::string::npos) << log;
}

}  // namespace
