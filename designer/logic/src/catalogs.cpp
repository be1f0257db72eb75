/*
 * Parses the three catalog texts into entries plus issues, keeps objects, signals and per-object
 * links together in Catalogs, and wraps each parse in a loader that reads the file.
 * forEachDataLine skips the header line and reports empty lines, and takeText cuts over-long names
 * and labels. links_ holds one list per object and is emptied whenever the signals change or a
 * link file is applied, so its positions always index the current signals_. Objects must be loaded
 * first because they size links_; signals then clear the links, and the object-signal file fills
 * them.
 */
#include "designer/catalogs.h"

#include <cstdint>
#include <string>

#include "designer/text_util.h"
#include "platform/textfile.h"

namespace meridan::designer {

namespace {

std::string takeText(std::string_view text, std::size_t maxLength, std::size_t line, std::string_view what,
                     std::vector<FileIssue>& issues) {
    // Only texts that are too long are reported. A 60-character name, for example, gives "name
    // longer than 49 characters, cut", and cutText keeps at most 49 bytes.
    if (text.size() > maxLength) {
        issues.push_back(
            {line, std::string(what) + " longer than " + std::to_string(maxLength) + " characters, cut"});
    }
    return cutText(text, maxLength);
}

// Calls take(fields, lineNumber) for every non-empty line after the header.
template <typename Take>
void forEachDataLine(std::string_view text, std::vector<FileIssue>& issues, Take take) {
    const auto lines = splitLines(text);
    // Starting at 1 skips the header unread. Issues use i + 1 so that lines count from 1, and an
    // empty text yields no data lines at all.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            issues.push_back({i + 1, "empty line skipped"});
            continue;
        }
        // Lines reaching here are not empty, and splitFields always returns at least one field, so
        // the callbacks can read fields[0] without a check.
        take(splitFields(lines[i]), i + 1);
    }
}

std::string_view fieldOrEmpty(const std::vector<std::string_view>& fields, std::size_t k) {
    // A short line gives empty texts for its missing fields instead of reading past the vector.
    return k < fields.size() ? fields[k] : std::string_view{};
}

}  // namespace

CatalogContent<ObjectEntry> parseObjects(std::string_view text) {
    CatalogContent<ObjectEntry> content;
    forEachDataLine(text, content.issues, [&](const std::vector<std::string_view>& fields, std::size_t line) {
        ObjectEntry entry;
        // Field 1 of an object line is never read. A number that is not numeric reads as 0.
        entry.number = readInt(fields[0]);
        entry.label =
            takeText(fieldOrEmpty(fields, 2), kCatalogLabelMaxLength, line, "label", content.issues);
        entry.name = takeText(fieldOrEmpty(fields, 3), kCatalogNameMaxLength, line, "name", content.issues);
        content.entries.push_back(std::move(entry));
    });
    return content;
}

CatalogContent<SignalEntry> parseSignals(std::string_view text) {
    CatalogContent<SignalEntry> content;
    forEachDataLine(text, content.issues, [&](const std::vector<std::string_view>& fields, std::size_t line) {
        SignalEntry entry;
        entry.number = readInt(fields[0]);
        entry.name = takeText(fieldOrEmpty(fields, 1), kCatalogNameMaxLength, line, "name", content.issues);
        entry.label =
            takeText(fieldOrEmpty(fields, 2), kCatalogLabelMaxLength, line, "label", content.issues);
        content.entries.push_back(std::move(entry));
    });
    return content;
}

void Catalogs::replaceObjects(std::vector<ObjectEntry> objects) {
    objects_ = std::move(objects);
    // One empty list per object keeps links_ index-parallel to objects_, which linkObjectSignals
    // and linkedSignals both rely on.
    links_.assign(objects_.size(), {});
}

void Catalogs::replaceSignals(std::vector<SignalEntry> entries) {
    signals_ = std::move(entries);
    for (auto& links : links_)
        links.clear();
}

