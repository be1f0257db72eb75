/*
 * Translates bytes between two named character sets with tables that each hold a forward map
 * (first set to second), a backward map and a flag telling whether the backward map undoes the
 * forward one for every byte. Built-in tables are parsed from generated hex rows on the first call
 * to builtInCodeTables. CodeTables keeps its own tables in own_, and these are searched before the
 * built-ins both by name and by set pair. Own tables come from 16 rows of hex digits (addRows) or
 * from translation text whose first two meaningful lines name the sets and whose later lines are
 * mappings. Loading text onto an existing built-in pair edits an owned copy, so the built-ins
 * themselves never change.
 */
#include "messaging/code_tables.h"

#include <algorithm>
#include <optional>

#include "messaging/report.h"
#include "platform/textfile.h"
#include "xlate/builtin_rows.h"

namespace meridan::messaging {

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character; callers test for <
// 0 to reject input.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Blanks for trimming. '\n' is left out because translationLines has already split the text on it,
// while '\r' is included so lines ending in CRLF lose it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// One or two hexadecimal digits at the start of `s`; the digits are taken off.
std::optional<std::uint8_t> takeHexByte(std::string_view& s) {
    int value = 0;
    std::size_t digits = 0;
    // Stops after two digits, so "abc" yields 0xAB and leaves "c" in s, which the callers then
    // reject as neither an operator nor the end. Two digits cap the value at 255, so the cast
    // cannot wrap.
    while (digits < 2 && digits < s.size() && hexDigit(s[digits]) >= 0)
        value = value * 16 + hexDigit(s[digits++]);
    if (digits == 0)
        return std::nullopt;
    s.remove_prefix(digits);
    return static_cast<std::uint8_t>(value);
}

struct Mapping {
    std::uint8_t a;
    char op;  // '=', '>' or '<'
    std::uint8_t b;
};

// "aa = bb", "aa > bb" or "aa < bb"; nullopt for any other form.
std::optional<Mapping> parseMapping(std::string_view line) {
    // No leading trim is done here because translationLines has already trimmed each line.
    // One-digit bytes are accepted, so "a=5" gives {0x0A, '=', 0x05}.
    const std::optional<std::uint8_t> a = takeHexByte(line);
    if (!a)
        return std::nullopt;
    line = trim(line);
    if (line.empty() || (line[0] != '=' && line[0] != '>' && line[0] != '<'))
        return std::nullopt;
    const char op = line[0];
    line = trim(line.substr(1));
    const std::optional<std::uint8_t> b = takeHexByte(line);
    // Anything after the second byte, even a third hex digit, rejects the whole line.
    if (!b || !line.empty())
        return std::nullopt;
    return Mapping{*a, op, *b};
}

// The meaningful lines of a translation file: cut to their length limit, comments and blanks removed.
std::vector<std::string_view> translationLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the last line is still taken, and the loop then ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The length cut comes before the comment cut, so a ';' or '*' past the limit has no
        // effect. Either character starts a comment anywhere in the line. The views point into
        // text, so text must outlive the returned vector.
        line = line.substr(0, kMaxTranslationLine);
        line = line.substr(0, line.find_first_of(";*"));
        line = trim(line);
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// '=' writes both maps, '>' only the forward map at a, and '<' only the backward map at b.
// Unreversed, "41 < 61" sets backward[0x61] = 0x41. In a reversed file the same line sets
// forward[0x61] = 0x41, and "41 > 61" sets backward[0x41] = 0x61.
void applyMapping(CodeTable& table, const Mapping& m, bool reversed) {
    // A reversed file speaks from the table's second set to its first.
    const bool toForward = (m.op == '=' || m.op == '>');
    const bool toBackward = (m.op == '=' || m.op == '<');
    if (!reversed) {
        if (toForward)
            table.setForward(m.a, m.b);
        if (toBackward)
            table.setBackward(m.b, m.a);
    } else {
        if (toForward)
            table.setBackward(m.a, m.b);
        if (toBackward)
            table.setForward(m.b, m.a);
    }
}

// The backward map of each built-in is derived from its forward map, so it follows
// deriveBackward's rule that the lowest source wins for each target.
std::vector<CodeTable> makeBuiltIns() {
    std::vector<CodeTable> tables;
    for (const detail::BuiltInRows& rows : detail::kBuiltInRows) {
        // The generated rows are copied into a 16-entry array of views to fit parseTableRows's
        // span argument.
        std::array<std::string_view, 16> views;
        std::copy(rows.rows.begin(), rows.rows.end(), views.begin());
        ByteMap forward{};
        parseTableRows(views, forward);  // generated rows: always well formed
        tables.emplace_back(rows.name, rows.firstSet, rows.secondSet, forward, deriveBackward(forward));
    }
    return tables;
}

}  // namespace

