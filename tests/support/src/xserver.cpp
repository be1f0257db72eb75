/*
 * Starts Xvfb and learns its display number through -displayfd: the server writes the number it
 * chose to an inherited pipe once it listens, and ok() becomes true only after that line arrives.
 * TCP listening is turned off.
 */
#include "testsupport/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace meridan::testsupport {

namespace {

// The display number Xvfb writes to its -displayfd descriptor once it listens.
std::string readDisplayNumber(int fd, std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Collects chunks until a newline, so 1 followed by a newline gives "1"; a timeout, end of
    // file or read error gives an empty string.
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

bool PrivateXServer::available() {
    return onPath("Xvfb");
}

PrivateXServer::PrivateXServer(int width, int height) {
    if (!available())
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ChildOptions options;
    // The pipe is close-on-exec, and only its write end is kept open for Xvfb.
    options.keepDescriptors = {fds[1]};
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                                 "tcp"},
        options);
    ::close(fds[1]);
    // The write end was closed in this process just before this, so if Xvfb exits without writing,
    // the read sees end of file instead of waiting the full 30 seconds.
    const std::string number = server_->started() ? readDisplayNumber(fds[0], std::chrono::seconds(30)) : "";
    ::close(fds[0]);
    if (!number.empty())
        display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() = default;

void PrivateXServer::stop() {
    if (server_)
        server_->stop();
}

}  // namespace meridan::testsupport
