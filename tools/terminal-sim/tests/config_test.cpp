/*
 * Covers the simulator's setup chain: panel addresses, command-line arguments, the INI reader, and
 * resolveSettings. resolveSettings merges defaults, the terminal.ini text and the arguments. The
 * command line overrides the file, and a bad value in the file is an error even when the command
 * line supplies the panel.
 */
#include "termsim/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace meridan::termsim {
namespace {

namespace fs = std::filesystem;

TEST(PanelAddress, HostAndPort) {
    EXPECT_EQ(parsePanelAddress("127.0.0.1:5001"), (PanelAddress{"127.0.0.1", 5001}));
    EXPECT_EQ(parsePanelAddress("localhost:65535"), (PanelAddress{"localhost", 65535}));
    // A bracketed IPv6 host loses its brackets.
    EXPECT_EQ(parsePanelAddress("[::1]:5001"), (PanelAddress{"::1", 5001}));
    // The port must be plain digits from 1 to 65535, with no sign. Both a host and a port are
    // required.
    for (const char* bad :
         {"", "127.0.0.1", ":5001", "host:0", "host:65536", "host:-1", "host:+5", "host:50x"})
        EXPECT_EQ(parsePanelAddress(bad), std::nullopt) << bad;
}

struct ArgumentsCase {
    std::string name;
    std::vector<std::string_view> args;
    // An empty error means the arguments must be accepted with no error at all.
    std::string error;  // a part of it; empty when the arguments are usable
};

class ArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ArgumentsTest, AcceptsOrExplains) {
    const ParsedArguments parsed = parseArguments(GetParam().args);
    if (GetParam().error.empty())
        EXPECT_EQ(parsed.error, "");
    else
        EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
}

// Options may be given as "--key value" or "--key=value". tick-ms is bounded, and the seed must
// not be negative.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentsTest,
    ::testing::Values(ArgumentsCase{"none", {}, ""},
                      ArgumentsCase{"all",
                                    {"--panel", "127.0.0.1:5001", "--dir", "T", "--seed", "3", "--tick-ms",
                                     "200", "--log", "r.log"},
                                    ""},
                      ArgumentsCase{"with_equals", {"--panel=127.0.0.1:5001", "--tick-ms=50"}, ""},
                      ArgumentsCase{"unknown", {"--port", "5001"}, "unknown argument --port"},
                      ArgumentsCase{"missing_value", {"--panel"}, "--panel needs a value"},
                      ArgumentsCase{"bad_address", {"--panel", "5001"}, "HOST:PORT"},
                      ArgumentsCase{"tick_too_short", {"--tick-ms", "5"}, "10 to 60000"},
                      ArgumentsCase{"negative_seed", {"--seed", "-1"}, "--seed"}),
    [](const auto& info) { return info.param.name; });

TEST(Arguments, ValuesAreKept) {
    const std::vector<std::string_view> args = {"--panel", "localhost:5002", "--dir", "T1",        "--seed",
                                                "9",       "--tick-ms=250",  "--log", "/tmp/x.log"};
    // The values land unchanged in their fields, and the seed becomes unsigned.
    const Arguments a = parseArguments(args).arguments;
    EXPECT_EQ(a.panel, (PanelAddress{"localhost", 5002}));
    EXPECT_EQ(a.folder, fs::path("T1"));
    EXPECT_EQ(a.seed, 9u);
    EXPECT_EQ(a.tickMs, 250);
    EXPECT_EQ(a.log, fs::path("/tmp/x.log"));
}

TEST(Ini, KeyValueLinesAndComments) {
    const IniFile ini =
        parseIni("# settings\n; also a comment\n panel = 127.0.0.1:5001 \n\nname=T1 EURUSD\r\nbroken\n");
    EXPECT_EQ(ini.values.at("panel"), "127.0.0.1:5001");
    EXPECT_EQ(ini.values.at("name"), "T1 EURUSD");
    ASSERT_EQ(ini.issues.size(), 1u);
    EXPECT_NE(ini.issues[0].find("line 6"), std::string::npos);
}

