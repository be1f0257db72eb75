#pragma once
// Rule flags as the terminal reports them: kinds, start and state flags, the page's rule counters and
// orientation, and the colours they give the rule strip and the session list.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/colour.h"
#include "panel/session_record.h"

namespace meridan::panel {

enum class RuleKind { Buy, Sell, BuySell, ExitBuy, ExitSell, Exit, HBuy, HSell, HExit, HExitBuy, HExitSell };

// "BUY", "SELL", "BUYSELL", "EXIT BUY", "EXIT SELL", "EXIT", "H BUY", "H SELL", "H EXIT", "H EXIT BUY",
// "H EXIT SELL" (exact); nothing for any other key.
std::optional<RuleKind> ruleKindOfKey(std::string_view key);
std::string_view ruleKindName(RuleKind kind);

// "BUY" as item 0, "SELL" as item 1 and "BUYSELL" as item 2 say which rules would start a session now; every
// other item is a state flag.
bool isStartFlag(RuleKind kind, std::size_t itemPosition);

enum class Orientation { Up = 0, Down = 1, Sideway = -1 };

struct RuleCounters {
    int buy = 0;
    int sell = 0;
    int exitBuy = 0;
    int exitSell = 0;
    Orientation orientation = Orientation::Sideway;
    friend bool operator==(const RuleCounters&, const RuleCounters&) = default;
};

// One static text of the rule strip: its text and, when it is not drawn in the default colours, white text on
// the given background.
struct StripLabel {
    std::string text;
    std::optional<Rgb> background;
    friend bool operator==(const StripLabel&, const StripLabel&) = default;
};

struct RuleStripLook {
    StripLabel buy;          // control 1064
    StripLabel sell;         // 1065
    StripLabel exitBuy;      // 1066
    StripLabel exitSell;     // 1067
    StripLabel orientation;  // 1068: "UP", "DOWN", "SIDEWAY"
    StripLabel rules;        // 1042: "<buy + exit sell>/<exit buy + sell>"
};

RuleStripLook ruleStripLook(const RuleCounters& counters);

// A background the session list gives one switch cell of the row of a record.
struct CellColour {
    const SessionRecord* record;
    int column;
    Rgb background;
    friend bool operator==(const CellColour&, const CellColour&) = default;
};

// Colour of a switch cell set back to its automatic/manual look: light grey for "Manual", grey otherwise.
Rgb switchCellColour(const SessionRecord& record, int column);

// The cell colours one rule r (0..17) of one rule-flag item gives the rows whose start rule is r's letter.
std::vector<CellColour> ruleCellColours(const std::vector<std::shared_ptr<SessionRecord>>& sessions,
                                        RuleKind kind, int rule, bool bitSet, bool startFlag);

}  // namespace meridan::panel
