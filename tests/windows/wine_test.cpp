// The 64-bit DLLs at work under Wine: a Windows probe program loads them with LoadLibrary, finds the exports
// by name and calls them; these tests give it the cases and judge what it wrote back.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "entry_tables.h"
#include "rule_cases.h"
#include "table_file.h"
#include "testsupport/files.h"
#include "testsupport/net.h"
#include "testsupport/tempdir.h"
#include "testsupport/wait.h"
#include "testsupport/xserver.h"
#include "windows_support.h"

namespace {

using namespace windows_test;
using meridan::testsupport::readFile;
using meridan::testsupport::TempDir;
using meridan::testsupport::writeFile;

// Both programs come from the 64-bit build and are run through WINE64, so only the 64-bit DLLs are
// exercised here.
const fs::path kProbe = kX86_64.buildDir / "bin/dll_probe.exe";
const fs::path kPanelStandIn = kX86_64.buildDir / "bin/KT_Command.exe";

// The probe's result file, read once it has ended.
std::string probe(WineSession& wine, const std::vector<std::string>& arguments, const fs::path& result) {
    std::vector<std::string> argv{kProbe.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ToolRun run = wine.run(argv);
    EXPECT_EQ(run.status, 0) << run.log;
    // A missing result file gives an empty string, so the caller's own comparison shows what is
    // missing after the failed status check.
    return readFile(result).value_or("");
}

// ---- Rules ------------------------------------------------------------------------------------------

struct NamedTables {
    std::string name;
    EntryTables tables;
    // Points into the scenario list of rule_cases; it stays null for inputs with no expected bits,
    // namely the all-zero and the random tables.
    const std::vector<rule_cases::Expect>* expect = nullptr;
};

// The shared rule cases (each scenario's tables), the all-zero call and random terminal-like tables.
std::vector<NamedTables> ruleInputs() {
    // The order of this list is the order in which the tables are written to the input file and in
    // which the results are read back.
    std::vector<NamedTables> inputs{{"all_zero", EntryTables{}}};
    for (const rule_cases::Scenario& scenario : rule_cases::kScenarios) {
        NamedTables input{scenario.name, EntryTables{}, &scenario.expect};
        scenario.setup(input.tables);
        inputs.push_back(std::move(input));
    }
    for (uint32_t seed : {21u, 22u, 23u})
        inputs.push_back({"random_" + std::to_string(seed), EntryTables::random(seed)});
    return inputs;
}

// Runs every input through the DLL under Wine and checks it against the native entry point and the cases'
// expectations.
void expectSameAsNative(WineSession& wine, const fs::path& dll) {
    TempDir dir("windows-rules");
    const std::vector<NamedTables> inputs = ruleInputs();
    std::string file;
    // All inputs go into one file, so the probe and Wine start only once for the whole list.
    for (const NamedTables& input : inputs)
        table_file::putInput(file, input.tables);
    ASSERT_TRUE(writeFile(dir / "tables.in", file));

    const std::string results =
        probe(wine, {"rules", dll.string(), (dir / "tables.in").string(), (dir / "tables.out").string()},
              dir / "tables.out");
    std::string_view rest = results;
    for (const NamedTables& input : inputs) {
        SCOPED_TRACE(input.name);
        // takeResult overwrites only rule and ruleValue, so starting from a copy of the input
        // keeps the other tables as they were sent.
        EntryTables fromDll = input.tables;
        ASSERT_TRUE(table_file::takeResult(rest, fromDll)) << "result cut short";
        EntryTables native = input.tables;
        native.run();
        EXPECT_EQ(fromDll.rule, native.rule);
        // ruleValue is compared bit for bit rather than with ==, so the sign of zero and NaN
        // payloads must match too, and a NaN in both tables does not fail as NaN != NaN would.
        EXPECT_EQ(0, std::memcmp(fromDll.ruleValue.data(), native.ruleValue.data(),
                                 native.ruleValue.size() * sizeof(double)));
        // Even the all-zero input must change the rule table, so a DLL whose call wrote nothing
        // cannot pass by matching a native run that also wrote nothing.
        EXPECT_NE(fromDll.rule, input.tables.rule) << "the call set nothing";
        if (input.expect) {
            for (const rule_cases::Expect& e : *input.expect) {
                EXPECT_EQ(fromDll.ruleBit(e.op, e.prop, e.rule), e.set)
                    << e.op << "/" << e.prop << "/" << e.rule;
                if (e.set) {
                    EXPECT_TRUE(rule_cases::sameDouble(fromDll.rvalue(e.op, e.prop, e.rule), e.value));
                }
            }
        }
    }
    // Bytes left over mean the probe wrote more results than there were inputs.
    EXPECT_TRUE(rest.empty());
}

TEST(WineEntryRules, GivesTheTablesOfTheNativeLibrary) {
    WineSession wine;
    ASSERT_TRUE(wine.started());
    expectSameAsNative(wine, kX86_64.dll("MR_EntryRules"));
}

// The trader's rule folder built for a 64-bit terminal with one make command.
TEST(WineEntryRules, KitBuiltDllGivesTheSameTables) {
    TempDir terminal("windows-kit");
    ToolRun run = runTool({"bash", INSTALL_KIT, terminal.string()});
    ASSERT_EQ(run.status, 0) << run.log;
    meridan::testsupport::ChildOptions inInput;
    inInput.workingDirectory = terminal / "experts/files/rules/input";
    // Like the i686 kit build, but with WINDOWS=x86_64, and the resulting DLL then goes through
    // the full table comparison under Wine.
    run = runTool({"make", "-j2", "all", "WINDOWS=x86_64"}, inInput);
    ASSERT_EQ(run.status, 0) << run.log;

    WineSession wine;
    ASSERT_TRUE(wine.started());
    expectSameAsNative(wine, terminal / "experts/files/rules/Output/MR_EntryRules.dll");
}

// ---- Version, time, news ----------------------------------------------------------------------------

const fs::path kExtFunctions = kX86_64.dll("MR_ExtFunctions");

TEST(WineExtFunctions, VersionTextAndCalendarTime) {
    WineSession wine;
    TempDir dir("windows-ext");
    const std::string version =
        probe(wine, {"version", kExtFunctions.string(), (dir / "version").string()}, dir / "version");
    // "same" means two calls returned the same pointer, so the version text lives in storage that
    // outlasts a call.
    EXPECT_TRUE(version.starts_with("same\ncfunctions v1.0.1")) << version;

    const std::int64_t before = std::time(nullptr);
    const std::string time =
        probe(wine, {"time", kExtFunctions.string(), (dir / "time").string()}, dir / "time");
    const std::int64_t after = std::time(nullptr);
    ASSERT_FALSE(time.empty());
    const std::int64_t reported = std::stoll(time);
    // The reported time must lie between two readings of the host clock taken around the probe
    // run; for example, readings of 1000 and 1003 accept 1000 through 1003.
    EXPECT_GE(reported, before);
    EXPECT_LE(reported, after);
}

// The news server of the extension library's tests, and a terminal folder for the downloads.
class WineNews : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::create_directories(terminal / "experts/files"));
        meridan::testsupport::ChildOptions options;
        options.pipeStdout = true;
        server = std::make_unique<meridan::testsupport::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", NEWS_SERVER, requests.string()}, options);
        const auto line = server->readLine();
        ASSERT_TRUE(line && line->starts_with("port ")) << line.value_or("no port line");
        host = "127.0.0.1:" + line->substr(5);
    }

    // Runs the probe's news command with the terminal folder as the last argument; the result file
    // holds the library's return value and a newline.
    std::string load(const std::string& hostArgument, const std::string& path, const std::string& name) {
        return probe(wine,
                     {"news", kExtFunctions.string(), (results / "news").string(), hostArgument, path, name,
                      terminal.string()},
                     results / "news");
    }
    // Counts the .request files the server wrote into the requests folder, one per request it
    // received.
    std::size_t requestCount() const {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(requests.path()))
            n += entry.path().extension() == ".request" ? 1 : 0;
        return n;
    }

    // Members are built in declaration order, so the Wine session exists before SetUp starts the
    // server, and on teardown the server goes first, before the folders and the session.
    WineSession wine;
    TempDir terminal{"windows-terminal"};
    TempDir requests{"windows-requests"};
    TempDir results{"windows-results"};
    std::unique_ptr<meridan::testsupport::ChildProcess> server;
    std::string host;
};