TEST(Settings, TheFileSetsAndTheCommandLineWins) {
    const fs::path folder = "/demo/T1";
    const std::string ini =
        "panel = 127.0.0.1:5001\nseed = 4\ntick-ms = 500\nlog = logs/in.log\nname = Demo 1\nsymbol = GBPUSD\n"
        "price = 1.265\ndigits = 3\nbalance = 5000\nsound-mask = 5\naccount-name = Ann\naccount-number = 77\n"
        "colour = blue\n";
    ResolvedSettings r = resolveSettings({}, folder, ini);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.settings.panel, (PanelAddress{"127.0.0.1", 5001}));
    EXPECT_EQ(r.settings.tickMs, 500);
    // A relative log path is resolved against the terminal folder.
    EXPECT_EQ(r.settings.log, folder / "logs/in.log");
    const TerminalSetup& t = r.settings.terminal;
    EXPECT_EQ(t.folder, folder);
    EXPECT_EQ(t.seed, 4u);
    EXPECT_EQ(t.name, "Demo 1");
    EXPECT_EQ(t.symbol, "GBPUSD");
    EXPECT_EQ(t.price, 1.265);
    EXPECT_EQ(t.digits, 3);
    // With digits 3 the pip comes out as 0.01.
    EXPECT_DOUBLE_EQ(t.pip, 0.01);
    EXPECT_EQ(t.balance, 5000.0);
    EXPECT_EQ(t.soundMask, 5);
    EXPECT_EQ(t.accountName, "Ann");
    EXPECT_EQ(t.accountNumber, "77");
    // An unknown key is a warning, not an error.
    EXPECT_EQ(r.warnings, std::vector<std::string>{"terminal.ini: unknown key colour"});

    Arguments a;
    a.panel = PanelAddress{"localhost", 6000};
    a.seed = 8;
    a.tickMs = 20;
    a.log = "/tmp/other.log";
    // The second call shows the arguments overriding the file's panel, seed, tick-ms and log.
    r = resolveSettings(a, folder, ini);
    EXPECT_EQ(r.settings.panel, (PanelAddress{"localhost", 6000}));
    EXPECT_EQ(r.settings.terminal.seed, 8u);
    EXPECT_EQ(r.settings.tickMs, 20);
    EXPECT_EQ(r.settings.log, fs::path("/tmp/other.log"));
}

TEST(Settings, DefaultsWithoutAFile) {
    Arguments a;
    a.panel = PanelAddress{"127.0.0.1", 5001};
    const ResolvedSettings r = resolveSettings(a, "/demo/T2", std::nullopt);
    ASSERT_EQ(r.error, "");
    // Without a file, defaults apply: a 1000 ms tick, a log under the folder's experts/files, the
    // folder's last component as the name, seed 1 and pip 0.0001.
    EXPECT_EQ(r.settings.tickMs, 1000);
    EXPECT_EQ(r.settings.log, fs::path("/demo/T2/experts/files/received.log"));
    EXPECT_EQ(r.settings.terminal.name, "T2");
    EXPECT_EQ(r.settings.terminal.seed, 1u);
    EXPECT_DOUBLE_EQ(r.settings.terminal.pip, 0.0001);
}

TEST(Settings, RefusesWhatItCannotUse) {
    // The panel address is required from somewhere, and an address without a port is refused.
    EXPECT_NE(resolveSettings({}, "/demo/T1", std::nullopt).error.find("no panel address"),
              std::string::npos);
    EXPECT_NE(resolveSettings({}, "/demo/T1", "panel = nowhere\n").error.find("panel needs HOST:PORT"),
              std::string::npos);
    // A negative price and a symbol with a space are both refused.
    EXPECT_NE(resolveSettings({}, "/demo/T1", "panel = h:1\nprice = -1\n").error.find("price"),
              std::string::npos);
    EXPECT_NE(resolveSettings({}, "/demo/T1", "panel = h:1\nsymbol = EUR USD\n").error.find("symbol"),
              std::string::npos);
    // A bad value in the file is an error even when the command line names the panel.
    Arguments a;
    a.panel = PanelAddress{"127.0.0.1", 5001};
    EXPECT_NE(resolveSettings(a, "/demo/T1", "tick-ms = 0\n").error.find("tick-ms"), std::string::npos);
}

}  // namespace
}  // namespace meridan::termsim
