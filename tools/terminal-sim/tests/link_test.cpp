/*
 * Tests PanelLink, the simulator's client connection to the panel, against a Listener that plays
 * the panel on a loopback socket. drive mimics the program's loop: poll the link's fd for the
 * events it asks for, pass the results and the time to step, and merge the steps until a condition
 * holds. The tests cover bytes in both directions, reconnecting after the panel returns, the
 * growing retry pause, and dropping a panel that stops reading.
 */
#include "termsim/link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace meridan::termsim {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = PanelLink::Clock;

// The panel's side: a listening socket on a loopback port of the system's choosing.
class Listener {
  public:
    // Port 0 lets the system pick a free port, and getsockname reads back the one it chose.
    // SO_REUSEADDR lets a later Listener bind that same port again after this one closes.
    explicit Listener(int port = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        closePeer();
        ::close(fd_);
    }
    int port() const { return port_; }

    // Waits for the simulator's connection.
    bool accept(std::chrono::milliseconds within = 5s) {
        pollfd p{fd_, POLLIN, 0};
        // Anything other than exactly one ready descriptor, whether a timeout or an error, counts
        // as no connection.
        if (::poll(&p, 1, static_cast<int>(within.count())) != 1)
            return false;
        peer_ = ::accept(fd_, nullptr, nullptr);
        return peer_ >= 0;
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // Reads until count bytes have arrived, the peer closes, or 5 seconds pass with no data, so
    // the result can be shorter than count.
    std::string receive(std::size_t count) {
        std::string bytes;
        while (bytes.size() < count) {
            pollfd p{peer_, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    void closePeer() {
        if (peer_ >= 0)
            ::close(peer_);
        peer_ = -1;
    }

  private:
    int fd_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

// Runs the link as the program does (poll, then step) until `done` says so or time runs out; returns what
// the steps reported, joined.
PanelLink::Step drive(PanelLink& link, const std::function<bool(const PanelLink::Step&)>& done,
                      std::chrono::milliseconds within = 5s) {
    PanelLink::Step all;
    const auto end = Clock::now() + within;
    while (Clock::now() < end) {
        pollfd p{link.fd(), link.events(), 0};
        ::poll(&p, link.fd() >= 0 ? 1 : 0, 20);
        const PanelLink::Step step = link.step(link.fd() >= 0 ? p.revents : 0, Clock::now());
        // Flags are OR-ed so a connect or disconnect seen in any step stays set, and problem keeps
        // the latest non-empty one.
        all.connected = all.connected || step.connected;
        all.disconnected = all.disconnected || step.disconnected;
        all.received += step.received;
        if (!step.problem.empty())
            all.problem = step.problem;
        if (done(all))
            break;
    }
    return all;
}

TEST(PanelLink, ConnectsAndCarriesBytesBothWays) {
    Listener panel;
    PanelLink link("127.0.0.1", panel.port());
    EXPECT_FALSE(link.send("lost"));  // nothing to send on yet
    ASSERT_TRUE(drive(link, [](const auto& s) { return s.connected; }).connected);
    ASSERT_TRUE(panel.accept());
    EXPECT_TRUE(link.send("*INIT AccountName = [x] *\0"s));
    EXPECT_EQ(panel.receive(26), "*INIT AccountName = [x] *\0"s);
    // "*GET_ENGINES" is split across two sends. The link reports raw bytes with their NULs, not
    // texts, so the two pieces arrive joined.
    panel.send("*GET_NEWS *\0*GET_"s);
    panel.send("ENGINES *\0"s);
    const auto step = drive(link, [](const auto& s) { return s.received.size() >= 26; });
    EXPECT_EQ(step.received, "*GET_NEWS *\0*GET_ENGINES *\0"s);
}

TEST(PanelLink, ComesBackWhenThePanelDoes) {
    auto panel = std::make_unique<Listener>();
    const int port = panel->port();
    PanelLink link("127.0.0.1", port);
    ASSERT_TRUE(drive(link, [](const auto& s) { return s.connected; }).connected);
    ASSERT_TRUE(panel->accept());

    // Destroying the Listener closes both its accepted peer and its listening socket.
    panel.reset();  // the panel goes away
    const auto lost = drive(link, [](const auto& s) { return s.disconnected; });
    EXPECT_TRUE(lost.disconnected);
    EXPECT_EQ(lost.problem, "the panel closed the connection");
    EXPECT_FALSE(link.connected());

    panel = std::make_unique<Listener>(port);  // and comes back on its port
    ASSERT_TRUE(drive(link, [](const auto& s) { return s.connected; }).connected);
    ASSERT_TRUE(panel->accept());
    EXPECT_TRUE(link.send("again"));
    EXPECT_EQ(panel->receive(5), "again");
}

TEST(PanelLink, RetriesWithAGrowingPauseAndSaysSoOnce) {
    // Binding and then closing a Listener yields a port where nothing listens.
    int port = 0;
    {
        Listener gone;
        port = gone.port();
    }
    PanelLink link("127.0.0.1", port);
    std::vector<std::chrono::milliseconds> pauses;
    int problems = 0;
    // The test's own clock is passed to step and moved to each retryAt, so no real pause is
    // waited. The pauses measured against it should double from 200 ms and stop at 2000 ms, and
    // only the first failure should report a problem.
    auto now = Clock::now();
    for (int attempt = 0; attempt < 6; ++attempt) {
        // Each attempt fails at once or after its connect completes; either way it ends back in waiting.
        PanelLink::Step step = link.step(0, now);
        // Steps until the link is back in waiting, which retryAt having a value marks, polling the
        // connecting socket up to 1 s per turn.
        while (!link.retryAt()) {
            pollfd p{link.fd(), link.events(), 0};
            ::poll(&p, 1, 1000);
            step = link.step(p.revents, now);
        }
        problems += step.problem.empty() ? 0 : 1;
        EXPECT_FALSE(step.connected);
        pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(*link.retryAt() - now));
        now = *link.retryAt();
    }
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{200ms, 400ms, 800ms, 1600ms, 2000ms, 2000ms}));
    EXPECT_EQ(problems, 1);
}

TEST(PanelLink, GivesUpOnAPanelThatDoesNotRead) {
    Listener panel;
    PanelLink link("127.0.0.1", panel.port());
    ASSERT_TRUE(drive(link, [](const auto& s) { return s.connected; }).connected);
    ASSERT_TRUE(panel.accept());
    // The panel accepts but never reads. Sending 64 KiB chunks must hit a refusal once the link's
    // queue passes kMaxQueued, and the extra 16 MiB gives room for what the socket buffers take
    // first.
    const std::string chunk(64 * 1024, 'x');
    bool refused = false;
    for (std::size_t sent = 0; sent < 2 * PanelLink::kMaxQueued + (16u << 20) && !refused;
         sent += chunk.size())
        refused = !link.send(chunk);
    EXPECT_TRUE(refused);
    const auto step = drive(link, [](const auto& s) { return s.disconnected; });
    EXPECT_TRUE(step.disconnected);
    EXPECT_NE(step.problem.find("not reading"), std::string::npos) << step.problem;
    // After the link drops the panel for not reading, nothing stays queued.
    EXPECT_EQ(link.queuedBytes(), 0u);
}

}  // namespace
}  // namespace meridan::termsim
