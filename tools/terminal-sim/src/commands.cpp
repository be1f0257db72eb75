/*
 * Turns one received panel text into a Command. The panel's own splitter checks the leading star
 * and the verb, and the verb is looked up in a fixed table that also gives the shape of its
 * arguments. The panel's item scanner then reads those arguments. Verbs without arguments ignore
 * whatever follows them, SET_PROPERTIES keeps every key/value item, and every other verb takes its
 * first item as target and value. parseInteger, parseDecimal and valueWords help read those values
 * afterwards, and they accept a leading "+" that from_chars alone refuses.
 */
#include "termsim/commands.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "panel/terminal_text.h"

namespace meridan::termsim {

namespace {

// What a verb's arguments become: its first "key = value" item as target and value, every item as
// properties, or nothing read at all.
enum class Shape { OneItem, Items, Nothing };

struct VerbInfo {
    std::string_view name;
    Verb verb;
    Shape shape;
};

// Searched linearly, both by name and by verb. A name matches only exactly, case included, and
// adding a row means raising the array size too.
constexpr std::array<VerbInfo, 25> kVerbs = {{
    {"STARTAENGINE", Verb::StartAEngine, Shape::OneItem},
    {"EXITAENGINE", Verb::ExitAEngine, Shape::OneItem},
    {"SUSPENDENGINE", Verb::SuspendEngine, Shape::OneItem},
    {"HEDGEAENGINE", Verb::HedgeAEngine, Shape::OneItem},
    {"DEHEDGEAENGINE", Verb::DeHedgeAEngine, Shape::OneItem},
    {"EXITASESSION", Verb::ExitASession, Shape::OneItem},
    {"SUSPENDSESSION", Verb::SuspendSession, Shape::OneItem},
    {"HEDGEASESSION", Verb::HedgeASession, Shape::OneItem},
    {"DEHEDGEASESSION", Verb::DeHedgeASession, Shape::OneItem},
    {"EXITSESSION", Verb::ExitSession, Shape::OneItem},
    {"CLOSESESSION", Verb::CloseSession, Shape::OneItem},
    {"KBSSESSION", Verb::KeepBuySell, Shape::OneItem},
    {"HEDGESESSION", Verb::HedgeSession, Shape::OneItem},
    {"DATASESSION", Verb::DataSession, Shape::OneItem},
    {"VALUESSESSION", Verb::ValuesSession, Shape::OneItem},
    {"HMSESSION", Verb::HedgeMagnitude, Shape::OneItem},
    {"SETFLAG", Verb::SetFlag, Shape::OneItem},
    {"BUY", Verb::Buy, Shape::OneItem},
    {"SELL", Verb::Sell, Shape::OneItem},
    {"EXITALLENGINE", Verb::ExitAll, Shape::OneItem},
    {"HEDGEALLENGINE", Verb::HedgeAll, Shape::OneItem},
    {"SET_PROPERTIES", Verb::SetProperties, Shape::Items},
    {"GET_NEWS", Verb::GetNews, Shape::Nothing},
    {"GET_ENGINES", Verb::GetEngines, Shape::Nothing},
    {"GET_SIGNALFILTERS", Verb::GetSignalFilters, Shape::Nothing},
}};

// Returns null for a name not in the table, which parseCommand turns into an "unknown verb"
// refusal.
const VerbInfo* verbInfo(std::string_view name) {
    for (const auto& info : kVerbs) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

// A result with only its error set; callers tell a refusal by a non-empty error.
ParsedCommand refused(std::string reason) {
    ParsedCommand parsed;
    parsed.error = std::move(reason);
    return parsed;
}

}  // namespace

// Reverse of verbInfo: gives the table's name, or an empty view for a verb with no row.
std::string_view verbName(Verb verb) {
    for (const auto& info : kVerbs) {
        if (info.verb == verb)
            return info.name;
    }
    return {};
}

ParsedCommand parseCommand(std::string_view text) {
    // The panel's item grammar is the same in both directions, so its scanner reads the commands too.
    const panel::SplitText split = panel::splitTerminalText(text);
    switch (split.error) {
        case panel::TextError::None:
            break;
        case panel::TextError::Empty:
            return refused("empty text");
        case panel::TextError::NoLeadingStar:
            return refused("text does not start with \"*\"");
        case panel::TextError::NoSpaceAfterVerb:
            return refused("no space after the verb");
        case panel::TextError::VerbTooLong:
            return refused("verb longer than 251 characters");
    }
    const VerbInfo* info = verbInfo(split.verb);
    if (info == nullptr)
        return refused("unknown verb " + std::string(split.verb));

    Command command;
    command.verb = info->verb;
    // These return before any scanning, so text after such a verb is never checked, not even for
    // over-long items.
    if (info->shape == Shape::Nothing)
        return {command, {}};

    const std::vector<panel::Item> items = panel::scanItems(split.arguments);
    // Checked before the shapes branch, so an over-long item refuses SET_PROPERTIES as well as the
    // single-item verbs.
    for (const panel::Item& item : items) {
        if (item.tooLong)
            return refused(std::string(info->name) + ": key or value longer than 250 characters");
    }
    if (info->shape == Shape::Items) {
        for (const panel::Item& item : items)
            command.properties.emplace_back(item.key, item.value);
        return {command, {}};
    }
    // Only the first item counts and any later ones are dropped. An empty value is accepted, but
    // an empty key is not.
    if (items.empty() || items.front().key.empty())
        return refused(std::string(info->name) + ": no \"key = [value]\" item");
    command.target = items.front().key;
    command.value = items.front().value;
    return {command, {}};
}

namespace {

// from_chars takes no "+"; one is allowed in front of a digit or a point.
std::string_view withoutPlus(std::string_view text) {
    // "+7" becomes "7". "+-5" keeps its plus so that it fails, and a lone "+" is left as it is and
    // fails too.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

}  // namespace

std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = withoutPlus(text);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses empty text, values out of the int64 range and trailing characters: "12x" gives
    // nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text) {
    text = withoutPlus(text);
    double value = 0.0;
    // With the fixed format an exponent is not read, so "1e3" stops at "e" and the end check
    // refuses it.
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Splits at every single space without merging runs. "a  b" gives "a", "", "b", a leading space
// gives an empty first word, a trailing space adds no word, and an empty value gives none.
std::vector<std::string_view> valueWords(std::string_view value) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t space = value.find(' ', start);
        if (space == std::string_view::npos) {
            words.push_back(value.substr(start));
            break;
        }
        words.push_back(value.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

}  // namespace meridan::termsim
