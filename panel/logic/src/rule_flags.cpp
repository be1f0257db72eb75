/*
 * Converts rule kind names to RuleKind values and back, and works out the colours the panel shows
 * for rule counters and session cells. ruleStripLook turns counters into labels, highlighting
 * whichever side of each buy/sell pair is strictly larger. ruleCellColours decides which
 * session-table cells change colour when a rule bit is set or cleared, and uses switchCellColour
 * for the colour a cleared cell returns to.
 */
#include "panel/rule_flags.h"

#include <array>

#include "designer/vocabulary.h"

namespace meridan::panel {

namespace {

struct KindName {
    RuleKind kind;
    std::string_view name;
};

// ruleKindName indexes this array by enum value, so the entries must stay in RuleKind's
// declaration order. ruleKindOfKey matches the names exactly, including case and spaces.
constexpr std::array<KindName, 11> kKinds = {{
    {RuleKind::Buy, "BUY"},
    {RuleKind::Sell, "SELL"},
    {RuleKind::BuySell, "BUYSELL"},
    {RuleKind::ExitBuy, "EXIT BUY"},
    {RuleKind::ExitSell, "EXIT SELL"},
    {RuleKind::Exit, "EXIT"},
    {RuleKind::HBuy, "H BUY"},
    {RuleKind::HSell, "H SELL"},
    {RuleKind::HExit, "H EXIT"},
    {RuleKind::HExitBuy, "H EXIT BUY"},
    {RuleKind::HExitSell, "H EXIT SELL"},
}};

// The background stays empty unless the label is highlighted.
StripLabel label(std::string text, bool highlighted, Rgb background) {
    StripLabel out{std::move(text), std::nullopt};
    if (highlighted)
        out.background = background;
    return out;
}

}  // namespace

// Returns nullopt for any text that is not exactly one of the names, for example "buy" or
// "EXITBUY".
std::optional<RuleKind> ruleKindOfKey(std::string_view key) {
    for (const auto& k : kKinds) {
        if (k.name == key)
            return k.kind;
    }
    return std::nullopt;
}

// There is no range check; kind must be a declared enumerator.
std::string_view ruleKindName(RuleKind kind) {
    return kKinds[static_cast<std::size_t>(kind)].name;
}

// True only for Buy at position 0, Sell at 1 and BuySell at 2. Sell at position 0 gives false.
bool isStartFlag(RuleKind kind, std::size_t itemPosition) {
    return (kind == RuleKind::Buy && itemPosition == 0) || (kind == RuleKind::Sell && itemPosition == 1) ||
           (kind == RuleKind::BuySell && itemPosition == 2);
}

// Ties highlight neither side: buy=3 and sell=3 leave both plain. The rules label shows up/down.
// For example, buy=2, exitSell=1, exitBuy=0 and sell=4 give "3/4" on violet red. When the two
// sides are equal, this function sets no background.
RuleStripLook ruleStripLook(const RuleCounters& c) {
    RuleStripLook look;
    look.buy = label(std::to_string(c.buy), c.sell < c.buy, colour::kGreen);
    look.sell = label(std::to_string(c.sell), c.buy < c.sell, colour::kVioletRed);
    look.exitBuy = label(std::to_string(c.exitBuy), c.exitSell < c.exitBuy, colour::kVioletRed);
    look.exitSell = label(std::to_string(c.exitSell), c.exitBuy < c.exitSell, colour::kGreen);
    switch (c.orientation) {
        case Orientation::Up:
            look.orientation = {"UP", colour::kGreen};
            break;
        case Orientation::Down:
            look.orientation = {"DOWN", colour::kVioletRed};
            break;
        case Orientation::Sideway:
            look.orientation = {"SIDEWAY", colour::kGrey};
            break;
    }
    const int up = c.buy + c.exitSell;
    const int down = c.exitBuy + c.sell;
    look.rules.text = std::to_string(up) + "/" + std::to_string(down);
    if (down < up)
        look.rules.background = colour::kGreen;
    if (up < down)
        look.rules.background = colour::kVioletRed;
    return look;
}

// A column out of range gives grey. Otherwise the column's slot decides: exactly "Manual" gives
// light grey, and anything else gives grey.
Rgb switchCellColour(const SessionRecord& record, int column) {
    const auto columns = sessionColumns();
    if (column < 0 || column >= kSessionColumnCount)
        return colour::kGrey;
    return record.slot(columns[static_cast<std::size_t>(column)].slot) == "Manual" ? colour::kLightGrey
                                                                                   : colour::kGrey;
}

// The rule code is turned into its letter, and an unknown code or a negative rule gives an empty
// list. Only sessions whose start rule equals that letter are looked at. Each result points at a
// record in sessions, so it stays usable only while those records live.
std::vector<CellColour> ruleCellColours(const std::vector<std::shared_ptr<SessionRecord>>& sessions,
                                        RuleKind kind, int rule, bool bitSet, bool startFlag) {
    std::vector<CellColour> colours;
    const auto letter = designer::nameOfCode(designer::Vocabulary::RuleLetter, rule);
    if (!letter || rule < 0)
        return colours;
    for (const auto& session : sessions) {
        const SessionRecord& record = *session;
        if (record.slot(slot::kStartRule) != *letter)
            continue;
        const std::string& op = record.slot(slot::kOperation);
        const bool buyRow = op == "BUY";
        const bool sellRow = op == "SELL";
        const bool bothRow = op == "BUYSELL";
        const bool hasEngine = !record.slot(slot::kEngine).empty();
        // Set bit: the given colour on rows of the `setRows` operations; clear bit: back to the switch colour
        // on rows of the `clearRows` operations that show an engine.
        const auto decide = [&](int col, Rgb onColour, bool setRows, bool clearRows) {
            if (bitSet && setRows)
                colours.push_back({&record, col, onColour});
            if (!bitSet && clearRows && hasEngine)
                colours.push_back({&record, col, switchCellColour(record, col)});
        };
        // A start flag colours only the Start Automatic column, with the same operation for set
        // and clear. Kinds other than the three start kinds add nothing here, and continue skips
        // the switch below.
        if (startFlag) {
            if (kind == RuleKind::Buy)
                decide(column::kStartAutomatic, colour::kGreen, buyRow, buyRow);
            if (kind == RuleKind::Sell)
                decide(column::kStartAutomatic, colour::kVioletRed, sellRow, sellRow);
            if (kind == RuleKind::BuySell)
                decide(column::kStartAutomatic, colour::kLightGrey, bothRow, bothRow);
            continue;
        }
        // Buy and Sell colour on set but never restore on clear. The exit kinds colour their own
        // operation on set, and on clear also restore BUYSELL rows. The hedge and dehedge kinds
        // treat their own operation and BUYSELL alike on both set and clear.
        switch (kind) {
            case RuleKind::Buy:
                decide(column::kBuySellAutomatic, colour::kGreen, buyRow, false);
                break;
            case RuleKind::Sell:
                decide(column::kBuySellAutomatic, colour::kVioletRed, sellRow, false);
                break;
            case RuleKind::ExitBuy:
                decide(column::kExitAutomatic, colour::kGreen, buyRow, buyRow || bothRow);
                break;
            case RuleKind::ExitSell:
                decide(column::kExitAutomatic, colour::kGreen, sellRow, sellRow || bothRow);
                break;
            case RuleKind::HBuy:
                decide(column::kHedgeAutomatic, colour::kGreen, buyRow || bothRow, buyRow || bothRow);
                break;
            case RuleKind::HSell:
                decide(column::kHedgeAutomatic, colour::kGreen, sellRow || bothRow, sellRow || bothRow);
                break;
            case RuleKind::HExitBuy:
                decide(column::kDehedgeAutomatic, colour::kGreen, buyRow || bothRow, buyRow || bothRow);
                break;
            case RuleKind::HExitSell:
                decide(column::kDehedgeAutomatic, colour::kGreen, sellRow || bothRow, sellRow || bothRow);
                break;
            case RuleKind::BuySell:
            case RuleKind::Exit:
            case RuleKind::HExit:
                break;  // handed to the automatic-switch panel only
        }
    }
    return colours;
}

}  // namespace meridan::panel
