/*
 * Splits a terminal text of the form "*VERB arguments" and parses the argument forms it carries:
 * "key = [value]" items, low/high engine flag words, bracketed signal groups and bracketed data
 * records. The parsers return views and counts; they do not report errors, except
 * splitTerminalText, which names the first rule the text breaks. signalPeriodName maps period
 * codes to display names.
 */
#include "panel/terminal_text.h"

#include <array>

#include "designer/text_util.h"

namespace meridan::panel {

// "*PRICE 1.2 1.3" gives the verb "PRICE" and the arguments "1.2 1.3". "* x" gives an empty verb,
// and "*" alone fails for lack of a space.
SplitText splitTerminalText(std::string_view text) {
    SplitText split;
    if (text.empty()) {
        split.error = TextError::Empty;
        return split;
    }
    if (text[0] != '*') {
        split.error = TextError::NoLeadingStar;
        return split;
    }
    const std::size_t space = text.find(' ', 1);
    if (space == std::string_view::npos) {
        split.error = TextError::NoSpaceAfterVerb;
        return split;
    }
    if (space - 1 > kMaxVerbLength) {
        split.error = TextError::VerbTooLong;
        return split;
    }
    split.verb = text.substr(1, space - 1);
    split.arguments = text.substr(space + 1);
    return split;
}

std::vector<Item> scanItems(std::string_view arguments) {
    std::vector<Item> items;
    scanItems(arguments, items);
    return items;
}

// Items look like "A = [1] B = [2]". For the first item, '=' at 2 gives key "A", and the value
// starts at 5 and gives "1"; the next item starts at 8. Scanning stops at a '*' where an item
// would start, at a missing '=', or at a missing ']', in which case the last value runs to the
// end. Items that are too long are flagged but kept.
void scanItems(std::string_view arguments, std::vector<Item>& items) {
    items.clear();
    std::size_t pos = 0;
    while (pos < arguments.size() && arguments[pos] != '*') {
        const std::size_t equals = arguments.find('=', pos);
        if (equals == std::string_view::npos)
            break;
        Item item;
        // The key ends one character before "=", the space written there.
        if (equals > pos)
            item.key = arguments.substr(pos, equals - 1 - pos);
        const std::size_t valueStart = std::min(equals + 3, arguments.size());
        const std::size_t close = arguments.find(']', valueStart);
        const std::size_t valueEnd = close == std::string_view::npos ? arguments.size() : close;
        item.value = arguments.substr(valueStart, valueEnd - valueStart);
        item.tooLong = item.key.size() > kMaxItemLength || item.value.size() > kMaxItemLength;
        items.push_back(item);
        if (close == std::string_view::npos)
            break;
        // When this goes past the end, the loop condition ends the scan.
        pos = close + 2;  // the "]" and the separator after it
    }
}

// Example: "5/-1" gives low 5 and high 4294967295. A token with no slash leaves high unset by this
// function.
std::vector<EngineFlagToken> parseEngineFlagTokens(std::string_view value) {
    std::vector<EngineFlagToken> tokens;
    for (std::string_view token : designer::splitFields(value, ' ')) {
        if (token.empty())
            continue;
        const std::size_t slash = token.find('/');
        EngineFlagToken parsed;
        // The words are 32-bit on the terminal's side, written signed or unsigned: keep their low 32 bits.
        parsed.low = static_cast<std::uint32_t>(designer::readInt64(token.substr(0, slash)));
        if (slash != std::string_view::npos) {
            parsed.high = static_cast<std::uint32_t>(designer::readInt64(token.substr(slash + 1)));
        }
        tokens.push_back(parsed);
    }
    return tokens;
}

namespace {

// Splits on runs of spaces and tabs and drops empty pieces.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')
            ++pos;
        if (pos > start)
            out.push_back(text.substr(start, pos - start));
    }
    return out;
}

}  // namespace

// Scanning starts after the first '['. Each group needs at least four words, read as three ints
// and a double; any further words are ignored. A group with fewer words counts as malformed and is
// skipped. A missing ']' counts once and stops the scan, and so does a '*'.
SignalGroups parseSignalGroups(std::string_view arguments) {
    SignalGroups result;
    const std::size_t open = arguments.find('[');
    if (open == std::string_view::npos)
        return result;
    std::size_t pos = open + 1;
    while (pos < arguments.size() && arguments[pos] != '*') {
        const std::size_t close = arguments.find(']', pos);
        if (close == std::string_view::npos) {
            ++result.malformed;
            break;
        }
        const auto fields = words(arguments.substr(pos, close - pos));
        if (fields.size() < 4) {
            ++result.malformed;
        } else {
            result.groups.push_back({designer::readInt(fields[0]), designer::readInt(fields[1]),
                                     designer::readInt(fields[2]), designer::readDouble(fields[3])});
        }
        pos = close + 2;  // the "]" and the next group's "["
    }
    return result;
}

// The first two characters are skipped. Records must follow one another with no gap, each opening
// with '['. Fields past kOrderFieldCount are dropped, and an unclosed bracket ends the scan.
std::vector<OrderRecord> parseDataRecords(std::string_view arguments) {
    std::vector<OrderRecord> records;
    std::size_t pos = 2;
    while (pos < arguments.size() && arguments[pos] == '[') {
        const std::size_t close = arguments.find(']', pos + 1);
        if (close == std::string_view::npos)
            break;
        const auto fields = designer::splitFields(arguments.substr(pos + 1, close - pos - 1), ' ');
        OrderRecord record;
        for (std::size_t k = 0; k < fields.size() && k < kOrderFieldCount; ++k)
            record.emplace_back(fields[k]);
        records.push_back(std::move(record));
        pos = close + 1;
    }
    return records;
}

std::string_view signalPeriodName(int period) {
    static constexpr std::array<std::string_view, kPeriodCount> kNames = {
        "1 Minute", "5 minutes", "15 minutes", "30 minutes", "1 hour",
        "4 hours",  "1 day",     "1 week",     "1 month"};
    // A period out of range gives an empty view.
    if (period < 0 || period >= kPeriodCount)
        return {};
    return kNames[static_cast<std::size_t>(period)];
}

}  // namespace meridan::panel
