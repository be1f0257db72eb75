#pragma once
// The "ENGINE" snapshot a terminal sends every tick, with as many sessions as asked, in the terminal
// simulator's own form. Figures change with `round`, so that consecutive snapshots change cells the way a
// moving market does; sessions and their start dates stay.
#include <cstdint>
#include <string>

namespace meridan::bench {

// The account's "Balance" is this plus the round, so that a watcher of the panel tells which snapshot it
// shows.
inline constexpr double kBalanceOfRoundZero = 10000;

// The text with its closing NUL, as it travels in an "MT"/"Stream" message.
std::string engineSnapshot(int sessions, std::int64_t round);

}  // namespace meridan::bench
