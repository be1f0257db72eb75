/*
 * Holds the order panel's text rules: the BUY or SELL command with each field cut to 9 characters,
 * the check on a typed whole number, and the colour of an account label.
 */
#include "panel/dialogs/order_logic.h"

#include <algorithm>

#include "designer/text_util.h"

namespace meridan::panel {

namespace {

// Keeps at most the first 9 characters: "1234567890" becomes "123456789", while shorter text stays
// whole.
std::string_view field(std::string_view text) {
    return text.substr(0, std::min(text.size(), kOrderFieldMaxLength));
}

}  // namespace

std::string orderPanelCommand(Side side, std::string_view volume, std::string_view stopLoss,
                              std::string_view takeProfit) {
    return orderCommand(side, "-1", field(volume), field(stopLoss), field(takeProfit));
}

NumberEntry checkWholeNumberEntry(std::string_view text, std::size_t maxLength, std::optional<int> maxValue) {
    if (text.empty())
        return NumberEntry::Intermediate;
    if (text.size() > maxLength ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return NumberEntry::Invalid;
    // The digit and length test above runs first, so only digits reach readInt64; "600" with a
    // maximum of 500 is Invalid.
    if (maxValue && designer::readInt64(text) > *maxValue)
        return NumberEntry::Invalid;
    return NumberEntry::Acceptable;
}

Rgb accountValueColour(AccountValue which, std::string_view text) {
    if (which == AccountValue::Profit || which == AccountValue::TotalProfit)
        return designer::readInt(text) > 0 ? colour::kGreen : dialogcolour::kRed;
    return colour::kWhite;
}

}  // namespace meridan::panel