std::vector<FileIssue> Catalogs::linkObjectSignals(std::string_view text) {
    std::vector<FileIssue> issues;
    // Every link is dropped first, so an object that no line of the file names ends up with no
    // links at all.
    for (auto& links : links_)
        links.clear();
    forEachDataLine(text, issues, [&](const std::vector<std::string_view>& fields, std::size_t line) {
        const int objectNumber = readInt(fields[0]);
        const ObjectEntry* object = objectByNumber(objectNumber);
        if (object == nullptr) {
            issues.push_back({line, "object " + std::to_string(objectNumber) +
                                        " is not in the objects catalog, line skipped"});
            return;
        }
        // objectByNumber returns a pointer into objects_, so the difference is the object's index.
        // When two objects share a number, only the first one gets links.
        auto& links = links_[static_cast<std::size_t>(object - objects_.data())];
        // Field j links signal number j - 2. For example, "7,x,0,1,1" links signals 1 and 2 to
        // object 7. Any field that reads as the integer 1, such as "01", counts.
        for (std::size_t j = 2; j < fields.size(); ++j) {
            if (readInt(fields[j]) != 1)
                continue;
            const auto signalNumber = static_cast<long long>(j) - 2;
            // The check against INT32_MAX keeps the narrowing to int from wrapping on very long
            // lines.
            const SignalEntry* signal =
                signalNumber <= INT32_MAX ? signalByNumber(static_cast<int>(signalNumber)) : nullptr;
            if (signal == nullptr) {
                issues.push_back({line, "signal " + std::to_string(signalNumber) +
                                            " is not in the signals catalog, link skipped"});
                continue;
            }
            // A position is stored rather than a pointer, and it stays valid until replaceSignals
            // clears it.
            links.push_back(static_cast<std::size_t>(signal - signals_.data()));
        }
    });
    return issues;
}

const ObjectEntry* Catalogs::objectByNumber(int number) const {
    for (const auto& object : objects_) {
        if (object.number == number)
            return &object;
    }
    return nullptr;
}

const SignalEntry* Catalogs::signalByNumber(int number) const {
    for (const auto& signal : signals_) {
        if (signal.number == number)
            return &signal;
    }
    return nullptr;
}

const ObjectEntry* Catalogs::objectByName(std::string_view name) const {
    for (const auto& object : objects_) {
        if (object.name == name)
            return &object;
    }
    return nullptr;
}

const SignalEntry* Catalogs::signalByName(std::string_view name) const {
    for (const auto& signal : signals_) {
        if (signal.name == name)
            return &signal;
    }
    return nullptr;
}

std::vector<const SignalEntry*> Catalogs::linkedSignals(const ObjectEntry& object) const {
    std::vector<const SignalEntry*> signals;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        // The comparison is by address, so a copy of an entry, even an equal one, matches no
        // object and gets an empty list.
        if (&objects_[i] != &object)
            continue;
        for (std::size_t position : links_[i])
            signals.push_back(&signals_[position]);
        break;
    }
    return signals;
}

namespace {

template <typename Apply>
CatalogLoad loadCatalog(const std::string& path, std::string_view cantOpen, Apply apply) {
    CatalogLoad load;
    auto text = textfile::read(path);
    // When the file cannot be read, apply never runs, so the catalogs keep what they held.
    if (!text) {
        load.error = cantOpenMessage(cantOpen, path);
        return load;
    }
    // ok stays true even when the parse reported issues; only a failed open makes it false.
    load.ok = true;
    load.issues = apply(*text);
    return load;
}

}  // namespace

CatalogLoad loadObjectsFile(Catalogs& catalogs, const std::string& path) {
    return loadCatalog(path, kCantOpenObjects, [&](std::string_view text) {
        auto content = parseObjects(text);
        catalogs.replaceObjects(std::move(content.entries));
        return std::move(content.issues);
    });
}

CatalogLoad loadSignalsFile(Catalogs& catalogs, const std::string& path) {
    return loadCatalog(path, kCantOpenSignals, [&](std::string_view text) {
        auto content = parseSignals(text);
        catalogs.replaceSignals(std::move(content.entries));
        return std::move(content.issues);
    });
}

CatalogLoad loadObjSignalsFile(Catalogs& catalogs, const std::string& path) {
    return loadCatalog(path, kCantOpenObjSignals,
                       [&](std::string_view text) { return catalogs.linkObjectSignals(text); });
}

}  // namespace meridan::designer