// bijective_ is computed from the given maps at once, so a new table never carries a stale flag.
CodeTable::CodeTable(std::string name, std::string firstSet, std::string secondSet, const ByteMap& forward,
                     const ByteMap& backward)
    : name_(std::move(name)),
      firstSet_(std::move(firstSet)),
      secondSet_(std::move(secondSet)),
      forward_(forward),
      backward_(backward) {
    updateBijective();
}

void CodeTable::setMaps(const ByteMap& forward, const ByteMap& backward) {
    forward_ = forward;
    backward_ = backward;
    updateBijective();
}

// True only when backward[forward[v]] == v for all 256 bytes, which forces forward to be a
// permutation; the scan stops at the first byte that fails. For example, forward[1] = forward[2] =
// 0x20 cannot pass, since backward[0x20] gives back only one of them.
void CodeTable::updateBijective() {
    bijective_ = true;
    for (int v = 0; v < 256; ++v) {
        if (backward_[forward_[static_cast<std::size_t>(v)]] != v) {
            bijective_ = false;
            return;
        }
    }
}

// For each target, the lowest source mapping to it wins: with forward[0x41] = forward[0x42] =
// 0x61, backward[0x61] = 0x41. Target 0 is never filled from a source, and any target that nothing
// maps to stays 0 as well.
ByteMap deriveBackward(const ByteMap& forward) {
    ByteMap backward{};
    std::array<bool, 256> taken{};
    for (int source = 0; source < 256; ++source) {
        const std::uint8_t target = forward[static_cast<std::size_t>(source)];
        if (target == 0 || taken[target])
            continue;
        taken[target] = true;
        backward[target] = static_cast<std::uint8_t>(source);
    }
    return backward;
}

// Byte r * 16 + i comes from the two digits at columns 2i and 2i+1 of row r, so "4F" at columns 4
// and 5 of row 2 gives parsed[0x22] = 0x4F. Exactly 16 rows of exactly 32 hex digits are required.
// On any failure forward is left untouched, because parsing goes into a local map first.
bool parseTableRows(std::span<const std::string_view> rows, ByteMap& forward) {
    if (rows.size() != 16)
        return false;
    ByteMap parsed{};
    for (std::size_t r = 0; r < 16; ++r) {
        const std::string_view row = rows[r];
        if (row.size() != 32)
            return false;
        for (std::size_t i = 0; i < 16; ++i) {
            const int high = hexDigit(row[2 * i]);
            const int low = hexDigit(row[2 * i + 1]);
            if (high < 0 || low < 0)
                return false;
            parsed[r * 16 + i] = static_cast<std::uint8_t>(high * 16 + low);
        }
    }
    forward = parsed;
    return true;
}

std::span<const CodeTable> builtInCodeTables() {
    // Built on the first call and kept for the life of the program. C++ runs this static
    // initialisation once even with concurrent callers, and the returned span stays valid because
    // the vector is never changed.
    static const std::vector<CodeTable> tables = makeBuiltIns();
    return tables;
}

// Own tables are searched before the built-ins, so an own table hides a built-in of the same name;
// among own tables the earliest added wins.
const CodeTable* CodeTables::find(std::string_view name) const {
    for (const auto& t : own_) {
        if (t->name() == name)
            return t.get();
    }
    for (const CodeTable& t : builtInCodeTables()) {
        if (t.name() == name)
            return &t;
    }
    return nullptr;
}

