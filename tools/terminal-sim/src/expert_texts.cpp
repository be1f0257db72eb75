/*
 * Builds the text messages the simulated expert sends to the panel. ItemText assembles most of
 * them as a '*', a verb and a space, then a run of "key = [value] " items, then a closing '*'.
 * itemValue keeps values from breaking that shape, and fixed renders numbers with a set number of
 * decimals. The per-message functions, such as engineText, ruleFlagsText and sessionText, choose
 * the keys and their order from the snapshot structures they are given. signalText and dataText
 * write bracketed records directly instead of items.
 */
#include "termsim/expert_texts.h"

#include <cmath>
#include <ctime>

#include "designer/text_util.h"

namespace meridan::termsim {

namespace {

// Chart switch names in the order of TerminalProperties::charts; setPropertiesText pairs entry i
// here with charts[i], so the two orders must stay in step.
constexpr std::array<std::string_view, kChartSwitches> kChartPropertyNames = {
    "News",           "GraphicSR",        "GraphicFractals", "GraphicPivotD1",
    "GraphicPivotW1", "GraphicPivotM1",   "GraphicFiboD1",   "GraphicFiboW1",
    "GraphicFiboM1",  "GraphicMainPanel", "Comment",         "GraphicCS",
};

// Kinds of the status words in RULEFLAGS, with the operation row each comes from.
struct StateKind {
    std::string_view key;
    int operation;
};
// ruleFlagsText walks this table in order, so this order is the order of the state items in the
// RULEFLAGS text.
constexpr std::array<StateKind, 11> kStateKinds = {{
    {"BUY", op::kBuy},
    {"SELL", op::kSell},
    {"BUYSELL", op::kBuySell},
    {"EXIT BUY", op::kExitBuy},
    {"EXIT SELL", op::kExitSell},
    {"EXIT", op::kExit},
    {"H BUY", op::kHBuy},
    {"H SELL", op::kHSell},
    {"H EXIT", op::kHExit},
    {"H EXIT BUY", op::kHExitBuy},
    {"H EXIT SELL", op::kHExitSell},
}};

// Lot sizes, like money amounts below, go through fixed with two decimals, so -0.004 prints as
// "0.00".
std::string lots(double value) {
    return fixed(value, 2);
}

std::string money(double value) {
    return fixed(value, 2);
}

// A field of a "DATA" record: single spaces separate the fields and "]" ends the record.
std::string dataField(std::string_view field) {
    std::string out(field);
    for (char& c : out) {
        // Whitespace and NUL would split one field into two or cut the text, so they become
        // underscores; ']' becomes ')' so a field cannot close its record early, e.g. "a b]"
        // becomes "a_b)".
        if (c == ' ' || c == '\0' || c == '\n' || c == '\r' || c == '\t')
            c = '_';
        else if (c == ']')
            c = ')';
    }
    return out;
}

}  // namespace

// Every ItemText value passes through here: ']' would end the bracketed value early and NUL or
// line breaks would cut the text, so they are replaced before designer::cutText trims to
// kMaxItemText; for example "1]2\n" becomes "1)2 ".
std::string itemValue(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == ']')
            c = ')';
        else if (c == '\0' || c == '\n' || c == '\r')
            c = ' ';
    }
    return designer::cutText(out, kMaxItemText);
}

