/*
 * Builds a demo installation on disk: the panel's symbol table under the home folder, then for
 * each port a terminal folder with its settings, engines, signal filters, catalogs and tone
 * sounds. The text pieces are built in memory by pure functions that index a fixed market table by
 * terminal number, so the same terminal number always yields the same symbol, price and account.
 * After the files are written, the rule kit is installed by running a script, the entry-rules
 * library is built with make or copied in, and the simulator is put in place. Errors are collected
 * per step, and a terminal whose kit or rules step fails skips its remaining steps.
 */
#include "demo/demo_folders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>

#include "designer/engines_file.h"
#include "panel/terminal_table.h"
#include "platform/textfile.h"
#include "termsim/signal_filters.h"
#include "termsim/terminal_folder.h"

extern char** environ;

namespace meridan::demo {

namespace fs = std::filesystem;
using designer::EngineRecord;

namespace {

// One market per terminal number; digits is the count of decimals in price, e.g. "149.500" has 3.
constexpr std::array<DemoMarket, kMaxTerminals> kMarkets = {{
    {"EURUSD", "1.08500", 5},
    {"GBPUSD", "1.26500", 5},
    {"USDJPY", "149.500", 3},
    {"AUDUSD", "0.65800", 5},
    {"USDCHF", "0.88200", 5},
    {"EURJPY", "161.200", 3},
    {"USDCAD", "1.35600", 5},
    {"NZDUSD", "0.61200", 5},
    {"EURGBP", "0.85700", 5},
    {"GBPJPY", "188.300", 3},
}};

// Tones of the four sounds the expert asks for.
constexpr std::array<double, 4> kToneFrequencies = {660.0, 440.0, 880.0, 330.0};

// Appends the low `bytes` bytes of value, lowest first: 0x1234 with 2 bytes gives 0x34 then 0x12.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Runs a program and waits for it; its output is returned for the error text.
int run(const std::vector<std::string>& argv, std::string& output) {
    // Both pipe ends are close-on-exec so the child keeps only the duplicates on stdout and
    // stderr; dup2 clears the flag on those targets.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        output = std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH, which is how "bash" and "make" are found. On
    // failure it returns the error number rather than setting errno.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end must be closed before reading, or read would never see end of file
    // after the child exits.
    if (spawned != 0) {
        ::close(pipeFds[0]);
        output = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return -1;
    }
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waitpid, so a child with more output than the pipe holds cannot
    // block forever; reads interrupted by a signal are retried.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as -1, the same as a spawn failure, so callers only test
    // for zero.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A copy that replaces the target only once it is whole, so a running copy of a program is never
// overwritten in place.
bool copyReplacing(const fs::path& from, const fs::path& to, fs::perms perms, std::string& error) {
    // For T1/terminal.exe the copy goes to T1/terminal.exe.new first; rename then swaps the
    // directory entry, so a process already running the old file keeps its own copy.
    const fs::path temporary = to.string() + ".new";
    std::error_code ec;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::permissions(temporary, perms, ec);
    if (!ec)
        fs::rename(temporary, to, ec);
    // Any failed step removes the partial temporary so no .new file is left behind.
    if (ec) {
        fs::remove(temporary, ec);
        error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

DemoMarket demoMarket(std::size_t terminal) {
    // Wraps past the ten markets, so terminal 10 would get EURUSD again; checkOptions keeps the
    // count within the table.
    return kMarkets[terminal % kMarkets.size()];
}

std::string terminalName(std::size_t terminal) {
    // Terminal 0 gives "T1 EURUSD", terminal 2 gives "T3 USDJPY".
    return "T" + std::to_string(terminal + 1) + " " + std::string(demoMarket(terminal).symbol);
}

std::string checkOptions(const DemoOptions& options) {
    if (options.root.empty())
        return "no root folder";
    // The upper bound matches the market table, so each terminal gets its own symbol.
    if (options.ports.empty() || options.ports.size() > kMaxTerminals)
        return "give 1 to " + std::to_string(kMaxTerminals) + " ports, one per terminal";
    std::set<int> seen;
    for (const int port : options.ports) {
        if (port < 1 || port > 65535)
            return "port " + std::to_string(port) + " is not 1 to 65535";
        // set::insert reports false for a repeat, so the first port seen twice is named.
        if (!seen.insert(port).second)
            return "port " + std::to_string(port) + " is given twice";
    }
    // Spaces, commas and line ends are refused because the host goes into the one-line "panel ="
    // entry of terminal.ini.
    if (options.host.empty() || options.host.find_first_of(" ,\n") != std::string::npos)
        return "the panel host must be a name or address";
    return {};
}

std::string symbolsText(const std::vector<int>& ports) {
    std::string text;
    // Ports {5001, 5002} give "T1 EURUSD,5001" and "T2 GBPUSD,5002", each on its own line.
    for (std::size_t i = 0; i < ports.size(); ++i)
        text += terminalName(i) + "," + std::to_string(ports[i]) + "\n";
    return text;
}

std::string terminalIni(std::size_t terminal, std::string_view host, int port) {
    const DemoMarket market = demoMarket(terminal);
    const std::string number = std::to_string(terminal + 1);
    std::string text =
        "# Simulated terminal " + terminalName(terminal) + " (see tools/terminal-sim/README.md).\n";
    const std::string address =
        host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]" : std::string(host);
    text += "panel = " + address + ":" + std::to_string(port) + "\n";
    text += "name = " + terminalName(terminal) + "\n";
    text += "company = Meridan Demo Broker\n";
    text += "account-name = Demo Trader " + number + "\n";
    // The number is appended to the digits, so terminal 0 gets 700101 and terminal 9 gets 7001010.
    text += "account-number = 70010" + number + "\n";
    text += "symbol = " + std::string(market.symbol) + "\n";
    text += "price = " + std::string(market.price) + "\n";
    text += "digits = " + std::to_string(market.digits) + "\n";
    text += "balance = 10000\n";
    // Seeding with the terminal number keeps each terminal's simulated prices distinct from run to
    // run yet repeatable.
    text += "seed = " + number + "\n";
    text += "tick-ms = 1000\n";
    return text;
}

std::vector<EngineRecord> demoEngines(std::size_t terminal) {
    struct EnginePlan {
        std::string_view rule;
        std::string_view operation;
        std::string_view name;
        std::vector<std::pair<int, std::string_view>> fields;
    };
    // Session take profit and stop loss keep the demo's sessions coming and going.
    const std::vector<std::vector<EnginePlan>> sets = {
        {
            {"B", "BUY", "H4 Trend Buy", {{designer::B_TP, "40"}, {designer::B_SL, "80"}}},
            {"B", "SELL", "H4 Trend Sell", {{designer::B_TP, "40"}, {designer::B_SL, "80"}}},
            {"D", "BUYSELL", "D BUYSELL", {{designer::B_PIPSTEP, "15"}, {designer::B_TP, "60"}}},
            {"R", "BUYSELL", "Range Closer", {{designer::B_ILOT, "0.2"}, {designer::B_SL, "120"}}},
            {"E", "BUY", "E BUY", {{designer::B_DIRECTION, "ANY"}, {designer::B_MAXCOUNT, "4"}}},
        },
        {
            {"B", "BUY", "B BUY", {{designer::B_TP, "30"}, {designer::B_SL, "60"}}},
            {"L", "SELL", "Momentum Sell", {{designer::B_RECOVERYVALUE, "1.5"}, {designer::B_TP, "50"}}},
            {"H", "BUYSELL", "H BUYSELL", {{designer::B_KEEPBUYSELL, "TRUE"}, {designer::B_TP, "80"}}},
            {"I", "BUY", "I BUY", {{designer::B_PIPSTEP, "20"}, {designer::B_SL, "100"}}},
        },
    };
    std::vector<EngineRecord> engines;
    // Terminals alternate between the two sets: T1, T3, ... get the five engines of the first set,
    // T2, T4, ... the four of the second.
    for (const EnginePlan& plan : sets[terminal % sets.size()]) {
        // The name field is set after newEngine, and each planned field afterwards, so a plan's
        // fields override what the new record starts with.
        EngineRecord record = EngineRecord::newEngine(plan.rule, plan.operation);
        record.setField(designer::B_NAME, plan.name);
        for (const auto& [field, text] : plan.fields)
            record.setField(field, text);
        engines.push_back(std::move(record));
    }
    return engines;
}

std::string signalFiltersText() {
    // Period cells M1, M5, M15, M30, H1, H4, D1, W1, MN.
    return "OBJECT,SIGNAL,M1,M5,M15,M30,H1,H4,D1,MN,W1\n"
           "SUPERTREND,TREND_UP,0,0,0,0,1,1,1,0,0\n"
           "SUPERTREND,TREND_DOWN,0,0,0,0,1,1,1,0,0\n"
           "TREND_FILTER,TREND_UP,0,0,0,0,0,1,0,0,0\n"
           "RSI,OVERBOUGHT,0,0,1,1,1,0,0,0,0\n"
           "RSI,OVERSOLD,0,0,1,1,1,0,0,0,0\n"
           "RESISTANCE,BREAK_UP,0,0,0,1,1,1,0,0,0\n"
           "SUPPORT,BREAK_DOWN,0,0,0,1,1,1,0,0,0\n"
           "MOMENTUM,LEVEL,0,0,0,0,0,0,1,0,0\n";
}

std::string toneWav(double frequency, double seconds) {
    constexpr std::uint32_t kRate = 22050;
    // A quarter second gives 5512 frames, since 5512.5 is truncated, and 11024 bytes of samples.
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    std::string data;
    data.reserve(frames * 2);
    // 0.02 s is 441 frames: the envelope rises linearly over the first 441 frames and falls over
    // the last 441.
    const double fade = kRate * 0.02;  // no clicks at either end
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double envelope = std::min({1.0, i / fade, (frames - i) / fade});
        const double sample = 0.4 * envelope * std::sin(2.0 * std::numbers::pi * frequency * i / kRate);
        putLittleEndian(
            data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(sample * 32767))), 2);
    }
    std::string wav = "RIFF";
    // The RIFF size counts everything after this field: "WAVE", the 24-byte format chunk and the
    // 8-byte data header, that is 36, plus the samples.
    putLittleEndian(wav, 36 + static_cast<std::uint32_t>(data.size()), 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);         // format chunk size
    putLittleEndian(wav, 1, 2);          // PCM
    putLittleEndian(wav, 1, 2);          // mono
    putLittleEndian(wav, kRate, 4);      // frames per second
    putLittleEndian(wav, kRate * 2, 4);  // bytes per second
    putLittleEndian(wav, 2, 2);          // bytes per frame
    putLittleEndian(wav, 16, 2);         // bits per sample
    wav += "data";
    putLittleEndian(wav, static_cast<std::uint32_t>(data.size()), 4);
    return wav + data;
}

std::vector<std::string> makeDemoFolders(const DemoOptions& options, std::ostream& progress) {
    std::vector<std::string> errors;
    // Checked again here because callers other than main may pass unchecked options; a bad option
    // writes nothing at all.
    if (const std::string problem = checkOptions(options); !problem.empty())
        return {problem};
    const auto fail = [&](std::string error) { errors.push_back(std::move(error)); };
    const auto write = [&](const fs::path& path, const std::string& text, bool textMode) {
        std::error_code ec;
        // Directory errors are ignored here; a missing folder shows up as the write failure
        // reported just below.
        fs::create_directories(path.parent_path(), ec);
        if (!(textMode ? textfile::replace(path, text) : textfile::replaceBytes(path, text)))
            fail("cannot write " + path.string());
    };

    const fs::path home = options.root / "home" / termsim::kFilesFolder;
    write(home / panel::kSymbolsFileName, symbolsText(options.ports), true);
    progress << "panel home " << (options.root / "home").string() << "\n";

    for (std::size_t i = 0; i < options.ports.size(); ++i) {
        const fs::path folder = options.root / ("T" + std::to_string(i + 1));
        const fs::path files = folder / termsim::kFilesFolder;
        progress << "terminal " << folder.string() << " for port " << options.ports[i] << "\n";
        std::error_code ec;
        fs::create_directories(files, ec);

        write(folder / termsim::kSettingsFileName, terminalIni(i, options.host, options.ports[i]), true);
        const auto engines = demoEngines(i);
        const auto saved = designer::saveEnginesFile((files / designer::kEnginesFileName).string(), engines);
        if (!saved.ok)
            fail(saved.error);
        write(files / termsim::kSignalFiltersFileName, signalFiltersText(), true);
        for (auto& error : termsim::writeCatalogs(files, false))
            fail(std::move(error));
        const auto sounds = termsim::soundFileNames();
        for (std::size_t s = 0; s < sounds.size(); ++s)
            write(folder / termsim::kSoundsFolder / sounds[s], toneWav(kToneFrequencies[s % 4], 0.25), false);

        std::string output;
        // The kit must be installed before the library step, because nothing else here creates
        // rules/Output, and copy_file does not create folders.
        if (run({"bash", options.installKit.string(), folder.string()}, output) != 0) {
            fail("installing the rule kit into " + folder.string() + " failed: " + output);
            // Without the kit this terminal gets no library and no terminal.exe; the loop goes on
            // with the next terminal.
            continue;
        }
        const fs::path rules = files / "rules";
        const fs::path built = rules / "Output" / termsim::kRulesLibraryName;
        std::string error;
        if (options.buildRules) {
            progress << "  building the entry rules with make\n";
            output.clear();
            // The make run is expected to leave its library at rules/Output, the same place the
            // copy below takes it from.
            if (run({"make", "-C", (rules / "input").string(), "all"}, output) != 0) {
                fail("building the entry rules in " + (rules / "input").string() + " failed: " + output);
                continue;
            }
        } else if (!copyReplacing(options.rulesLibrary, built, fs::perms(0755), error)) {
            fail(error);
            continue;
        }
        // The library built or copied into rules/Output is also placed beside terminal.exe.
        if (!copyReplacing(built, folder / termsim::kRulesLibraryName, fs::perms(0755), error))
            fail(error);
        if (!copyReplacing(options.simulator, folder / "terminal.exe", fs::perms(0755), error))
            fail(error);
    }
    return errors;
}

}  // namespace meridan::demo
