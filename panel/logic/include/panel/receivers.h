#pragma once
// What the panel's logic asks of its windows and of the platform. Each window implements its interface and
// registers itself with the PanelModel while it exists; every call comes on the user-interface thread, and
// the arguments are only valid for the duration of the call.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "designer/engine_record.h"
#include "panel/colour.h"
#include "panel/rule_flags.h"
#include "panel/session_record.h"
#include "panel/switches.h"
#include "panel/terminal_text.h"

namespace meridan::panel {

// The main window.
class PanelView {
  public:
    virtual ~PanelView() = default;
    // Show page `index` on top, hide the others and select its tab. No catalog loading follows.
    virtual void showPage(std::size_t index) = 0;
    // The selected terminal's settings arrived; setting the boxes sends nothing back.
    virtual void setSoundBoxes(SoundSwitches switches) = 0;
    virtual void setChartBox(ChartSwitch which, bool checked) = 0;
    // A file could not be opened: show `message` in a box titled "MR_Command Error".
    virtual void showFileError(std::string_view message) = 0;
};

// One terminal page.
class PageView {
  public:
    virtual ~PageView() = default;
    // New status-line text; newsHighlight while a news text is put there.
    virtual void showStatus(std::string_view text, bool newsHighlight) = 0;
    // The page's session records changed after a snapshot: rows follow the records (a record is identified by
    // its start date and session number).
    virtual void redrawSessions() = 0;
    virtual void showRuleStrip(const RuleStripLook& look) = 0;
    virtual void colourSessionCell(const CellColour& cell) = 0;
};

// The automatic/manual switch panel.
class AutoSwitchPanel {
  public:
    virtual ~AutoSwitchPanel() = default;
    // Row k is engine k; called with an empty list first whenever the engines file is (re)loaded.
    virtual void showEngines(std::span<const designer::EngineRecord> engines) = 0;
    // Switch mask of engine row `row` (rows beyond the list have no row to update).
    virtual void engineFlags(std::size_t row, std::uint64_t mask) = 0;
    // One rule of one rule-flag item.
    virtual void ruleFlag(RuleKind kind, int rule, bool bitSet, bool startFlag) = 0;
};

enum class AccountValue { Profit, TotalProfit, NumberOfLots, Equity, Balance, FreeMargin };

// The order panel's labels.
class OrderPanel {
  public:
    virtual ~OrderPanel() = default;
    virtual void showAccountIdentity(std::string_view name, std::string_view number,
                                     std::string_view startDate) = 0;
    virtual void showAccountValue(AccountValue which, std::string_view text) = 0;
    virtual void showPrices(std::string_view ask, std::string_view bid) = 0;
};

// The trade dialog while it is open.
class TradeDialog {
  public:
    virtual ~TradeDialog() = default;
    virtual void showOrders(const std::vector<OrderRecord>& records) = 0;
};

// The session values dialog while it is open.
class SessionValuesDialog {
  public:
    virtual ~SessionValuesDialog() = default;
    // The engine row of the session the dialog shows.
    virtual std::size_t engineIndex() const = 0;
    virtual void ApplyOverrideFlags(std::uint32_t low, std::uint32_t high) = 0;
    // A "SESSION" text arrived; `sessions` are the session numbers whose slots it wrote, in order (a dialog
    // waits for the one that names its own session).
    virtual void ApplySessionValues(std::span<const std::string> sessions) = 0;
    virtual void RefreshLiveRow() = 0;
};

// Speech and sound of the platform layer. All return at once; playing and speaking happen elsewhere.
class Announcer {
  public:
    virtual ~Announcer() = default;
    virtual void speak(std::string_view text) = 0;
    virtual void playSound(const std::string& path) = 0;
    // Cuts every sound that plays.
    virtual void stopSounds() = 0;
};

// News downloads (HTTP). The call returns at once: the download runs elsewhere, and its end is reported by
// the fetcher (a trace line when it failed), never to the terminal.
class NewsFetcher {
  public:
    virtual ~NewsFetcher() = default;
    // Fetches fileName (already checked to be a plain name) into the terminal's files folder.
    virtual void download(const std::string& terminalPath, const std::string& fileName) = 0;
};

}  // namespace meridan::panel
