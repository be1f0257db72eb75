#pragma once
// The terminal's side of the panel link: a plain TCP client that connects to the panel's port, keeps
// trying with a short back-off while the panel is absent, and starts again when the panel goes away.
// Non-blocking: the program polls fd() for events() and hands the result to step().
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::termsim {

class PanelLink {
  public:
    using Clock = std::chrono::steady_clock;

    // First retry after a failed or lost connection, doubled per failure up to the longest.
    static constexpr std::chrono::milliseconds kFirstRetry{200};
    static constexpr std::chrono::milliseconds kLongestRetry{2000};
    // Bytes waiting for a panel that does not read; beyond this the connection is given up and made anew.
    static constexpr std::size_t kMaxQueued = 4 * 1024 * 1024;

    PanelLink(std::string host, int port);
    ~PanelLink();
    PanelLink(const PanelLink&) = delete;
    PanelLink& operator=(const PanelLink&) = delete;

    // The socket to poll and the events to wait for; -1 while no connection is open or being made.
    int fd() const { return fd_; }
    short events() const;
    // While there is no connection: when the next attempt is due.
    std::optional<Clock::time_point> retryAt() const;

    struct Step {
        bool connected = false;     // a connection has just been made
        bool disconnected = false;  // the connection has just been lost (or given up)
        std::string received;       // bytes read in this step
        std::string problem;        // why an attempt failed or the connection was lost, once per change
    };
    // Does what is due: an attempt, finishing a connect, reading, writing. revents are the events poll()
    // reported for fd() (0 when it was not polled or nothing happened).
    Step step(short revents, Clock::time_point now);

    // Queues bytes and writes what the socket takes at once. False when there is no connection (the bytes
    // are dropped) or the connection broke while writing (the next step reports it).
    bool send(std::string_view bytes);

    bool connected() const { return state_ == State::Connected; }
    std::size_t queuedBytes() const { return queue_.size(); }

  private:
    enum class State { Waiting, Connecting, Connected };

    void attempt(Step& step, Clock::time_point now);
    void fail(Step& step, Clock::time_point now, const std::string& why);
    bool flush();
    void closeSocket();

    std::string host_;
    int port_;
    State state_ = State::Waiting;
    int fd_ = -1;
    Clock::time_point retryAt_{};
    std::chrono::milliseconds backOff_ = kFirstRetry;
    std::string queue_;
    std::optional<std::string> broken_;  // a write failed: reported by the next step
    std::string lastProblem_;
};

}  // namespace meridan::termsim
