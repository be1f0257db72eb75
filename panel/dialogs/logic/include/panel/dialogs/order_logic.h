#pragma once
// Rules of the order panel that need no window: when Buy and Sell may be pressed, what its buttons send,
// which texts its number edits take, and the colours of its account labels.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "panel/dialogs/dialog_colours.h"
#include "panel/panel_command.h"
#include "panel/receivers.h"

namespace meridan::panel {

// Volume, stop loss and take profit each reach the terminal as at most 9 characters.
inline constexpr std::size_t kOrderFieldMaxLength = 9;
// The lot-size box takes at most 5 characters.
inline constexpr int kVolumeMaxLength = 5;
// Spin ranges and steps of the stop loss and take profit edits; the take profit edit takes at most 500.
inline constexpr int kStopLossSpinMax = 200;
inline constexpr int kTakeProfitSpinMax = 300;
inline constexpr int kTakeProfitMax = 500;
inline constexpr int kProtectionStep = 10;

// Buy and Sell are enabled exactly when all three marks are set; all are set when the panel opens.
struct OrderReadiness {
    bool volumeValid = true;
    bool stopLossPresent = true;
    bool takeProfitPresent = true;
    bool ordersEnabled() const { return volumeValid && stopLossPresent && takeProfitPresent; }
};

// "BUY -1 = [v s t ]" or "SELL -1 = [v s t ]": a market order not tied to a session, each field taken to its
// first 9 characters.
std::string orderPanelCommand(Side side, std::string_view volume, std::string_view stopLoss,
                              std::string_view takeProfit);

// Checks a whole-number edit as the trader types: digits only, at most maxLength of them and, with maxValue,
// no more than that value. An empty text may be typed (it holds the orders back) but is not a number yet.
enum class NumberEntry { Acceptable, Intermediate, Invalid };
NumberEntry checkWholeNumberEntry(std::string_view text, std::size_t maxLength, std::optional<int> maxValue);

// The account labels are drawn on black. Profit and total profit are green when the integer part of their
// value is above 0 and red otherwise; every other account text is white.
inline constexpr Rgb kOrderPanelBackground{0, 0, 0};
Rgb accountValueColour(AccountValue which, std::string_view text);

}  // namespace meridan::panel