// Both a found and a missing path return 0 and have their bodies stored with CRLF line ends, so
// the HTTP status does not decide whether a file is written.
TEST_F(WineNews, BodiesAreStoredWithCrLfWhateverTheStatus) {
    EXPECT_EQ(load(host, "/x", "a.csv"), "0\n");
    EXPECT_EQ(readFile(terminal / "experts/files/a.csv"), "news for a.csv\r\nsecond line\r\n");
    EXPECT_EQ(load(host, "/missing", "b.csv"), "0\n");
    EXPECT_EQ(readFile(terminal / "experts/files/b.csv"), "<html>b.csv is not here</html>\r\n");
    const auto request = readFile(requests / "1.request");
    ASSERT_TRUE(request);
    // The first request the server recorded is 1.request; its request line joins the path and the
    // file name with a slash.
    EXPECT_TRUE(request->starts_with("GET /x/a.csv  HTTP/1.1\r\n")) << *request;
}

TEST_F(WineNews, FailuresTouchNoFile) {
    // A port nobody listens on, and names that would leave the terminal's folder.
    const std::string refused = "127.0.0.1:" + std::to_string(meridan::testsupport::freePort());
    EXPECT_EQ(load(refused, "/x", "a.csv"), "-1\n");
    // Each name would leave experts/files through a parent step or a path separator, and each must
    // give -1.
    for (const char* unsafe : {"../a.csv", "sub\\a.csv", "a/b.csv"})
        EXPECT_EQ(load(host, "/x", unsafe), "-1\n") << unsafe;
    // No request reaches the server at all, so the names are rejected before any connection is
    // made.
    EXPECT_EQ(requestCount(), 0u);
    EXPECT_TRUE(fs::is_empty(terminal / "experts/files"));
    // The terminal folder still holds only experts, so nothing was written beside it either.
    EXPECT_EQ(std::distance(fs::directory_iterator(terminal.path()), fs::directory_iterator()), 1);
}

