/*
 * Reads the simulator's settings from the command-line arguments and from the folder's
 * terminal.ini, and merges them into SimulatorSettings. parseArguments and parseIni only collect
 * values and report problems; the arguments stop at their first problem. resolveSettings starts
 * from defaults derived from the folder and applies the ini values. It then derives pip, spread
 * and step size from the digits, and lets the arguments override panel, seed, tick and log. A
 * panel address must come from one of the two sources, or resolving fails.
 */
#include "termsim/config.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "designer/text_util.h"
#include "termsim/commands.h"
#include "termsim/terminal_folder.h"

namespace meridan::termsim {

namespace {

// Strips spaces, tabs and the CR left by CRLF line ends; an all-blank text gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Accepts kMinTickMs to kMaxTickMs inclusive, checked on the 64-bit value before it is narrowed to
// int.
std::optional<int> tickValue(std::string_view text) {
    const auto value = parseInteger(text);
    if (!value || *value < kMinTickMs || *value > kMaxTickMs)
        return std::nullopt;
    return static_cast<int>(*value);
}

// A negative number is refused before the conversion to unsigned, so "-1" cannot wrap to a huge
// seed.
std::optional<std::uint64_t> seedValue(std::string_view text) {
    const auto value = parseInteger(text);
    if (!value || *value < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*value);
}

}  // namespace

std::optional<PanelAddress> parsePanelAddress(std::string_view text) {
    // Splitting at the last colon keeps a bracketed IPv6 host whole: "[::1]:9000" gives host "::1"
    // and port 9000.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const auto port = parseInteger(text.substr(colon + 1));
    // parseInteger would accept "+80", so a signed port is refused here. The check on !port comes
    // first, so an empty port never indexes past the text.
    if (host.empty() || !port || *port < 1 || *port > 65535 || text[colon + 1] == '+' ||
        text[colon + 1] == '-')
        return std::nullopt;
    return PanelAddress{std::string(host), static_cast<int>(*port)};
}

ParsedArguments parseArguments(std::span<const std::string_view> arguments) {
    ParsedArguments parsed;
    Arguments& a = parsed.arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        std::optional<std::string_view> value;
        // Only "--" options split at "=", so "--seed=3" gives name "--seed" and value "3", while
        // "-h=1" stays whole and is reported as unknown.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" || name == "-h") {
            a.help = true;
            continue;
        }
        static constexpr std::array<std::string_view, 5> kWithValue = {"--panel", "--dir", "--seed",
                                                                       "--tick-ms", "--log"};
        if (std::find(kWithValue.begin(), kWithValue.end(), name) == kWithValue.end()) {
            parsed.error = "unknown argument " + std::string(name);
            return parsed;
        }
        // Without "=", the next argument is taken as the value even when it looks like an option:
        // "--dir --seed" makes "--seed" the folder.
        if (!value) {
            if (i + 1 >= arguments.size()) {
                parsed.error = std::string(name) + " needs a value";
                return parsed;
            }
            value = arguments[++i];
        }
        if (name == "--panel") {
            a.panel = parsePanelAddress(*value);
            if (!a.panel)
                parsed.error = "--panel needs HOST:PORT, not " + std::string(*value);
        } else if (name == "--dir") {
            if (value->empty())
                parsed.error = "--dir needs a folder";
            a.folder = std::filesystem::path(*value);
        } else if (name == "--seed") {
            a.seed = seedValue(*value);
            if (!a.seed)
                parsed.error = "--seed needs a whole number of 0 or more, not " + std::string(*value);
        } else if (name == "--tick-ms") {
            a.tickMs = tickValue(*value);
            if (!a.tickMs)
                parsed.error = "--tick-ms needs " + std::to_string(kMinTickMs) + " to " +
                               std::to_string(kMaxTickMs) + ", not " + std::string(*value);
        } else {
            if (value->empty())
                parsed.error = "--log needs a file";
            a.log = std::filesystem::path(*value);
        }
        // The first error ends parsing and later arguments are never read. An option given twice
        // keeps its last value.
        if (!parsed.error.empty())
            return parsed;
    }
    return parsed;
}

std::string usageText() {
    return "usage: terminal-sim [--panel HOST:PORT] [--dir FOLDER] [--seed N] [--tick-ms N] [--log FILE]\n"
           "\n"
           "Stands in for a trading terminal and its expert: connects to the panel at HOST:PORT and\n"
           "keeps a simulated market, account and sessions driven by FOLDER/MR_EntryRules.so.\n"
           "\n"
           "  --panel HOST:PORT  the panel's port for this terminal (else \"panel\" in FOLDER/terminal.ini)\n"
           "  --dir FOLDER       the terminal folder (default: the folder of the program)\n"
           "  --seed N           market seed; the same seed gives the same market (default 1)\n"
           "  --tick-ms N        milliseconds between snapshots, 10 to 60000 (default 1000)\n"
           "  --log FILE         where received commands are appended, one per line\n"
           "                     (default FOLDER/experts/files/received.log)\n"
           "\n"
           "FOLDER/terminal.ini may set: panel, seed, tick-ms, log, name, company, account-name,\n"
           "account-number, symbol, price, digits, balance, sound-mask.\n";
}

