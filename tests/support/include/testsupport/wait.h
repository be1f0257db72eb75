#pragma once
// Waiting with a bound for something outside the test (another process, a file, a socket). Never for
// judging speed: the bound only keeps a broken exchange from hanging the run.
#include <chrono>
#include <thread>

namespace meridan::testsupport {

inline constexpr std::chrono::milliseconds kDefaultWait{30000};

// Polls `condition` until it holds or `limit` has passed; true when it held.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = kDefaultWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace meridan::testsupport
