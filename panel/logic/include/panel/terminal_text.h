#pragma once
// The panel command language, incoming side: pure parsers over one terminal text. They return views into the
// text they are given and never read outside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::panel {

// The terminal's buffers: a verb of at most 251 characters, keys and values of at most 250.
inline constexpr std::size_t kMaxVerbLength = 251;
inline constexpr std::size_t kMaxItemLength = 250;

enum class TextError {
    None,
    Empty,
    NoLeadingStar,
    NoSpaceAfterVerb,  // "*VERB" or "*VERB*": refused, since where its arguments start is unknown
    VerbTooLong,
};

struct SplitText {
    TextError error = TextError::None;
    std::string_view verb;
    std::string_view arguments;  // everything after the space that ends the verb
};

// "*", the verb, one space, the arguments.
SplitText splitTerminalText(std::string_view text);

struct Item {
    std::string_view key;
    std::string_view value;
    // Key or value longer than 250 characters: the item keeps its position but its content must not be used.
    bool tooLong = false;
};

// Items "key = [value]" each followed by one separator character. The key is everything up to "=" less its
// last character; the value starts after "= [" and ends at the first "]". Scanning stops at "*" or the end.
std::vector<Item> scanItems(std::string_view arguments);
// The same into `items` (emptied first), so that a caller scanning text after text reuses its storage.
void scanItems(std::string_view arguments, std::vector<Item>& items);

// One engine-flag token "low/high": a 64-bit switch mask from two decimal 32-bit words.
struct EngineFlagToken {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint64_t mask() const { return (std::uint64_t{high} << 32) | low; }
};

// The tokens of one "ENGINEFLAGS" value, separated by spaces. A token without "/" has a high word of 0.
std::vector<EngineFlagToken> parseEngineFlagTokens(std::string_view value);

struct SignalGroup {
    int object = 0;
    int signal = 0;
    int period = 0;
    double value = 0.0;
};

struct SignalGroups {
    std::vector<SignalGroup> groups;
    std::size_t malformed = 0;  // groups with fewer than four fields or without "]", skipped
};

// "SIGNAL" arguments: everything before the first "[" is skipped; then groups "[object signal period value]"
// written back to back.
SignalGroups parseSignalGroups(std::string_view arguments);

// One order record of "DATA": fields 0 to 14 (session number, closed flag, magic number, ticket, open time,
// direction, size, symbol, price, stop loss, take profit, price, commission, swap, profit).
inline constexpr std::size_t kOrderFieldCount = 15;
using OrderRecord = std::vector<std::string>;

// "DATA" arguments: two characters not examined, then records "[f0 f1 ... f14]" back to back, fields
// separated by single spaces (two spaces give an empty field). Fields after the 15th are ignored; a record
// without "]" ends the list.
std::vector<OrderRecord> parseDataRecords(std::string_view arguments);

// Period names of signal announcements, index 0 to 8.
inline constexpr int kPeriodCount = 9;
std::string_view signalPeriodName(int period);  // empty outside 0..8

}  // namespace meridan::panel
