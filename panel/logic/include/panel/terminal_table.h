#pragma once
// The terminal table: one entry (name and TCP port) per line of MR_Symbols.csv, at most ten in use.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "designer/terminal_files.h"

namespace meridan::panel {

inline constexpr std::string_view kSymbolsFileName = "MR_Symbols.csv";
inline constexpr std::string_view kCantOpenSymbols = "Can't open Symbol File ";

// The main window has ten terminal pages; entry k is page k.
inline constexpr std::size_t kMaxTerminals = 10;
// A page's status text "<name> Connected" must fit 99 characters.
inline constexpr std::size_t kMaxTerminalNameLength = 89;

struct TerminalEntry {
    std::string name;  // tab text, taken as written (spaces included)
    int port = 0;      // TCP port the panel listens on for this terminal
    friend bool operator==(const TerminalEntry&, const TerminalEntry&) = default;
};

struct TerminalTable {
    std::vector<TerminalEntry> entries;
    // Every line not used as written, and why: empty lines (skipped), the entry without a name that ends the
    // list and the lines after it, lines beyond the tenth entry, names cut to 89 characters, ports that
    // cannot be listened on, and entries that share an earlier entry's port (they never receive a
    // connection).
    std::vector<designer::FileIssue> issues;
};

// Reads the table from a text in memory form. Per line: split at commas; field 0 is the name; every further
// field is read as a decimal integer into the port, so the last one wins; a line without a comma has port 0.
// The list ends at the first line whose name is empty.
TerminalTable parseSymbols(std::string_view text);

// "<home>/experts/files/MR_Symbols.csv", home being the panel program's folder.
std::string symbolsFilePath(std::string_view home);

struct SymbolsLoad {
    bool ok = false;
    std::string error;  // the "MR_Command Error" text when !ok
    TerminalTable table;
};

// Reads the symbols file in text mode. A file that cannot be opened leaves the table empty.
SymbolsLoad loadSymbolsFile(const std::string& path);

// First entry listening on port; nothing when none does.
std::optional<std::size_t> entryForPort(std::span<const TerminalEntry> entries, int port);

}  // namespace meridan::panel