std::string fixed(double value, int decimals) {
    // NaN and infinities print as zero, so no message carries a non-numeric value.
    if (!std::isfinite(value))
        value = 0.0;
    // With decimals 2, -0.001 formats as "-0.00"; only '-', '0' and '.' remain, so the sign is
    // dropped and "0.00" is returned, while "-0.05" keeps its sign because of the '5'.
    std::string text = designer::formatFixed(value, decimals);
    // A tiny negative value rounds to "-0.00", which reads as a loss.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// Every text starts with '*', the verb and a space, e.g. "*NEWS "; items then append to text_ and
// finish closes it.
ItemText::ItemText(std::string_view verb) {
    text_ = "*";
    text_ += verb;
    text_ += ' ';
}

// Appends "key = [value] " and returns *this so calls chain; only the value is filtered, the key
// is written as given. For example item("Code", "7") adds "Code = [7] ".
ItemText& ItemText::item(std::string_view key, std::string_view value) {
    text_ += key;
    text_ += " = [";
    text_ += itemValue(value);
    text_ += "] ";
    return *this;
}

ItemText& ItemText::item(std::string_view key, std::int64_t value) {
    return item(key, std::to_string(value));
}

// Leaves text_ unchanged, so it can be called more than once; ItemText("NEWS").item("Description",
// "x").finish() gives "*NEWS Description = [x] *".
std::string ItemText::finish() const {
    return text_ + "*";
}

std::span<const std::string_view> chartPropertyNames() {
    return kChartPropertyNames;
}

// Writes Sound, then each chart switch as "true" or "false", then path, name and company, always
// in this order.
std::string setPropertiesText(const TerminalProperties& properties) {
    ItemText text("SET_PROPERTIES");
    text.item("Sound", properties.soundMask);
    for (std::size_t i = 0; i < kChartSwitches; ++i)
        text.item(kChartPropertyNames[i], properties.charts[i] ? "true" : "false");
    text.item("TerminalPath", properties.path);
    text.item("TerminalName", properties.name);
    text.item("TerminalCompany", properties.company);
    return text.finish();
}

std::string initText(std::string_view accountName, std::string_view accountNumber,
                     std::string_view startDate) {
    return ItemText("INIT")
        .item("AccountName", accountName)
        .item("AccountNumber", accountNumber)
        .item("StartDate", startDate)
        .finish();
}

// Formats seconds since 1970 in local time as "YYYY.MM.DD HH:MM:SS", 19 characters and well inside
// the buffer; if localtime_r fails, an empty string is returned.
std::string terminalDate(std::int64_t secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return {};
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y.%m.%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

// Prices use the snapshot's digits, while lots and money use two decimals. Each session opens its
// group with a Session item and writes Engine only when the session has one.
std::string engineText(const EngineSnapshot& snapshot) {
    ItemText text("ENGINE");
    text.item("Number", snapshot.number);
    // Prices belong to the session part of the snapshot, so they come before the account switch.
    text.item("Ask", fixed(snapshot.ask, snapshot.digits));
    text.item("Bid", fixed(snapshot.bid, snapshot.digits));
    for (const SessionFigures& s : snapshot.sessions) {
        text.item("Session", s.session);
        text.item("StartDate", s.startTime);
        if (s.engine)
            text.item("Engine", *s.engine);
        text.item("Start", s.startAutomatic ? "Auto" : "Manual");
        text.item("BuyLot", lots(s.buyLots));
        text.item("SellLot", lots(s.sellLots));
        text.item("BuyAverage", fixed(s.buyAverage, snapshot.digits));
        text.item("SellAverage", fixed(s.sellAverage, snapshot.digits));
        text.item("NbrBuy", s.buyTrades);
        text.item("NbrSell", s.sellTrades);
        text.item("BProfit", money(s.buyProfit));
        text.item("SProfit", money(s.sellProfit));
        text.item("HedgeBuyProfit", money(s.hedgeBuyProfit));
        text.item("HedgeSellProfit", money(s.hedgeSellProfit));
        text.item("HedgeType", s.hedgeType);
        text.item("Profit", money(s.profit));
        text.item("TotalProfit", money(s.totalProfit));
        text.item("Property", s.property);
    }
    // Only account values follow: the lot and average items would land in the last session's record.
    text.item("Engine", -1);
    text.item("Profit", money(snapshot.account.profit));
    text.item("TotalProfit", money(snapshot.account.totalProfit));
    text.item("NbrLots", lots(snapshot.account.lots));
    text.item("Equity", money(snapshot.account.equity));
    text.item("Balance", money(snapshot.account.balance));
    text.item("FreeMargin", money(snapshot.account.freeMargin));
    return text.finish();
}

// Each 64-bit mask becomes "low/high " with both halves printed as signed 32-bit numbers:
// 0x0000000100000003 gives "3/1 ", and 0x80000000 gives "-2147483648/0 ".
std::string engineFlagsText(std::span<const std::uint64_t> masks) {
    ItemText text("ENGINEFLAGS");
    std::string value;
    for (const std::uint64_t mask : masks) {
        const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(mask));
        const auto high = static_cast<std::int32_t>(static_cast<std::uint32_t>(mask >> 32));
        std::string token = std::to_string(low) + "/" + std::to_string(high) + " ";
        // Tokens share one Flags item until the next one would push it past kMaxItemText; then a
        // new Flags item starts, so itemValue does not cut a token in half.
        if (value.size() + token.size() > kMaxItemText) {
            text.item("Flags", value);
            value.clear();
        }
        value += token;
    }
    // An empty span still yields one empty Flags item.
    if (!value.empty() || masks.empty())
        text.item("Flags", value);
    return text.finish();
}

std::string ruleFlagsText(const RuleFlags& flags) {
    ItemText text("RULEFLAGS");
    // The first three items come from the start rows; the loop then adds the state rows, which
    // include BUY, SELL and BUYSELL a second time, all masked with kEntryRuleMask.
    text.item("BUY", flags.start[op::kBuy] & kEntryRuleMask);
    text.item("SELL", flags.start[op::kSell] & kEntryRuleMask);
    text.item("BUYSELL", flags.start[op::kBuySell] & kEntryRuleMask);
    for (const StateKind& kind : kStateKinds)
        text.item(kind.key, flags.state[static_cast<std::size_t>(kind.operation)] & kEntryRuleMask);
    return text.finish();
}

// Each slot number becomes the key of its item, in the order given; for example {3, "x"} adds "3 =
// [x] ".
std::string sessionText(std::string_view session, std::span<const std::pair<int, std::string>> slots) {
    ItemText text("SESSION");
    text.item("Session", session);
    for (const auto& [slot, value] : slots)
        text.item(std::to_string(slot), value);
    return text.finish();
}

std::string newsText(std::string_view description) {
    return ItemText("NEWS").item("Description", description).finish();
}

std::string operationText(std::string_view code) {
    return ItemText("OPERATION").item("Code", code).finish();
}

std::string systemText(std::string_view code) {
    return ItemText("SYSTEM").item("Code", code).finish();
}

std::string soundText(std::string_view file) {
    return ItemText("SOUND").item("File", file).finish();
}

std::string downloadText(std::string_view file) {
    return ItemText("DOWNLOAD").item("file", file).finish();
}

// Records are written raw rather than as items, as "[object signal period value]" with the value
// at five decimals, e.g. "*SIGNAL [1 2 0 1.23450]*"; an empty span gives "*SIGNAL *".
std::string signalText(std::span<const SignalReport> reports) {
    std::string text = "*SIGNAL ";
    for (const SignalReport& r : reports) {
        text += '[';
        text += std::to_string(r.object) + ' ' + std::to_string(r.signal) + ' ' + std::to_string(r.period) +
                ' ' + fixed(r.value, 5);
        text += ']';
    }
    return text + "*";
}

// Single spaces separate the fields of a record, and each field goes through dataField, so {"a b",
// "c"} becomes "[a_b c]"; records follow one another with no separator.
std::string dataText(std::span<const std::vector<std::string>> records) {
    // Two characters the panel skips stand between the verb's space and the first record.
    std::string text = "*DATA = ";
    for (const auto& record : records) {
        text += '[';
        for (std::size_t k = 0; k < record.size(); ++k) {
            if (k > 0)
                text += ' ';
            text += dataField(record[k]);
        }
        text += ']';
    }
    return text + "*";
}

}  // namespace meridan::termsim
