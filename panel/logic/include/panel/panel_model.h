#pragma once
// The panel's brain without its windows: the terminal pages, the binding of terminal connections to pages,
// the receive side of the command language (DispatchTerminalText) and the senders' access to the selected
// terminal. The main window owns one PanelModel; the transport calls the connection and dispatch entry points
// from its timer-driven pass, all on the user-interface thread.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "designer/catalogs.h"
#include "messaging/protocols.h"
#include "panel/connection.h"
#include "panel/journal.h"
#include "panel/panel_command.h"
#include "panel/receivers.h"
#include "panel/terminal_page.h"
#include "panel/terminal_table.h"
#include "panel/terminal_text.h"
#include "panel/trace.h"

namespace meridan::panel {

// The transport side of the terminal link: every entry's port is listened on with the text-stream protocol,
// and the main window's timer runs one pass of the messaging context per tick, so that accepting, closing and
// receiving (and with them every entry point below) happen on the user-interface thread.
inline constexpr int kTerminalProtocol = messaging::protocol::kMt;
inline constexpr std::chrono::milliseconds kLinkTimerPeriod{300};
inline constexpr std::chrono::microseconds kLinkPollTimeout{1};

class PanelModel {
  public:
    // One page per table entry (at most ten are used); the first page is selected, as the first tab is.
    PanelModel(std::span<const TerminalEntry> table, TraceSink& trace);

    std::size_t pageCount() const { return pages_.size(); }
    TerminalPage& page(std::size_t index) { return pages_.at(index); }
    const TerminalPage& page(std::size_t index) const { return pages_.at(index); }
    std::optional<std::size_t> selectedPage() const { return selected_; }

    // Shows page `index` and selects its tab (the windows present it); no catalog loading.
    void SelectPage(std::size_t index);

    // The trader chose tab `index`: the page comes to the front; its terminal, when connected, is asked for
    // its settings before its files are read, otherwise the switch panel shows the engines as last loaded;
    // the order panel shows the terminal's account and prices.
    void TabChanged(std::size_t index);
    // The trader set one sound box: the selected page's switch, the page's mask sent to its terminal, and
    // every playing sound cut when the box was cleared.
    void SoundBoxClicked(SoundKind which, bool checked);

    // The page whose entry listens on the port of the listener that accepted a connection: the first match in
    // table order; nothing when the connection has no listener or no entry has that port.
    std::optional<std::size_t> PageForConnection(std::optional<int> listenerPort) const;

    // A terminal connected through the listener on listenerPort: binds it to that port's page, sets the
    // page's status to "<name> Connected" and selects the page. Returns the page, or nothing when none was
    // bound (the transport then registers no receive handler). A new connection replaces the page's previous
    // one.
    std::optional<std::size_t> OnTerminalConnected(ConnectionHandle connection,
                                                   std::optional<int> listenerPort);

    // A connection closed: when it is the one its page holds, the page loses it and shows "Not Connected".
    // Returns true when a page was updated. A connection the page no longer holds (replaced by a newer one on
    // the same port) leaves the page as it is.
    bool OnTerminalDisconnected(ConnectionHandle connection, std::optional<int> listenerPort);

    // Receive handler for one "MT"/"Stream" message: buffer is the "Buffer" field's data (nothing when the
    // field holds no data); the text ends at its first NUL. Only the selected page's terminal is listened to,
    // but every text counts in its page's health; a refused text also goes to the page's journal.
    // Returns 0 when the text is not handled (other terminal, empty, no leading star, refused), -1 without
    // data, 1 otherwise (unknown verbs included).
    int DispatchTerminalText(ConnectionHandle connection, std::optional<std::string_view> buffer);

    // The page whose terminal holds this connection now, whether its tab is selected or not.
    std::optional<std::size_t> pageOfConnection(ConnectionHandle connection) const;

    // Health of page `index` as of now, with the silence limit set below.
    HealthSnapshot health(std::size_t index) const;
    void setSilenceLimit(std::chrono::milliseconds limit) { silenceLimit_ = limit; }
    std::chrono::milliseconds silenceLimit() const { return silenceLimit_; }

    // Senders: the command goes to the selected page's terminal (nothing is sent without one). Every command
    // sent goes to the journal of the page that holds the connection.
    SendResult sendToSelected(std::string_view command);
    // The command goes to a given connection (a dialog that keeps the connection of the page it came from).
    SendResult sendOn(ConnectionHandle connection, std::string_view command);

    // The selected terminal's files, below its terminal path in "experts/files/". A file that cannot be
    // opened leaves the data as it was and its "MR_Command Error" text goes to PanelView::showFileError;
    // lines read in another form than they stood are traced. Engines: 0, or -1 when the file cannot be
    // opened; the switch panel is emptied first and refilled.
    int LoadEnginesFile();
    // Writes the selected terminal's engines (new file renamed over the old one): 0, or -1.
    int SaveEnginesFile();
    void LoadObjectsFile();
    void LoadSignalsFile();
    void LoadObjSignalsFile();
    // All four loads in their fixed order: engines, objects, signals, object-signals.
    void loadTerminalFiles();

