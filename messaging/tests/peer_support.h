#pragma once
// Shared by the socket tests: peer processes (Python scripts beside the tests), plain loopback sockets that
// play a peer without our code, and a poll loop with a deadline so a broken exchange fails instead of
// hanging.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "testsupport/process.h"

namespace messaging_test {

inline constexpr const char* kPython = "/usr/bin/python3";

inline std::string scriptPath(const char* name) {
    return std::string(MESSAGING_SOURCE_DIR) + "/tests/" + name;
}

// A peer program (a Python script or server) whose standard output the test reads line by line; its
// standard error goes to its log in the build's test-logs folder.
class PeerProcess : public meridan::testsupport::ChildProcess {
  public:
    explicit PeerProcess(std::vector<std::string> args)
        : ChildProcess(std::move(args), meridan::testsupport::ChildOptions{.pipeStdout = true}) {}

    // The next line of its output without the line end; empty at its end.
    std::string readLine() { return ChildProcess::readLine().value_or(""); }
    // Its exit status (waits for it), -1 when it does not end.
    int wait() { return ChildProcess::wait(std::chrono::seconds(30)).value_or(-1); }
};

// Runs poll passes until `done` holds or 15 seconds have passed; returns `done()`.
inline bool pollUntil(meridan::messaging::MessagingContext& context, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        context.poll(20000);
    }
    return true;
}

// A plain blocking loopback socket connected to `port`, or -1.
inline int connectPlain(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

// A plain listening loopback socket; its port goes to `port`.
inline int listenPlain(std::uint16_t& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

inline bool sendAll(int s, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(s, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline std::string hexOf(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

}  // namespace messaging_test
