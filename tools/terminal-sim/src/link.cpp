/*
 * Keeps a nonblocking TCP connection to the panel and reconnects after growing delays when it
 * fails. step() takes the revents for the mask from events(); it finishes connects, reads arrived
 * bytes into Step::received and flushes queued output. While Waiting, retryAt() tells when the
 * next attempt is due. send() only queues and tries a write; a failure found there is stored in
 * broken_ and turned into a disconnect by the next step(). fail() is the one way back to Waiting,
 * closing the socket and dropping unsent bytes.
 */
#include "termsim/link.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace meridan::termsim {

namespace {

std::string systemError(int error) {
    return std::strerror(error);
}

}  // namespace

PanelLink::PanelLink(std::string host, int port) : host_(std::move(host)), port_(port) {}

PanelLink::~PanelLink() {
    closeSocket();
}

// Waiting has no socket, so it asks for nothing; POLLOUT is requested while connecting, or when
// connected only while queue_ holds unsent bytes.
short PanelLink::events() const {
    switch (state_) {
        case State::Waiting:
            return 0;
        case State::Connecting:
            return POLLOUT;
        case State::Connected:
            return static_cast<short>(POLLIN | (queue_.empty() ? 0 : POLLOUT));
    }
    return 0;
}

// Only Waiting has a retry time; every other state returns nullopt.
std::optional<PanelLink::Clock::time_point> PanelLink::retryAt() const {
    if (state_ != State::Waiting)
        return std::nullopt;
    return retryAt_;
}

void PanelLink::closeSocket() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// After a lost connection, the next try is kFirstRetry away. Each attempt that never got connected
// waits the current delay and then doubles it, up to kLongestRetry, so the delays run kFirstRetry,
// twice that, four times, and so on.
void PanelLink::fail(Step& step, Clock::time_point now, const std::string& why) {
    const bool wasConnected = state_ == State::Connected;
    closeSocket();
    queue_.clear();
    state_ = State::Waiting;
    if (wasConnected) {
        step.disconnected = true;
        backOff_ = kFirstRetry;
    }
    retryAt_ = now + backOff_;
    if (!wasConnected)
        backOff_ = std::min(backOff_ * 2, kLongestRetry);
    // A panel that stays away would otherwise fill the log with the same line.
    if (why != lastProblem_ || wasConnected)
        step.problem = why;
    lastProblem_ = why;
}

// Tries each resolved address in turn. A socket that connects at once or reports EINPROGRESS ends
// the loop; any other socket is closed and its error kept in why, so the reported error is that of
// the last address tried.
void PanelLink::attempt(Step& step, Clock::time_point now) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(port_);
    if (const int rc = getaddrinfo(host_.c_str(), port.c_str(), &hints, &found);
        rc != 0 || found == nullptr) {
        fail(step, now, "cannot resolve " + host_ + ": " + gai_strerror(rc));
        return;
    }
    std::string why;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) {
            why = systemError(errno);
            continue;
        }
        // Texts are small and the panel waits for each: send them at once.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) {
            state_ = State::Connected;
            break;
        }
        if (errno == EINPROGRESS) {
            state_ = State::Connecting;
            break;
        }
        why = systemError(errno);
        closeSocket();
    }
    freeaddrinfo(found);
    // The state is still Waiting only when no address got as far as connecting, and fd_ has then
    // already been closed.
    if (state_ == State::Waiting) {
        fail(step, now, "cannot connect to " + host_ + ":" + port + ": " + why);
        return;
    }
    if (state_ == State::Connected) {
        step.connected = true;
        backOff_ = kFirstRetry;
        lastProblem_.clear();
    }
}

// A failure recorded by send() or flush() is handled first, so a broken link is torn down before
// any read.
PanelLink::Step PanelLink::step(short revents, Clock::time_point now) {
    Step step;
    if (broken_) {
        const std::string why = *std::exchange(broken_, std::nullopt);
        fail(step, now, why);
        return step;
    }
    switch (state_) {
        case State::Waiting:
            if (now >= retryAt_)
                attempt(step, now);
            return step;
        case State::Connecting: {
            // SO_ERROR holds the result of the nonblocking connect only once the socket is
            // writable or flagged, so other wakeups are ignored.
            if ((revents & (POLLOUT | POLLERR | POLLHUP)) == 0)
                return step;
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error != 0) {
                fail(step, now,
                     "cannot connect to " + host_ + ":" + std::to_string(port_) + ": " + systemError(error));
                return step;
            }
            state_ = State::Connected;
            step.connected = true;
            backOff_ = kFirstRetry;
            lastProblem_.clear();
            return step;
        }
        case State::Connected:
            break;
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        // Read what is there; a bounded number of rounds keeps a chatty panel from starving the ticks.
        char buffer[16384];
        // Reads at most 16 rounds of 16384 bytes, 262144 bytes per step; anything more stays in
        // the socket for the next poll.
        for (int round = 0; round < 16; ++round) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                step.received.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // A zero-byte recv means the panel closed its end; EINTR retries the round, and EAGAIN
            // means the socket is drained.
            if (n == 0) {
                fail(step, now, "the panel closed the connection");
                return step;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            fail(step, now, "connection lost: " + systemError(errno));
            return step;
        }
    }
    // flush() returning false has set broken_, which is taken here instead of waiting for the next
    // step.
    if ((revents & POLLOUT) != 0 && !flush()) {
        const std::string why = *std::exchange(broken_, std::nullopt);
        fail(step, now, why);
    }
    return step;
}

// Returns true when everything was written or the socket would block, with the rest waiting in
// queue_ for POLLOUT; a send that writes 0 bytes is reported as EPIPE.
bool PanelLink::flush() {
    while (!queue_.empty()) {
        const ssize_t n = ::send(fd_, queue_.data(), queue_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            queue_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        broken_ = "connection lost while sending: " + systemError(n < 0 ? errno : EPIPE);
        return false;
    }
    return true;
}

// Refuses the bytes when not connected or already broken. Going past kMaxQueued marks the link
// broken instead of growing the queue, and the next step() then disconnects.
bool PanelLink::send(std::string_view bytes) {
    if (state_ != State::Connected || broken_)
        return false;
    if (queue_.size() + bytes.size() > kMaxQueued) {
        broken_ = "the panel is not reading; " + std::to_string(queue_.size()) + " bytes waiting";
        return false;
    }
    queue_.append(bytes);
    return flush();
}

}  // namespace meridan::termsim