    // Speaks a text through the speech output whatever the sound switches say (at most maxSpoken characters).
    void speak(std::string_view text, std::size_t maxSpoken) { speakIf(true, text, maxSpoken); }

    // The main window's chart display boxes, as the selected terminal last reported them.
    bool chartSwitch(ChartSwitch which) const { return chartSwitches_[static_cast<std::size_t>(which)]; }

    // Collaborators; each may be absent (nullptr) and is then skipped.
    void setLink(PanelLink* link) { link_ = link; }
    void setPanelView(PanelView* view) { panelView_ = view; }
    void setPageView(std::size_t index, PageView* view) { pageViews_.at(index) = view; }
    void setAutoSwitchPanel(AutoSwitchPanel* panel) { autoPanel_ = panel; }
    void setOrderPanel(OrderPanel* panel) { orderPanel_ = panel; }
    void setTradeDialog(TradeDialog* dialog) { tradeDialog_ = dialog; }
    void setSessionValuesDialog(SessionValuesDialog* dialog) { sessionValues_ = dialog; }
    void setAnnouncer(Announcer* announcer) { announcer_ = announcer; }
    void setNewsFetcher(NewsFetcher* fetcher) { newsFetcher_ = fetcher; }
    // Commands sent, texts refused, connections and disconnections; nothing is journalled without one.
    void setJournal(CommandJournal* journal) { journal_ = journal; }
    CommandJournal* journal() const { return journal_; }
    // The clock of the pages' health (steady); replaceable for tests.
    void setHealthClock(std::function<HealthTime()> clock) { healthClock_ = std::move(clock); }

    // Turns a session's start time (seconds since 1970) into its start date text. The default uses the C
    // library's local time and the process's LC_TIME locale ("%x %X").
    using DateFormatter = std::function<std::string(std::int64_t)>;
    void setDateFormatter(DateFormatter formatter) { formatDate_ = std::move(formatter); }
    static std::string defaultDateFormatter(std::int64_t seconds);

  private:
    int dispatchSelected(std::size_t index, const SplitText& split);
    void setStatus(std::size_t index, std::string text, bool news = false);
    void speakIf(bool switchOn, std::string_view text, std::size_t maxSpoken);
    void fileError(std::string_view message);
    void traceIssues(std::string_view file, const std::vector<designer::FileIssue>& issues);
    std::string selectedFilePath(std::string_view fileName) const;
    void loadCatalog(std::string_view fileName,
                     designer::CatalogLoad (*load)(designer::Catalogs&, const std::string&));

    void onEngine(std::size_t index, const std::vector<Item>& items);
    void onSession(TerminalPage& page, const std::vector<Item>& items);
    void onEngineFlags(const std::vector<Item>& items);
    void onRuleFlags(std::size_t index, const std::vector<Item>& items);
    void onSetProperties(std::size_t index, const std::vector<Item>& items);
    void onInit(TerminalPage& page, const std::vector<Item>& items);
    void onSound(TerminalPage& page, const std::vector<Item>& items);
    void onAnnouncement(std::size_t index, std::string_view verb, const std::vector<Item>& items);
    void onDownload(TerminalPage& page, const std::vector<Item>& items);
    void onSignal(std::size_t index, std::string_view arguments);
    void onData(std::string_view arguments);

    TraceSink& trace_;
    std::vector<TerminalPage> pages_;
    std::vector<PageView*> pageViews_;
    std::optional<std::size_t> selected_;
    std::array<bool, kChartSwitchCount> chartSwitches_{};

    PanelLink* link_ = nullptr;
    PanelView* panelView_ = nullptr;
    AutoSwitchPanel* autoPanel_ = nullptr;
    OrderPanel* orderPanel_ = nullptr;
    TradeDialog* tradeDialog_ = nullptr;
    SessionValuesDialog* sessionValues_ = nullptr;
    Announcer* announcer_ = nullptr;
    NewsFetcher* newsFetcher_ = nullptr;
    CommandJournal* journal_ = nullptr;
    std::function<HealthTime()> healthClock_ = [] { return HealthClock::now(); };
    std::chrono::milliseconds silenceLimit_ = kDefaultSilenceLimit;
    DateFormatter formatDate_ = defaultDateFormatter;
    // Storage for the items of the next text; a text dispatched while another is being handled takes none.
    std::vector<Item> spareItems_;
};

// Decodes an "ENGINE" "Property" text (fixed positions from 0) into the record's property slots. Parts the
// text is too short for, and number parts without digits or out of range, leave their slots as they were.
void decodeSessionProperty(std::string_view property, SessionRecord& record);

}  // namespace meridan::panel