// ---- The desktop ------------------------------------------------------------------------------------

// A private X server with a Wine desktop on it, held by a probe that keeps a window open until the test ends
// (Wine puts the pointer in the middle of the screen whenever its desktop starts).
class WineDesktop : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok());
        wine = std::make_unique<WineSession>(x.display());
        ASSERT_TRUE(wine->started());
        holder = wine->start({kProbe.string(), "hold", kExtFunctions.string(), (results / "held").string()});
        // Tests start only once the holder has written its held file, so the desktop is up and its
        // own pointer placement has already happened before any movePointer.
        ASSERT_TRUE(meridan::testsupport::eventually([&] { return fs::exists(results / "held"); }))
            << holder->log();
    }
    void TearDown() override {
        // Closing the holder's input ends its read loop, so it destroys its window and exits.
        if (holder)
            holder->closeInput();
    }

    void movePointer(int x0, int y0) {
        meridan::testsupport::ChildOptions options;
        options.environment = {"DISPLAY=" + x.display()};
        const ToolRun run =
            runTool({"xdotool", "mousemove", std::to_string(x0), std::to_string(y0)}, options);
        ASSERT_EQ(run.status, 0) << run.log;
    }

    // Puts the DLL path and the result file after the command word; for example {"cursor"} becomes
    // cursor, the DLL path, then results/out.
    std::string call(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin() + 1, kExtFunctions.string());
        arguments.insert(arguments.begin() + 2, (results / "out").string());
        return probe(*wine, arguments, results / "out");
    }

    meridan::testsupport::PrivateXServer x;
    TempDir results{"windows-desktop"};
    std::unique_ptr<WineSession> wine;
    std::unique_ptr<meridan::testsupport::ChildProcess> holder;
};

