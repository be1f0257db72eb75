/*
 * Parses the symbols file into at most kMaxTerminals name and port entries, recording an issue for
 * each problem, tagged with its 1-based line number. loadSymbolsFile reads the file and hands its
 * text to parseSymbols. entryForPort finds the first entry with a given port; it is used here to
 * warn about duplicate ports and matches the way connections are assigned.
 */
#include "panel/terminal_table.h"

#include "designer/text_util.h"
#include "platform/textfile.h"

namespace meridan::panel {

using designer::FileIssue;

// Empty lines are skipped. A line with an empty first field ends the list. Lines past the limit
// are reported one by one but not used. Entries with a bad or duplicate port are still added, with
// a warning.
TerminalTable parseSymbols(std::string_view text) {
    TerminalTable table;
    const auto lines = designer::splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t lineNumber = i + 1;
        if (lines[i].empty()) {
            table.issues.push_back({lineNumber, "empty line skipped"});
            continue;
        }
        const auto fields = designer::splitFields(lines[i]);
        if (fields[0].empty()) {
            std::string text = "entry without a name ends the terminal list";
            const std::size_t rest = lines.size() - lineNumber;
            if (rest > 0)
                text += "; the " + std::to_string(rest) + " line(s) after it are not used";
            table.issues.push_back({lineNumber, std::move(text)});
            break;
        }
        // The check comes before the entry is built, so lines past the limit get no name or port
        // checks.
        if (table.entries.size() == kMaxTerminals) {
            table.issues.push_back(
                {lineNumber, "more than 10 terminals, entry " + std::string(fields[0]) + " not used"});
            continue;
        }
        TerminalEntry entry;
        entry.name = designer::cutText(fields[0], kMaxTerminalNameLength);
        if (entry.name.size() < fields[0].size()) {
            table.issues.push_back({lineNumber, "name longer than 89 characters, cut to " + entry.name});
        }
        if (fields.size() == 1) {
            table.issues.push_back({lineNumber, "no port given, " + entry.name + " listens on port 0"});
        }
        // Each field after the name overwrites the port, so "A 100 200" ends up on port 200.
        for (std::size_t k = 1; k < fields.size(); ++k)
            entry.port = designer::readInt(fields[k]);
        if (entry.port < 0 || entry.port > 65535) {
            table.issues.push_back({lineNumber, "port " + std::to_string(entry.port) + " of " + entry.name +
                                                    " is not a TCP port, nothing can connect"});
        }
        if (auto earlier = entryForPort(table.entries, entry.port)) {
            table.issues.push_back(
                {lineNumber, entry.name + " has the port of " + table.entries[*earlier].name +
                                 ", connections on it go to " + table.entries[*earlier].name});
        }
        table.entries.push_back(std::move(entry));
    }
    return table;
}

std::string symbolsFilePath(std::string_view home) {
    return designer::terminalFilePath(home, kSymbolsFileName);
}

// On a read failure, ok stays false and error names the path. Parse issues never make the load
// fail.
SymbolsLoad loadSymbolsFile(const std::string& path) {
    SymbolsLoad load;
    auto text = textfile::read(path);
    if (!text) {
        load.error = designer::cantOpenMessage(kCantOpenSymbols, path);
        return load;
    }
    load.ok = true;
    load.table = parseSymbols(*text);
    return load;
}

std::optional<std::size_t> entryForPort(std::span<const TerminalEntry> entries, int port) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].port == port)
            return i;
    }
    return std::nullopt;
}

}  // namespace meridan::panel