// Issues use 1-based line numbers. The key ends at the first "=", so "a = b = c" stores "b = c",
// and a repeated key keeps its last value.
IniFile parseIni(std::string_view text) {
    IniFile ini;
    const auto lines = designer::splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim(lines[i]);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        const auto equals = line.find('=');
        const std::string_view key = equals == std::string_view::npos ? line : trim(line.substr(0, equals));
        if (equals == std::string_view::npos || key.empty()) {
            ini.issues.push_back("line " + std::to_string(i + 1) +
                                 " is not \"key = value\": " + std::string(line));
            continue;
        }
        ini.values[std::string(key)] = std::string(trim(line.substr(equals + 1)));
    }
    return ini;
}

ResolvedSettings resolveSettings(const Arguments& arguments, const std::filesystem::path& folder,
                                 const std::optional<std::string>& iniText) {
    ResolvedSettings resolved;
    SimulatorSettings& s = resolved.settings;
    TerminalSetup& t = s.terminal;
    t.folder = folder;
    // The default name is the folder's last component: folder "/x/T" gives name "T".
    t.name = folder.filename().string();
    s.log = folder / kFilesFolder / kReceivedLogName;

    std::optional<PanelAddress> panel;
    if (iniText) {
        IniFile ini = parseIni(*iniText);
        for (auto& issue : ini.issues)
            resolved.warnings.push_back(std::string(kSettingsFileName) + ": " + issue);
        // Only the first bad ini value becomes the error. Reading still goes on, so later unknown
        // keys still add warnings.
        const auto bad = [&](const std::string& key, const std::string& need) {
            if (resolved.error.empty())
                resolved.error = std::string(kSettingsFileName) + ": " + key + " needs " + need + ", not \"" +
                                 ini.values[key] + "\"";
        };
        for (const auto& [key, value] : ini.values) {
            if (key == "panel") {
                panel = parsePanelAddress(value);
                if (!panel)
                    bad(key, "HOST:PORT");
            } else if (key == "seed") {
                if (const auto seed = seedValue(value))
                    t.seed = *seed;
                else
                    bad(key, "a whole number of 0 or more");
            } else if (key == "tick-ms") {
                if (const auto tick = tickValue(value))
                    s.tickMs = *tick;
                else
                    bad(key, std::to_string(kMinTickMs) + " to " + std::to_string(kMaxTickMs));
            } else if (key == "log") {
                if (value.empty())
                    bad(key, "a file");
                else
                    s.log = folder / value;  // an absolute value replaces the folder
            } else if (key == "name") {
                t.name = value;
            } else if (key == "company") {
                t.company = value;
            } else if (key == "account-name") {
                t.accountName = value;
            } else if (key == "account-number") {
                t.accountNumber = value;
            } else if (key == "symbol") {
                // A name that is empty or holds a space or "]" is refused.
                if (value.empty() || value.find_first_of(" ]") != std::string::npos)
                    bad(key, "a name without spaces");
                else
                    t.symbol = value;
            } else if (key == "price") {
                const auto price = parseDecimal(value);
                if (!price || *price <= 0)
                    bad(key, "a price above 0");
                else
                    t.price = *price;
            } else if (key == "digits") {
                const auto digits = parseInteger(value);
                if (!digits || *digits < 1 || *digits > 6)
                    bad(key, "1 to 6");
                else
                    t.digits = static_cast<int>(*digits);
            } else if (key == "balance") {
                const auto balance = parseDecimal(value);
                if (!balance || *balance < 0)
                    bad(key, "an amount of 0 or more");
                else
                    t.balance = *balance;
            } else if (key == "sound-mask") {
                const auto mask = parseInteger(value);
                if (!mask || *mask < 0 || *mask > 15)
                    bad(key, "0 to 15");
                else
                    t.soundMask = static_cast<int>(*mask);
            } else {
                resolved.warnings.push_back(std::string(kSettingsFileName) + ": unknown key " + key);
            }
        }
    }
    // Prices of fewer digits move in bigger steps: one pip is ten points on five digits and on three.
    const int pipDigits = t.digits == 5 || t.digits == 3 ? t.digits - 1 : t.digits;
    // For example, digits 5 gives pipDigits 4, pip 0.0001, spread 0.00015 and step 0.00006, the
    // TerminalSetup defaults; digits 2 gives pip 0.01.
    t.pip = std::pow(10.0, -pipDigits);
    t.spread = 1.5 * t.pip;
    t.stepSize = 0.6 * t.pip;

    // Arguments are applied after the ini, so the command line wins: ini seed 3 with --seed 9
    // gives 9.
    if (arguments.panel)
        panel = arguments.panel;
    if (arguments.seed)
        t.seed = *arguments.seed;
    if (arguments.tickMs)
        s.tickMs = *arguments.tickMs;
    if (arguments.log)
        s.log = *arguments.log;
    // An ini error is returned even when an argument supplies the same key, so a bad tick-ms in
    // terminal.ini still fails with --tick-ms given.
    if (!resolved.error.empty())
        return resolved;
    // There is no default address; one must come from --panel or from the ini's "panel" key.
    if (!panel) {
        resolved.error = "no panel address: give --panel HOST:PORT or set \"panel = HOST:PORT\" in " +
                         (folder / kSettingsFileName).string();
        return resolved;
    }
    s.panel = *panel;
    return resolved;
}

}  // namespace meridan::termsim
