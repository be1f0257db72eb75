// Feeds terminal texts to DispatchTerminalText: the input is cut at 0x1E bytes into texts, each received from
// the selected terminal in turn. Every receiver is attached so that every route runs; afterwards the page
// model must still be inside its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "panel/news.h"
#include "panel/panel_model.h"

using namespace meridan::panel;

namespace {

// Sink implements every receiver interface the model takes, so each route of DispatchTerminalText
// ends in a callback here; most callbacks fold their arguments' sizes into `seen` so the arguments
// are actually read, and a few abort when a bound is broken.
class Sink final : public PanelView,
                   public PageView,
                   public AutoSwitchPanel,
                   public OrderPanel,
                   public TradeDialog,
                   public SessionValuesDialog,
                   public Announcer,
                   public NewsFetcher,
                   public PanelLink {
  public:
    // Only a running total; the shown code never reads it back.
    std::size_t seen = 0;
    void showPage(std::size_t) override { ++seen; }
    void setSoundBoxes(SoundSwitches) override { ++seen; }
    void setChartBox(ChartSwitch, bool) override { ++seen; }
    void showFileError(std::string_view message) override { seen += message.size(); }
    void showStatus(std::string_view text, bool) override { seen += text.size(); }
    void redrawSessions() override { ++seen; }
    void showRuleStrip(const RuleStripLook& look) override { seen += look.rules.text.size(); }
    void colourSessionCell(const CellColour& cell) override {
        // Dereferences cell.record, so every colouring call must carry a record.
        seen += cell.record->slot(slot::kSession).size();
    }
    void showEngines(std::span<const meridan::designer::EngineRecord> engines) override {
        seen += engines.size();
    }
    void engineFlags(std::size_t row, std::uint64_t) override { seen += row; }
    void ruleFlag(RuleKind, int rule, bool, bool) override { seen += static_cast<std::size_t>(rule); }
    void showAccountIdentity(std::string_view a, std::string_view b, std::string_view c) override {
        seen += a.size() + b.size() + c.size();
    }
    void showAccountValue(AccountValue, std::string_view text) override { seen += text.size(); }
    void showPrices(std::string_view ask, std::string_view bid) override { seen += ask.size() + bid.size(); }
    void showOrders(const std::vector<OrderRecord>& records) override {
        for (const auto& record : records) {
            // Each order record may hold at most kOrderFieldCount fields.
            if (record.size() > kOrderFieldCount)
                std::abort();
        }
    }
    std::size_t engineIndex() const override { return 1; }
    void ApplyOverrideFlags(std::uint32_t, std::uint32_t) override { ++seen; }
    void ApplySessionValues(std::span<const std::string>) override { ++seen; }
    void RefreshLiveRow() override { ++seen; }
    // Spoken text may be at most 500 characters, and sound paths below at most 255.
    void speak(std::string_view text) override {
        if (text.size() > 500)
            std::abort();
    }
    void stopSounds() override {}
    void playSound(const std::string& path) override {
        if (path.size() > 255)
            std::abort();
    }
    void download(const std::string&, const std::string& name) override {
        // A downloaded news file's name must pass isPlainFileName, for any input.
        if (!meridan::news::isPlainFileName(name))
            std::abort();
    }
    void sendBuffer(ConnectionHandle, std::string_view data) override { seen += data.size(); }
};

// Any broken expectation aborts, which libFuzzer reports as a crash.
void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two terminals; connecting handle 1 on port 5001 below gives the page that the code then
    // reads as page 0.
    static const TerminalEntry table[] = {{"T1", 5001}, {"T2", 5002}};
    MemoryTrace trace(16);
    Sink sink;
    PanelModel model(table, trace);
    model.setLink(&sink);
    model.setPanelView(&sink);
    // Only page 0 gets a page view.
    model.setPageView(0, &sink);
    model.setAutoSwitchPanel(&sink);
    model.setOrderPanel(&sink);
    model.setTradeDialog(&sink);
    model.setSessionValuesDialog(&sink);
    model.setAnnouncer(&sink);
    model.setNewsFetcher(&sink);
    // Dates print as plain seconds, e.g. 86400 becomes "86400", so formatting never depends on the
    // clock or locale.
    model.setDateFormatter([](std::int64_t seconds) { return std::to_string(seconds); });
    model.OnTerminalConnected(ConnectionHandle{1}, 5001);
    TerminalPage& page = model.page(0);
    // The catalogs come from memory here; the file readers have fuzz targets of their own.
    page.catalogsPending = false;
    // Fixed object and signal catalogs, so texts that name catalog entries can resolve against
    // known numbers.
    page.info.catalogs.replaceObjects({{5, "FRACTAL", "Fractal"}, {7, "PIVOT", "Pivot"}});
    page.info.catalogs.replaceSignals({{3, "CROSS", "crossed"}, {12, "DIST", "distance"}});

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    // The `<=` bound makes empty input dispatch one empty text and a trailing 0x1E dispatch a
    // final empty one; "a\x1Eb" gives "a" (end 1, start 2) then "b" (end clamped to 3, start 4
    // ends the loop).
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\x1e', start), input.size());
        const int result = model.DispatchTerminalText(ConnectionHandle{1}, input.substr(start, end - start));
        // Dispatch may only return -1, 0 or 1.
        check(result >= -1 && result <= 1);
        start = end + 1;
    }

    const TerminalInfo& info = page.info;
    // After all texts, every session list, slot and price, date and account text must be within
    // its limit.
    check(info.sessions.size() <= kMaxSessions);
    for (const auto& record : info.sessions) {
        for (int n = 0; n < kSessionSlotCount; ++n)
            check(record->slot(n).size() <= kSlotMaxLength);
    }
    check(page.ask.size() <= kPriceTextMaxLength && page.bid.size() <= kPriceTextMaxLength);
    check(info.startDate.size() <= kStartDateMaxLength && info.accountName.size() <= kAccountTextMaxLength);
    // The terminal path must still be set after the dispatches.
    check(!info.terminalPath.empty() && info.terminalPath.size() <= kTerminalTextMaxLength);
    check(info.terminalName.size() <= kTerminalTextMaxLength);
    // The trace was made with room for 16 lines and must not exceed it.
    check(trace.lines().size() <= 16);
    return 0;
}
