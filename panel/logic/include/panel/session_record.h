#pragma once
// One running session of a terminal as the panel knows it: 82 numbered text slots. Slots 0..44 hold the
// session's value of engine property PropertyIndex N; the others have the fixed uses named below.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace meridan::panel {

inline constexpr int kSessionSlotCount = 82;
// 50-byte slots on the terminal's side: 49 characters and the terminator.
inline constexpr std::size_t kSlotMaxLength = 49;

namespace slot {
inline constexpr int kStart = 0;  // "Auto" / "Manual"
inline constexpr int kBuySell = 1;
inline constexpr int kExit = 2;
inline constexpr int kHedge = 3;
inline constexpr int kDeHedge = 4;
inline constexpr int kOperation = 5;  // text from "ENGINE", code from "SESSION"
inline constexpr int kStartRule = 6;  // letter from "ENGINE", code from "SESSION"
inline constexpr int kMaxCount = 14;
inline constexpr int kDirection = 15;
inline constexpr int kDirectionType = 16;
inline constexpr int kRecoveryMode = 17;
inline constexpr int kRecoveryValue = 18;
inline constexpr int kPipStep = 19;
inline constexpr int kOrderType = 21;
inline constexpr int kKeepBuySell = 22;
inline constexpr int kExitMode = 23;
inline constexpr int kHedgeMagnitude = 26;
inline constexpr int kExitBuyFlag = 45;
inline constexpr int kExitSellFlag = 46;
inline constexpr int kPresent = 47;  // "true" / "false": bookkeeping of "ENGINE" snapshots
inline constexpr int kEngine = 49;   // the engine's row in the engines file
inline constexpr int kSession = 50;  // session number
inline constexpr int kStartDate = 51;
inline constexpr int kBuyLots = 53;
inline constexpr int kSellLots = 54;
inline constexpr int kBuyTrades = 55;
inline constexpr int kSellTrades = 56;
inline constexpr int kSellProfit = 58;
inline constexpr int kBuyProfit = 59;
inline constexpr int kHedgeType = 60;
inline constexpr int kBuyHedgeProfit = 62;
inline constexpr int kSellHedgeProfit = 63;
inline constexpr int kProfit = 65;
inline constexpr int kTotalProfit = 66;
inline constexpr int kRawProperty = 74;
inline constexpr int kBuyAverage = 80;
inline constexpr int kSellAverage = 81;
}  // namespace slot

class SessionRecord {
  public:
    // Text of slot n; empty outside 0..81.
    const std::string& slot(int n) const;
    // Stores the first 49 characters of text into slot n; false (nothing stored) outside 0..81.
    bool setSlot(int n, std::string_view text);

  private:
    std::array<std::string, kSessionSlotCount> slots_{};
};

// The terminal page's session list: title, width in pixels, sort kind of the list control (1 whole numbers,
// 5 text, 6 numbers or text, 7 dates and times, 0 not sortable) and the slot each column shows.
struct SessionColumn {
    std::string_view title;
    int width;
    int sort;
    int slot;
};
inline constexpr int kSessionColumnCount = 27;
std::span<const SessionColumn> sessionColumns();

namespace column {
inline constexpr int kSessionNumber = 0;
inline constexpr int kStartDate = 1;
inline constexpr int kStartRule = 2;
inline constexpr int kOperation = 3;
inline constexpr int kStartAutomatic = 4;
inline constexpr int kExitAutomatic = 5;
inline constexpr int kBuySellAutomatic = 6;
inline constexpr int kHedgeAutomatic = 7;
inline constexpr int kDehedgeAutomatic = 8;
inline constexpr int kEngine = 26;
}  // namespace column

}  // namespace meridan::panel
