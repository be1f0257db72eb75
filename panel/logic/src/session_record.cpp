/*
 * SessionRecord stores a fixed number of text slots; each write is cut to kSlotMaxLength, a write
 * to a slot out of range is refused, and a read from one gets a shared empty string. kColumns
 * describes the session table: a header, two numbers and the slot each column shows.
 * sessionColumns exposes that table to other code, such as switchCellColour.
 */
#include "panel/session_record.h"

#include "designer/text_util.h"

namespace meridan::panel {

namespace {

// A static object, so the reference slot() returns for a bad index stays valid.
const std::string kEmpty;

// A column's position in this array is the column index that callers such as switchCellColour pass
// in.
constexpr std::array<SessionColumn, kSessionColumnCount> kColumns = {{
    {"SesNbr", 20, 1, slot::kSession},
    {"Start Date", 100, 7, slot::kStartDate},
    {"Start Rule", 20, 5, slot::kStartRule},
    {"Operation", 55, 5, slot::kOperation},
    {"Start Automatic", 55, 5, slot::kStart},
    {"Exit Automatic", 55, 5, slot::kExit},
    {"Buy/Sell Automatic", 70, 5, slot::kBuySell},
    {"Hedge Automatic", 55, 5, slot::kHedge},
    {"Dehedge Automatic", 55, 5, slot::kDeHedge},
    {"Hedge Magnitude", 30, 0, slot::kHedgeMagnitude},
    {"B NbrLot", 50, 6, slot::kBuyLots},
    {"S NbrLot", 50, 6, slot::kSellLots},
    {"B NbrTrade", 30, 1, slot::kBuyTrades},
    {"S NbrTrade", 30, 1, slot::kSellTrades},
    {"B Profit", 70, 6, slot::kBuyProfit},
    {"S Profit", 70, 6, slot::kSellProfit},
    {"B HProfit", 55, 6, slot::kBuyHedgeProfit},
    {"S HProfit", 55, 6, slot::kSellHedgeProfit},
    {"Profit", 70, 6, slot::kProfit},
    {"Total Profit", 95, 6, slot::kTotalProfit},
    {"EM", 20, 1, slot::kExitMode},
    {"DT", 20, 1, slot::kDirection},
    {"D", 20, 1, slot::kDirectionType},
    {"KBS", 20, 1, slot::kKeepBuySell},
    {"Exit Buy", 20, 1, slot::kExitBuyFlag},
    {"Exit Sell", 20, 1, slot::kExitSellFlag},
    {"Engine", 20, 1, slot::kEngine},
}};

}  // namespace

const std::string& SessionRecord::slot(int n) const {
    if (n < 0 || n >= kSessionSlotCount)
        return kEmpty;
    return slots_[static_cast<std::size_t>(n)];
}

// Returns false and changes nothing for a bad slot. Text that is too long is cut, not refused.
bool SessionRecord::setSlot(int n, std::string_view text) {
    if (n < 0 || n >= kSessionSlotCount)
        return false;
    slots_[static_cast<std::size_t>(n)] = designer::cutText(text, kSlotMaxLength);
    return true;
}

std::span<const SessionColumn> sessionColumns() {
    return kColumns;
}

}  // namespace meridan::panel
