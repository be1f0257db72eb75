#pragma once
// How a terminal link is doing, for the trader to see at a glance: since when it is connected, when the panel
// last heard from it, how many texts a minute arrive and how many of them were refused. A terminal that stops
// talking without closing its connection shows as silent once it has said nothing for longer than the
// silence limit. Times come from the caller (a steady clock), so the rules need no real waiting. Standard C++
// only.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace meridan::panel {

using HealthClock = std::chrono::steady_clock;
using HealthTime = HealthClock::time_point;

inline constexpr std::chrono::seconds kDefaultSilenceLimit{10};

struct HealthSnapshot {
    bool connected = false;
    std::chrono::milliseconds connectedFor{0};
    // Since the last text, or since the connection when nothing arrived yet; nothing while not connected.
    std::optional<std::chrono::milliseconds> sinceLastHeard;
    int textsPerMinute = 0;      // texts of the last 60 seconds
    std::uint64_t refused = 0;   // texts refused since the panel started
    std::uint64_t received = 0;  // texts received since the panel started
    bool silent = false;         // connected, and nothing heard for longer than the limit
};

class TerminalHealth {
  public:
    void connected(HealthTime now);
    void disconnected(HealthTime now);
    // One text from the terminal; refused texts are counted as received too.
    void textReceived(HealthTime now);
    void textRefused(HealthTime now);

    HealthSnapshot snapshot(HealthTime now,
                            std::chrono::milliseconds silenceLimit = kDefaultSilenceLimit) const;

  private:
    void countInMinute(HealthTime now);

    bool connected_ = false;
    HealthTime connectedAt_{};
    std::optional<HealthTime> lastHeard_;
    std::uint64_t received_ = 0;
    std::uint64_t refused_ = 0;
    // Texts per second of the last minute, by second number modulo 60, with the second each slot counts.
    std::array<int, 60> perSecond_{};
    std::array<std::int64_t, 60> slotSecond_{};
};

// "12 s", "4 min 05 s", "2 h 03 min": a duration as the tooltip shows it.
std::string healthDuration(std::chrono::milliseconds duration);
// The lines of a page's health tooltip ("Not connected" while not connected).
std::string healthSummary(const HealthSnapshot& health);

}  // namespace meridan::panel
