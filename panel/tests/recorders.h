/*
 * Recorder implements every panel receiver interface and the link, and turns each call into one
 * event string that starts with a fixed word such as "send", "engines" or "identity". with()
 * filters the list by that word. PageRecorder sends page-view calls to a shared Recorder's list
 * with a "pN " prefix, so the panel's and all pages' events keep their relative order. A Recorder
 * must outlive every PageRecorder built on it, since each holds a reference.
 */
#pragma once
// One recorder that stands in for every window and platform service of the panel's logic and writes what it
// is asked to do as short event lines, so tests compare texts in with effects out.
#include <string>
#include <vector>

#include "panel/panel_command.h"
#include "panel/receivers.h"

namespace meridan::panel::testing_support {

// Joins the three channels in decimal with commas, so red 255, green 0 and blue 10 read
// "255,0,10".
inline std::string rgbText(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class Recorder final : public PanelView,
                       public AutoSwitchPanel,
                       public OrderPanel,
                       public TradeDialog,
                       public SessionValuesDialog,
                       public Announcer,
                       public NewsFetcher,
                       public PanelLink {
  public:
    // Every call, in the order it arrived, across all the interfaces and any PageRecorder built on
    // this recorder.
    std::vector<std::string> events;
    // The engine index the dialog reports through engineIndex(); tests set it to pick the engine a
    // dialog refers to.
    std::size_t dialogEngine = 0;

    // Events that start with prefix, in order.
    std::vector<std::string> with(std::string_view prefix) const {
        // A linear scan that keeps the events' order; an empty prefix returns every event.
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.starts_with(prefix))
                out.push_back(e);
        }
        return out;
    }

    void showPage(std::size_t index) override { events.push_back("showPage " + std::to_string(index)); }
    void setSoundBoxes(SoundSwitches s) override {
        events.push_back("soundBoxes " + std::to_string(s.mask()));
    }
    void setChartBox(ChartSwitch which, bool checked) override {
        events.push_back("chart " + std::string(chartSwitchInfo(which).property) +
                         (checked ? " on" : " off"));
    }
    void showFileError(std::string_view message) override {
        events.push_back("fileError " + std::string(message));
    }

    // Only the number of engines is recorded, not their contents.
    void showEngines(std::span<const designer::EngineRecord> engines) override {
        events.push_back("engines " + std::to_string(engines.size()));
    }
    void engineFlags(std::size_t row, std::uint64_t mask) override {
        events.push_back("flags " + std::to_string(row) + " " + std::to_string(mask));
    }
    void ruleFlag(RuleKind kind, int rule, bool bitSet, bool startFlag) override {
        if (!bitSet)
            return;  // the set bits are what tests look at; clear ones are 17 of 18 calls
        events.push_back("rule " + std::string(ruleKindName(kind)) + " " + std::to_string(rule) +
                         (startFlag ? " start" : " state"));
    }

    void showAccountIdentity(std::string_view name, std::string_view number, std::string_view date) override {
        events.push_back("identity " + std::string(name) + "|" + std::string(number) + "|" +
                         std::string(date));
    }
    void showAccountValue(AccountValue which, std::string_view text) override {
        events.push_back("account " + std::to_string(static_cast<int>(which)) + " " + std::string(text));
    }
    void showPrices(std::string_view ask, std::string_view bid) override {
        events.push_back("prices " + std::string(ask) + "|" + std::string(bid));
    }

    // Each record becomes a bracketed group of fields joined by '|', so records ("1","2") and
    // ("3") give "orders [1|2] [3]".
    void showOrders(const std::vector<OrderRecord>& records) override {
        std::string line = "orders";
        for (const auto& record : records) {
            line += " [";
            for (std::size_t k = 0; k < record.size(); ++k)
                line += (k ? "|" : "") + record[k];
            line += "]";
        }
        events.push_back(line);
    }

    // Reports dialogEngine, so a test chooses which engine the dialog code acts on.
    std::size_t engineIndex() const override { return dialogEngine; }
    void ApplyOverrideFlags(std::uint32_t low, std::uint32_t high) override {
        events.push_back("override " + std::to_string(low) + " " + std::to_string(high));
    }
    void ApplySessionValues(std::span<const std::string> sessions) override {
        std::string line = "values";
        for (const auto& session : sessions)
            line += " " + session;
        events.push_back(line);
    }
    void RefreshLiveRow() override { events.push_back("liverow"); }

    void speak(std::string_view text) override { events.push_back("speak " + std::string(text)); }
    void stopSounds() override { events.push_back("stop sounds"); }
    void playSound(const std::string& path) override { events.push_back("sound " + path); }

    void download(const std::string& terminalPath, const std::string& fileName) override {
        events.push_back("download " + terminalPath + "|" + fileName);
    }

    // The data goes in raw, trailing NUL included, so tests compare against frames that end in
    // NUL.
    void sendBuffer(ConnectionHandle connection, std::string_view data) override {
        events.push_back("send " + std::to_string(connection.id()) + " " + std::string(data));
    }
};

// A terminal page's view, writing into the shared recorder with the page number in front.
class PageRecorder final : public PageView {
  public:
    // Page 1 gets the prefix "p1 ", written in front of each of its events.
    PageRecorder(Recorder& log, std::size_t page) : log_(log), prefix_("p" + std::to_string(page) + " ") {}

    // The news flag chooses between a "news" and a "status" event for the same text.
    void showStatus(std::string_view text, bool news) override {
        log_.events.push_back(prefix_ + (news ? "news " : "status ") + std::string(text));
    }
    void redrawSessions() override { log_.events.push_back(prefix_ + "redraw"); }
    // The six parts' texts are joined with single spaces in a fixed order, buy first and rules
    // last.
    void showRuleStrip(const RuleStripLook& look) override {
        log_.events.push_back(prefix_ + "strip " + look.buy.text + " " + look.sell.text + " " +
                              look.exitBuy.text + " " + look.exitSell.text + " " + look.orientation.text +
                              " " + look.rules.text);
    }
    // Reads the session slot of cell.record, so the cell must point to a record.
    void colourSessionCell(const CellColour& cell) override {
        log_.events.push_back(prefix_ + "cell " + cell.record->slot(slot::kSession) + " " +
                              std::to_string(cell.column) + " " + rgbText(cell.background));
    }

  private:
    // A reference to the shared recorder, which must outlive this page view.
    Recorder& log_;
    std::string prefix_;
};

}  // namespace meridan::panel::testing_support
