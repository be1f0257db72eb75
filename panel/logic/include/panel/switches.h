#pragma once
// The per-terminal sound switches and the chart display switches the main window offers.
#include <array>
#include <span>
#include <string_view>

namespace meridan::panel {

// SoundMask bits.
inline constexpr int kSoundNews = 1;
inline constexpr int kSoundSignals = 2;
inline constexpr int kSoundOperations = 4;
inline constexpr int kSoundSystem = 8;

// The four sound boxes of the main window.
enum class SoundKind { News, Signals, Operations, System };

struct SoundSwitches {
    bool news = false;
    bool tradeSignals = false;
    bool operations = false;
    bool system = false;

    void set(SoundKind which, bool on) {
        switch (which) {
            case SoundKind::News:
                news = on;
                break;
            case SoundKind::Signals:
                tradeSignals = on;
                break;
            case SoundKind::Operations:
                operations = on;
                break;
            case SoundKind::System:
                system = on;
                break;
        }
    }

    int mask() const {
        return (news ? kSoundNews : 0) | (tradeSignals ? kSoundSignals : 0) |
               (operations ? kSoundOperations : 0) | (system ? kSoundSystem : 0);
    }
    static SoundSwitches fromMask(int mask) {
        return {(mask & kSoundNews) != 0, (mask & kSoundSignals) != 0, (mask & kSoundOperations) != 0,
                (mask & kSoundSystem) != 0};
    }
    friend bool operator==(const SoundSwitches&, const SoundSwitches&) = default;
};

// In the order of the terminal's "SET_PROPERTIES" items 2 to 13.
enum class ChartSwitch {
    News,
    SupportResistance,
    Fractals,
    PivotsD1,
    PivotsW1,
    PivotsMN,
    FiboD1,
    FiboW1,
    FiboMN,
    MainPanel,
    Comment,
    CandlePatterns,
};
inline constexpr std::size_t kChartSwitchCount = 12;

struct ChartSwitchInfo {
    ChartSwitch which;
    std::string_view caption;   // check box text in the main window
    std::string_view property;  // name in "SET_PROPERTIES <name> = [true] "
    int position;               // item position in the terminal's "SET_PROPERTIES"
};

std::span<const ChartSwitchInfo> chartSwitches();
const ChartSwitchInfo& chartSwitchInfo(ChartSwitch which);

}  // namespace meridan::panel