TEST_F(WineDesktop, CursorPositionAndClientCoordinates) {
    movePointer(250, 230);
    EXPECT_EQ(call({"cursor"}), "result 1 point 250 230\n");

    movePointer(300, 330);
    // The probe's window has its client area at `origin` on the screen; the point given in is ignored.
    std::istringstream client(call({"client"}));
    std::string word;
    int result = 0, x0 = 0, y0 = 0, originX = 0, originY = 0, unknownWindow = -1;
    // Reads the probe's line word by word, dropping the labels result, point, origin and
    // unknown_window into word.
    client >> word >> result >> word >> x0 >> y0 >> word >> originX >> originY >> word >> unknownWindow;
    EXPECT_EQ(result, 1);
    // Client coordinates are screen coordinates minus the client origin; for example an origin of
    // 110,130 turns the pointer at 300,330 into 190,200.
    EXPECT_EQ(x0, 300 - originX);
    EXPECT_EQ(y0, 330 - originY);
    // A positive origin shows the client area is away from the screen's corner, so the subtraction
    // is really tested.
    EXPECT_GT(originX, 0);
    // The probe's made-up handle 0x7ffffff0 names no window, and the call on it must return 0.
    EXPECT_EQ(unknownWindow, 0);
}

struct WinExecCase {
    const char* label;
    std::vector<std::string> windows;  // which windows the probe opens: "panel", "command"
    // Whether the panel program must be running after the call.
    bool started;
};

void PrintTo(const WinExecCase& c, std::ostream* out) {
    *out << c.label;
}

class WineWinExec : public WineDesktop, public testing::WithParamInterface<WinExecCase> {};

TEST_P(WineWinExec, StartsThePanelOnlyWithoutItsWindowAndRaisesTheCommandWindow) {
    const WinExecCase& c = GetParam();
    TempDir panel("windows-panel");
    fs::copy_file(kPanelStandIn, panel / "KT_Command.exe");
    std::vector<std::string> arguments{"winexec", panel.string()};
    arguments.insert(arguments.end(), c.windows.begin(), c.windows.end());
    const std::string report = call(arguments);

    // WinExec returns 1 in every case, including the one where the panel window is open and
    // nothing is started.
    EXPECT_NE(report.find("result 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find(c.started ? "started 1\n" : "started 0\n"), std::string::npos) << report;
    if (std::find(c.windows.begin(), c.windows.end(), "command") != c.windows.end()) {
        // The probe creates the command window hidden, so visible and topmost here are what
        // WinExec did to it.
        EXPECT_NE(report.find("command_window visible 1 topmost 1\n"), std::string::npos) << report;
    }
    if (c.started) {
        // Started in its own folder.
        ASSERT_TRUE(meridan::testsupport::eventually([&] { return fs::exists(panel / "started.txt"); }));
        EXPECT_TRUE(meridan::testsupport::eventually([&] {
            const auto folder = readFile(panel / "started.txt");
            return folder && folder->ends_with(panel.path().filename().string());
        }));
    }
}

// Only the case with the panel window open expects no start; a command window alone does not
// prevent one.
INSTANTIATE_TEST_SUITE_P(Cases, WineWinExec,
                         testing::Values(WinExecCase{"no_panel", {}, true},
                                         WinExecCase{"no_panel_command_window", {"command"}, true},
                                         WinExecCase{"panel_running", {"panel", "command"}, false}),
                         [](const testing::TestParamInfo<WinExecCase>& info) {
                             return std::string(info.param.label);
                         });

// Under Wine on Linux, a folder with the Linux panel (no KT_Command.exe) gets that program started.
TEST_F(WineDesktop, WinExecStartsALinuxPanelUnderWine) {
    TempDir panel("windows-linux-panel");
    ASSERT_TRUE(writeFile(panel / "KT_Command", "#!/bin/sh\npwd > started.txt\n"));
    // owner_all includes the execute bit, without which the script could not be run.
    fs::permissions(panel / "KT_Command", fs::perms::owner_all);
    EXPECT_TRUE(call({"winexec", panel.string()}).starts_with("result 1\n"));
    ASSERT_TRUE(meridan::testsupport::eventually([&] { return fs::exists(panel / "started.txt"); }));
    EXPECT_TRUE(meridan::testsupport::eventually(
        [&] { return readFile(panel / "started.txt") == panel.string() + "\n"; }));
}

}  // namespace