// A table stored the other way round still matches but with reversed set, so callers must read its
// maps in the opposite direction.
TableMatch CodeTables::findPair(std::string_view first, std::string_view second) const {
    const auto match = [&](const CodeTable& t) -> TableMatch {
        if (t.firstSet() == first && t.secondSet() == second)
            return {&t, false};
        if (t.firstSet() == second && t.secondSet() == first)
            return {&t, true};
        return {};
    };
    for (const auto& t : own_) {
        if (TableMatch m = match(*t))
            return m;
    }
    for (const CodeTable& t : builtInCodeTables()) {
        if (TableMatch m = match(t))
            return m;
    }
    return {};
}

CodeTable* CodeTables::ownTable(std::string_view name) {
    for (const auto& t : own_) {
        if (t->name() == name)
            return t.get();
    }
    return nullptr;
}

// Returns the table itself when it is already owned, so edits go straight into it. Any other
// table, such as a built-in, is copied into own_ and the copy is returned, leaving the original
// unchanged.
CodeTable* CodeTables::ownCopy(const CodeTable& table) {
    for (const auto& t : own_) {
        if (t.get() == &table)
            return t.get();
    }
    own_.push_back(std::make_unique<CodeTable>(table));
    return own_.back().get();
}

// Only an own table with the same name and the same two sets has its maps replaced in place.
// Otherwise a new table is appended even when the name is taken, and find keeps returning the
// earlier one.
const CodeTable* CodeTables::addRows(std::string_view name, std::string_view firstSet,
                                     std::string_view secondSet, std::span<const std::string_view> rows) {
    ByteMap forward{};
    if (firstSet.size() > kMaxCharacterSetName || secondSet.size() > kMaxCharacterSetName ||
        !parseTableRows(rows, forward))
        return nullptr;
    const ByteMap backward = deriveBackward(forward);
    if (CodeTable* existing = ownTable(name)) {
        if (existing->firstSet() == firstSet && existing->secondSet() == secondSet) {
            existing->setMaps(forward, backward);
            return existing;
        }
    }
    own_.push_back(std::make_unique<CodeTable>(std::string(name), std::string(firstSet),
                                               std::string(secondSet), forward, backward));
    return own_.back().get();
}

// Needs at least two meaningful lines naming the first and second set. When a table for that pair
// exists, in either order, the mappings are laid over the current maps of its owned copy.
// Otherwise a new table starts from zeroed maps and takes nameForNewTable. Mapping lines that fail
// to parse are skipped without error.
const CodeTable* CodeTables::loadText(std::string_view text, std::string_view nameForNewTable) {
    const std::vector<std::string_view> lines = translationLines(text);
    if (lines.size() < 2 || lines[0].size() > kMaxCharacterSetName || lines[1].size() > kMaxCharacterSetName)
        return nullptr;
    const std::string_view first = lines[0];
    const std::string_view second = lines[1];

    CodeTable* table = nullptr;
    bool reversed = false;
    if (const TableMatch existing = findPair(first, second)) {
        table = ownCopy(*existing.table);
        reversed = existing.reversed;
    } else {
        own_.push_back(std::make_unique<CodeTable>(std::string(nameForNewTable), std::string(first),
                                                   std::string(second), ByteMap{}, ByteMap{}));
        table = own_.back().get();
    }
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (const std::optional<Mapping> m = parseMapping(lines[i]))
            applyMapping(*table, *m, reversed);
    }
    // Recomputed once here, after every mapping line has been applied.
    table->updateBijective();
    return table;
}

const CodeTable* CodeTables::loadFile(const std::filesystem::path& path) {
    const std::optional<std::string> bytes = textfile::readBytes(path);
    if (!bytes) {
        reportMessage("TEXF001");
        return nullptr;
    }
    // The file name without directory or extension names a new table, so "tables/latin.xlt" gives
    // "latin". The bytes outlive loadText, whose line views point into them.
    return loadText(*bytes, path.stem().string());
}

}  // namespace meridan::messaging
