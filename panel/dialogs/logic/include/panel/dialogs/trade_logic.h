#pragma once
// Rules of the trade dialog that need no window: the order list's columns and how an order record is shown,
// and the averaging figures of a session: for a distance in pips, the target price and the volume that,
// traded at the current price, moves that side's average price to the target.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panel/dialogs/dialog_colours.h"
#include "panel/panel_command.h"
#include "panel/session_record.h"
#include "panel/terminal_text.h"

namespace meridan::panel {

// Order list: title, width in pixels and sort kind of the list control (1 whole numbers, 5 text ignoring
// case, 6 numbers or text, 7 dates and times).
struct OrderColumn {
    std::string_view title;
    int width;
    int sort;
};
inline constexpr int kOrderColumnCount = 15;
std::span<const OrderColumn> orderColumns();

// How one order record is shown: column k gets field k's text (only the fields the record has), a closed
// order's row is black on light grey, a hedge order's "Type" cell white on blue.
struct OrderRow {
    std::vector<std::string> texts;
    bool closed = false;
    bool hedge = false;
};
inline constexpr int kOrderTypeColumn = 2;
// Turns an open time (seconds since 1970) into the text the list shows.
using OrderTimeFormatter = std::function<std::string(std::int64_t)>;
OrderRow presentOrder(const OrderRecord& record, const OrderTimeFormatter& formatTime);

// The "Pips Distance" choices; the first is chosen when the dialog opens.
std::span<const std::string_view> pipDistances();
// Digits after the decimal point of a price as the terminal quotes it ("150.123" has 3); 0 without a point.
int quoteDecimals(std::string_view price);
// One pip of a symbol quoted with that many decimals: a fractional last digit (3 or 5 decimals) is a tenth of
// a pip, so 2 and 3 decimals give 0.01, 4 and 5 give 0.0001, and likewise for other counts (0 and 1 give 1).
double pipSize(int decimals);
// Distances are typed as whole numbers of at most 4 digits.
inline constexpr std::size_t kDistanceMaxLength = 4;

struct SideFigures {
    std::string target;  // with the quote's decimals; empty while the price is unknown
    std::string volume;  // "%f"; empty when no volume can be computed (unknown price, distance 0)
    bool orderEnabled = false;
};

struct TradeFigures {
    SideFigures buy;   // target = ask + distance
    SideFigures sell;  // target = bid - distance
};

// ask and bid as the terminal reported them; distances as typed (whole numbers of pips). The quote's decimals
// are the larger count of ask and bid (a terminal that drops a trailing zero does not change the pip); they
// give the pip and the targets' format. The volume is lots x (average - price - d) / d with
// d = +distance x pip on the buy side and -distance x pip on the sell side; it is rounded to the 6 decimals
// shown, so that the text and the button agree. An order can be placed when that volume is above 0 and fits
// the 9 characters an order carries without losing its whole part.
TradeFigures computeTradeFigures(const SessionRecord& session, std::string_view ask, std::string_view bid,
                                 std::string_view buyDistance, std::string_view sellDistance);

// Colour of a session's buy or sell profit on the dialog's grey: green when the integer part of the value is
// above 0, red when below 0, black when 0.
inline constexpr Rgb kTradeLabelBackground = colour::kGrey;
Rgb sessionProfitColour(std::string_view text);

// "BUY <session> = [<volume> 0 0 ]" (or SELL) for the session's number, the volume taken to 9 characters.
std::string tradeOrderCommand(Side side, const SessionRecord& session, std::string_view volume);

}  // namespace meridan::panel
