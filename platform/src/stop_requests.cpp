/*
 * Turns SIGTERM and SIGINT into a Qt signal. The handler writes the signal number as one byte into
 * a non-blocking pipe, and a QSocketNotifier on the read end calls readPipe from the event loop,
 * which emits stopRequested for each byte. Only one object per process can be active, claimed
 * through the shared writeEnd. The destructor puts the previous handlers back before it closes the
 * pipe.
 */
#include "platform/stop_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

namespace meridan {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT};

// The pipe's write end for the handler; -1 while no object is active.
std::atomic<int> writeEnd{-1};

// Does only an atomic load and one write() to the pipe, with errno saved around them.
void onSignal(int number) {
    const int saved = errno;  // the interrupted code may be about to read errno
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        // A full pipe drops the byte: enough stop requests are waiting already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

struct StopRequests::Saved {
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previous[std::size(kStopSignals)] = {};
    std::unique_ptr<QSocketNotifier> notifier;
};

// If the pipe cannot be made, or another object already holds writeEnd, the object stays inactive:
// no handler is installed, stopRequested is never emitted, and the destructor does nothing.
StopRequests::StopRequests(QObject* parent) : QObject(parent), saved_(std::make_unique<Saved>()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    int expected = -1;
    // The compare-exchange makes claiming the descriptor and checking for an active object one
    // step, so two objects cannot both claim it.
    if (!writeEnd.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    saved_->readEnd = fds[0];
    saved_->writeEnd = fds[1];
    saved_->notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    connect(saved_->notifier.get(), &QSocketNotifier::activated, this, &StopRequests::readPipe);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &saved_->previous[i]);
    active_ = true;
}

StopRequests::~StopRequests() {
    if (!active_)
        return;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &saved_->previous[i], nullptr);
    // The previous handlers go back first, then the handler's descriptor is cleared, and only then
    // are both ends closed.
    writeEnd.store(-1);
    saved_->notifier.reset();
    ::close(saved_->readEnd);
    ::close(saved_->writeEnd);
}

// Reads until the non-blocking pipe is empty or the read fails, so one notifier activation handles
// every byte queued since the last one.
void StopRequests::readPipe() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(saved_->readEnd, bytes, sizeof bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT stopRequested(bytes[i]);
    }
}

}  // namespace meridan
