#pragma once
// The panel's logic as the simulator's other side: a PanelModel with one connected terminal page and a
// recorder standing in for its windows, so that tests can feed it what the simulator sends.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panel/panel_model.h"

namespace meridan::termsim::test {

class PanelRecorder final : public panel::PanelView,
                            public panel::PageView,
                            public panel::AutoSwitchPanel,
                            public panel::OrderPanel,
                            public panel::TradeDialog,
                            public panel::Announcer {
  public:
    // PanelView
    void showPage(std::size_t) override {}
    void setSoundBoxes(panel::SoundSwitches) override {}
    void setChartBox(panel::ChartSwitch, bool) override {}
    void showFileError(std::string_view message) override { fileErrors.emplace_back(message); }
    // PageView
    void showStatus(std::string_view text, bool news) override { statuses.emplace_back(text, news); }
    void redrawSessions() override { ++redraws; }
    void showRuleStrip(const panel::RuleStripLook&) override {}
    void colourSessionCell(const panel::CellColour&) override {}
    // AutoSwitchPanel
    void showEngines(std::span<const designer::EngineRecord> engines) override {
        engineRows = engines.size();
    }
    void engineFlags(std::size_t row, std::uint64_t mask) override { flags.emplace_back(row, mask); }
    void ruleFlag(panel::RuleKind kind, int rule, bool bitSet, bool startFlag) override {
        ruleFlags.push_back({kind, rule, bitSet, startFlag});
    }
    // OrderPanel
    void showAccountIdentity(std::string_view, std::string_view, std::string_view) override {}
    void showAccountValue(panel::AccountValue, std::string_view) override {}
    void showPrices(std::string_view, std::string_view) override {}
    // TradeDialog
    void showOrders(const std::vector<panel::OrderRecord>& records) override { orders = records; }
    // Announcer
    void speak(std::string_view) override {}
    void stopSounds() override {}
    void playSound(const std::string& path) override { sounds.push_back(path); }

    struct RuleFlagCall {
        panel::RuleKind kind;
        int rule;
        bool bitSet;
        bool startFlag;
    };

    std::vector<std::string> fileErrors;
    std::vector<std::pair<std::string, bool>> statuses;
    int redraws = 0;
    std::size_t engineRows = 0;
    std::vector<std::pair<std::size_t, std::uint64_t>> flags;
    std::vector<RuleFlagCall> ruleFlags;
    std::vector<panel::OrderRecord> orders;
    std::vector<std::string> sounds;
};

// One terminal entry, connected and selected; start dates show as "D<seconds>".
class PanelSide {
  public:
    PanelSide() : model(table, trace) {
        model.setPanelView(&recorder);
        model.setPageView(0, &recorder);
        model.setAutoSwitchPanel(&recorder);
        model.setOrderPanel(&recorder);
        model.setTradeDialog(&recorder);
        model.setAnnouncer(&recorder);
        model.setDateFormatter([](std::int64_t seconds) { return "D" + std::to_string(seconds); });
        model.OnTerminalConnected(kConnection, 5001);
    }

    // Hands one text to the panel as the transport would: the Buffer data with its NUL.
    int receive(std::string_view text) {
        std::string buffer(text);
        buffer.push_back('\0');
        return model.DispatchTerminalText(kConnection, buffer);
    }

    panel::TerminalPage& page() { return model.page(0); }

    static constexpr panel::ConnectionHandle kConnection{1};
    std::vector<panel::TerminalEntry> table{{"T1", 5001}};
    panel::MemoryTrace trace;
    PanelRecorder recorder;
    panel::PanelModel model;
};

}  // namespace meridan::termsim::test
