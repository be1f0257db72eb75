/*
 * TerminalHealth counts the texts received and refused, remembers when the terminal connected and
 * when it was last heard, and keeps a 60-slot ring of per-second counts, each slot tagged with its
 * wall-clock second. snapshot turns this into a HealthSnapshot, and healthDuration and
 * healthSummary format it for display. Every time comes from the caller, so tests can drive the
 * clock.
 */
#include "panel/terminal_health.h"

#include <cstdio>

namespace meridan::panel {

namespace {

std::int64_t secondOf(HealthTime time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// Gives zero when to is not after from, so a clock that steps back never yields a negative span.
std::chrono::milliseconds between(HealthTime from, HealthTime to) {
    return to > from ? std::chrono::duration_cast<std::chrono::milliseconds>(to - from)
                     : std::chrono::milliseconds{0};
}

// C++ % keeps the sign of the left operand; adding 60 maps -1 to 59, so negative seconds still
// land in the range 0 to 59.
std::size_t slotOf(std::int64_t second) {
    const std::int64_t slot = second % 60;
    return static_cast<std::size_t>(slot < 0 ? slot + 60 : slot);
}

}  // namespace

// lastHeard_ is cleared, so silence is measured from the connect time until the first text
// arrives.
void TerminalHealth::connected(HealthTime now) {
    connected_ = true;
    connectedAt_ = now;
    lastHeard_.reset();
}

void TerminalHealth::disconnected(HealthTime) {
    connected_ = false;
    lastHeard_.reset();
}

void TerminalHealth::textReceived(HealthTime now) {
    ++received_;
    lastHeard_ = now;
    countInMinute(now);
}

// A refused text also counts as received, so received_ always includes refused_.
void TerminalHealth::textRefused(HealthTime now) {
    textReceived(now);
    ++refused_;
}

// Seconds 65 and 125 share slot 5. When second 125 arrives, the slot still carries tag 65, so its
// count restarts from zero instead of adding to an old minute.
void TerminalHealth::countInMinute(HealthTime now) {
    const std::int64_t second = secondOf(now);
    const std::size_t slot = slotOf(second);
    if (slotSecond_[slot] != second || perSecond_[slot] == 0) {
        slotSecond_[slot] = second;
        perSecond_[slot] = 0;
    }
    ++perSecond_[slot];
}

// Only slots aged 0 to 59 seconds are summed, so stale slots that have not been overwritten yet
// are ignored. For a disconnected terminal, the duration fields are left as they were. Silence
// counts from the connect time until the first text, and "silent" needs strictly more than
// silenceLimit.
HealthSnapshot TerminalHealth::snapshot(HealthTime now, std::chrono::milliseconds silenceLimit) const {
    HealthSnapshot health;
    health.connected = connected_;
    health.received = received_;
    health.refused = refused_;
    const std::int64_t second = secondOf(now);
    for (std::size_t slot = 0; slot < perSecond_.size(); ++slot) {
        const std::int64_t age = second - slotSecond_[slot];
        if (perSecond_[slot] > 0 && age >= 0 && age < 60)
            health.textsPerMinute += perSecond_[slot];
    }
    if (!connected_)
        return health;
    health.connectedFor = between(connectedAt_, now);
    health.sinceLastHeard = between(lastHeard_.value_or(connectedAt_), now);
    health.silent = *health.sinceLastHeard > silenceLimit;
    return health;
}

// Truncates to whole seconds. 59999 ms gives "59 s", 125000 ms gives "2 min 05 s", and 3725000 ms
// gives "1 h 02 min".
std::string healthDuration(std::chrono::milliseconds duration) {
    const long long total = duration.count() / 1000;
    char text[48];
    if (total < 60) {
        std::snprintf(text, sizeof text, "%lld s", total);
    } else if (total < 3600) {
        std::snprintf(text, sizeof text, "%lld min %02lld s", total / 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min", total / 3600, total % 3600 / 60);
    }
    return text;
}

// sinceLastHeard is dereferenced only when connected, and snapshot always fills it in that case.
std::string healthSummary(const HealthSnapshot& health) {
    std::string summary;
    if (!health.connected) {
        summary = "Not connected";
    } else {
        summary = std::string(health.silent ? "Silent: " : "") + "last heard " +
                  healthDuration(*health.sinceLastHeard) + " ago\nConnected for " +
                  healthDuration(health.connectedFor);
    }
    summary += "\nTexts in the last minute: " + std::to_string(health.textsPerMinute) +
               "\nRefused since start: " + std::to_string(health.refused);
    return summary;
}

}  // namespace meridan::panel
