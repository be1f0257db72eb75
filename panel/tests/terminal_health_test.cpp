/*
 * Tests the per-terminal health tracker and its text output, then the same tracking through the
 * panel model. TerminalHealth takes connection, disconnection and text events, each stamped with a
 * time, and answers snapshot queries for a given moment. The tests therefore drive it with
 * explicit times instead of a clock. The model test injects a clock function for the same purpose.
 */
#include "panel/terminal_health.h"

#include <gtest/gtest.h>

#include <string>

#include "panel/panel_model.h"
#include "recorders.h"

using namespace meridan::panel;
using meridan::panel::testing_support::Recorder;
using namespace std::chrono_literals;

namespace {

// A fixed point on the health clock; every time in these tests is an offset from it.
const HealthTime kStart = HealthTime{} + 1000h;

// Before any connection, connected is false and sinceLastHeard is empty. The default silence limit
// is 10 s: 10000 ms of quiet is not yet silent, but 10001 ms is.
TEST(TerminalHealth, AConnectedTerminalThatSaysNothingTurnsSilentAfterTheLimit) {
    TerminalHealth health;
    EXPECT_FALSE(health.snapshot(kStart).connected);
    EXPECT_FALSE(health.snapshot(kStart).sinceLastHeard);

    health.connected(kStart);
    // Quiet since the connection.
    auto now = health.snapshot(kStart + 10s);
    EXPECT_EQ(now.sinceLastHeard, 10000ms);
    EXPECT_FALSE(now.silent);
    EXPECT_TRUE(health.snapshot(kStart + 10001ms).silent);

    // A received text resets the quiet time (15 s minus 12 s gives 3000 ms) but not connectedFor,
    // which still counts from the connection.
    health.textReceived(kStart + 12s);
    now = health.snapshot(kStart + 15s);
    EXPECT_FALSE(now.silent);
    EXPECT_EQ(now.sinceLastHeard, 3000ms);
    EXPECT_EQ(now.connectedFor, 15000ms);
    // A shorter limit from the settings.
    EXPECT_TRUE(health.snapshot(kStart + 15s, 2s).silent);

    // Gone: not silent, nothing heard; a new connection starts afresh.
    health.disconnected(kStart + 20s);
    // After a disconnection nothing is reported as silent or heard. A reconnection at 70 s
    // measures both durations afresh from that moment.
    now = health.snapshot(kStart + 60s);
    EXPECT_FALSE(now.connected);
    EXPECT_FALSE(now.silent);
    EXPECT_FALSE(now.sinceLastHeard);
    health.connected(kStart + 70s);
    EXPECT_EQ(health.snapshot(kStart + 71s).sinceLastHeard, 1000ms);
    EXPECT_EQ(health.snapshot(kStart + 71s).connectedFor, 1000ms);
}

// Texts are counted per second over a sixty-second window, refused ones included. 90 received plus
// 2 refused gives 92 at both 30 s and 59 s. At 80 s only seconds 21 to 29 remain: 9 × 3 + 2 = 29.
// At 90 s nothing remains.
TEST(TerminalHealth, TextsPerMinuteCountTheLastSixtySeconds) {
    TerminalHealth health;
    health.connected(kStart);
    // Three texts a second for 30 seconds, two of them refused.
    for (int second = 0; second < 30; ++second) {
        for (int k = 0; k < 3; ++k)
            health.textReceived(kStart + std::chrono::seconds(second) + std::chrono::milliseconds(300 * k));
    }
    health.textRefused(kStart + 29s);
    health.textRefused(kStart + 29s);
    EXPECT_EQ(health.snapshot(kStart + 30s).textsPerMinute, 92);
    EXPECT_EQ(health.snapshot(kStart + 59s).textsPerMinute, 92);
    // Seconds 0 to 20 have left the window.
    EXPECT_EQ(health.snapshot(kStart + 80s).textsPerMinute, 29);
    EXPECT_EQ(health.snapshot(kStart + 90s).textsPerMinute, 0);
    // A text an hour later reuses a slot counted long ago without adding the old count.
    health.textReceived(kStart + 3600s);
    const HealthSnapshot later = health.snapshot(kStart + 3600s);
    EXPECT_EQ(later.textsPerMinute, 1);
    // received counts refused texts as well: 90 + 2 + 1 = 93.
    EXPECT_EQ(later.received, 93u);
    EXPECT_EQ(later.refused, 2u);
}

TEST(TerminalHealth, DurationsAndSummaryRead) {
    struct Case {
        std::chrono::milliseconds in;
        const char* text;
    };
    // Under a minute shows whole seconds, rounded down, so 59999 ms is 59 s. From one minute it
    // shows minutes and two-digit seconds. From one hour it shows hours and two-digit minutes, and
    // drops the seconds.
    for (const auto& c : {Case{0ms, "0 s"}, Case{59999ms, "59 s"}, Case{60s, "1 min 00 s"},
                          Case{245s, "4 min 05 s"}, Case{7380s, "2 h 03 min"}}) {
        EXPECT_EQ(healthDuration(c.in), c.text);
    }
    HealthSnapshot silent;
    silent.connected = true;
    silent.connectedFor = 245s;
    silent.sinceLastHeard = 12s;
    silent.silent = true;
    silent.textsPerMinute = 4;
    silent.refused = 1;
    EXPECT_EQ(healthSummary(silent),
              "Silent: last heard 12 s ago\nConnected for 4 min 05 s\nTexts in the last minute: 4\n"
              "Refused since start: 1");
    // A default snapshot reads as not connected and leaves out the connected and last-heard lines.
    EXPECT_EQ(healthSummary(HealthSnapshot{}),
              "Not connected\nTexts in the last minute: 0\nRefused since start: 0");
}

// Through the model: every page's terminal counts, listened to or not.
TEST(TerminalHealthInModel, EveryTerminalIsHeardAndRefusalsCount) {
    // Two pages on ports 5001 and 5002. Each connection is matched to a page by the port it
    // arrives on.
    const std::vector<TerminalEntry> table{{"T1", 5001}, {"T2", 5002}};
    MemoryTrace trace;
    Recorder log;
    PanelModel model{table, trace};
    HealthTime now = kStart;
    model.setHealthClock([&] { return now; });
    model.OnTerminalConnected(ConnectionHandle{1}, 5001);
    model.OnTerminalConnected(ConnectionHandle{2}, 5002);  // selected
    now += 11s;
    // Page 0 is heard even though page 1 is selected. A text on unknown handle 9 changes neither
    // page.
    model.DispatchTerminalText(ConnectionHandle{1}, std::string_view("*GET_NEWS *"));  // not selected
    // A text with no space after its verb is refused, but it still counts in that page's texts per
    // minute.
    model.DispatchTerminalText(ConnectionHandle{2}, std::string_view("*NOSPACE*"));
    model.DispatchTerminalText(ConnectionHandle{9}, std::string_view("*GET_NEWS *"));  // nobody's
    now += 1s;
    const HealthSnapshot first = model.health(0);
    const HealthSnapshot second = model.health(1);
    EXPECT_EQ(first.sinceLastHeard, 1000ms);
    EXPECT_EQ(first.refused, 0u);
    EXPECT_FALSE(first.silent);
    EXPECT_EQ(second.textsPerMinute, 1);
    EXPECT_EQ(second.refused, 1u);
    // Lowering the model's limit to 500 ms makes page 1, quiet for 1 s, silent at once.
    model.setSilenceLimit(500ms);
    EXPECT_TRUE(model.health(1).silent);
    model.OnTerminalDisconnected(ConnectionHandle{2}, 5002);
    EXPECT_FALSE(model.health(1).connected);
}

}  // namespace
