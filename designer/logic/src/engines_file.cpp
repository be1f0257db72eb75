/*
 * Reads and writes the engines file: a header line followed by one comma-separated row of
 * kEngineFieldCount fields per engine. parseEngines turns text into records and collects issues
 * numbered by line instead of failing, and formatEngines writes the reverse. The load and save
 * wrappers add file access through textfile, plus an error text built from a fixed sentence and
 * the path.
 */
#include "designer/engines_file.h"

#include <algorithm>
#include <string>

#include "designer/text_util.h"
#include "platform/textfile.h"

namespace meridan::designer {

// kTerminalFilesFolder is appended straight before the file name, with no separator added between
// them.
std::string terminalFilePath(std::string_view terminalPath, std::string_view fileName) {
    std::string path(terminalPath);
    path += '/';
    path += kTerminalFilesFolder;
    path += fileName;
    return path;
}

std::string cantOpenMessage(std::string_view sentence, std::string_view path) {
    std::string message(sentence);
    message += ' ';
    message += path;
    return message;
}

EnginesContent parseEngines(std::string_view text) {
    EnginesContent content;
    const auto lines = splitLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t lineNumber = i + 1;
        const std::string_view line = lines[i];
        if (line.empty()) {
            content.issues.push_back({lineNumber, "empty line skipped"});
            continue;
        }
        const auto fields = splitFields(line);
        // A short row is kept with its trailing fields left empty and a long row loses its extra
        // fields; both are reported but still give an engine.
        if (fields.size() < kEngineFieldCount) {
            content.issues.push_back(
                {lineNumber, std::to_string(fields.size()) + " fields, the missing ones left empty"});
        } else if (fields.size() > kEngineFieldCount) {
            content.issues.push_back(
                {lineNumber, std::to_string(fields.size()) + " fields, those after field 41 ignored"});
        }
        EngineRecord record;
        const std::size_t used = std::min<std::size_t>(fields.size(), kEngineFieldCount);
        for (std::size_t k = 0; k < used; ++k) {
            // Split at commas and lines, a field holds neither, so only the length can be out of bounds.
            if (record.setField(static_cast<int>(k), fields[k]) == EngineRecord::SetResult::Cut) {
                // The issue names the field, e.g. B_TP, taken from engineFieldName.
                content.issues.push_back({lineNumber, std::string(engineFieldName(static_cast<int>(k))) +
                                                          " longer than 49 characters, cut"});
            }
        }
        content.engines.push_back(std::move(record));
    }
    return content;
}

std::string formatEngines(std::span<const EngineRecord> engines) {
    // The header is always written fresh from kEnginesHeader, and every row ends with a newline,
    // including the last.
    std::string text(kEnginesHeader);
    text += '\n';
    for (const auto& engine : engines) {
        for (int k = 0; k < kEngineFieldCount; ++k) {
            if (k > 0)
                text += ',';
            text += engine.field(k);
        }
        text += '\n';
    }
    return text;
}

EnginesLoad loadEnginesFile(const std::string& path) {
    EnginesLoad load;
    auto text = textfile::read(path);
    // Only a read failure leaves ok false; a readable file always loads, even with issues.
    if (!text) {
        load.error = cantOpenMessage(kCantOpenEngines, path);
        return load;
    }
    load.ok = true;
    load.content = parseEngines(*text);
    return load;
}

SaveResult saveEnginesFile(const std::string& path, std::span<const EngineRecord> engines) {
    SaveResult result;
    // On failure only the error is set, and ok stays false.
    if (!textfile::replace(path, formatEngines(engines))) {
        result.error = cantOpenMessage(kCantWriteEngines, path);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace meridan::designer
