#pragma once
// How the simulator is started. The command line names the panel and, optionally, the terminal folder;
// everything else, the panel's address included, may come from the folder's terminal.ini, so that a copy
// named terminal.exe in a terminal folder runs with no arguments at all (as the panel's rule distribution
// starts it). Command-line values win over the file's.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "termsim/terminal.h"

namespace meridan::termsim {

struct PanelAddress {
    std::string host;
    int port = 0;
    friend bool operator==(const PanelAddress&, const PanelAddress&) = default;
};

// "HOST:PORT" ("127.0.0.1:5001", "localhost:5001", "[::1]:5001"); port 1..65535.
std::optional<PanelAddress> parsePanelAddress(std::string_view text);

struct Arguments {
    std::optional<PanelAddress> panel;
    std::optional<std::filesystem::path> folder;
    std::optional<std::uint64_t> seed;
    std::optional<int> tickMs;
    std::optional<std::filesystem::path> log;
    bool help = false;
};

struct ParsedArguments {
    Arguments arguments;
    std::string error;  // empty when the arguments are usable
};

// The arguments after the program name: --panel HOST:PORT, --dir T, --seed N, --tick-ms N, --log FILE,
// --help; each value also as --name=value.
ParsedArguments parseArguments(std::span<const std::string_view> arguments);

std::string usageText();

// terminal.ini: "key = value" lines; blank lines and lines starting with "#" or ";" are skipped. Keys are
// taken as written (lower case by convention); a later line wins.
struct IniFile {
    std::map<std::string, std::string> values;
    std::vector<std::string> issues;  // lines that are not "key = value"
};
IniFile parseIni(std::string_view text);

struct SimulatorSettings {
    PanelAddress panel;
    int tickMs = 1000;
    std::filesystem::path log;  // received commands, one per line
    TerminalSetup terminal;
};

struct ResolvedSettings {
    SimulatorSettings settings;
    std::string error;                  // empty when the simulator can start
    std::vector<std::string> warnings;  // unknown keys, lines that are not settings
};

// Combines the arguments with the folder's settings file (its text, or nothing when there is none). folder
// must be absolute; relative paths in the file are taken from it, on the command line from the current
// directory (which the caller has already applied).
ResolvedSettings resolveSettings(const Arguments& arguments, const std::filesystem::path& folder,
                                 const std::optional<std::string>& iniText);

inline constexpr int kMinTickMs = 10;
inline constexpr int kMaxTickMs = 60000;

}  // namespace meridan::termsim
