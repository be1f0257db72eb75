#include "messaging/news_download.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "test_support.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

using namespace meridan::news;
using meridan::testsupport::readFile;
using meridan::testsupport::TempDir;
using meridan::testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

// --- The pieces without network

struct HostCase {
    const char* label;
    const char* text;
    std::optional<HostAndPort> expected;
};
void PrintTo(const HostCase& c, std::ostream* out) {
    *out << c.label;
}

class HostText : public testing::TestWithParam<HostCase> {};

TEST_P(HostText, MayCarryAPort) {
    EXPECT_EQ(parseHost(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostText,
    testing::Values(HostCase{"name", "news.example.org", HostAndPort{"news.example.org", 80}},
                    HostCase{"name_and_port", "127.0.0.1:8080", HostAndPort{"127.0.0.1", 8080}},
                    HostCase{"highest_port", "h:65535", HostAndPort{"h", 65535}},
                    HostCase{"v6_in_brackets", "[::1]", HostAndPort{"::1", 80}},
                    HostCase{"v6_with_port", "[::1]:81", HostAndPort{"::1", 81}},
                    HostCase{"bare_v6_has_no_port", "fe80::1", HostAndPort{"fe80::1", 80}},
                    HostCase{"empty", "", std::nullopt}, HostCase{"port_only", ":80", std::nullopt},
                    HostCase{"empty_port", "h:", std::nullopt}, HostCase{"port_zero", "h:0", std::nullopt},
                    HostCase{"port_too_high", "h:65536", std::nullopt},
                    HostCase{"port_too_long", "h:000080", std::nullopt},
                    HostCase{"port_not_a_number", "h:8o", std::nullopt},
                    HostCase{"unclosed_bracket", "[::1", std::nullopt},
                    HostCase{"unclosed_bracket_with_port", "[::1:80", std::nullopt},
                    HostCase{"text_after_bracket", "[::1]x", std::nullopt},
                    HostCase{"space_in_name", "news host", std::nullopt},
                    HostCase{"line_end_in_name", "h\r\n", std::nullopt}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.label); });

struct NameCase {
    const char* label;
    std::string name;
    bool plain;
};
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.label;
}

class FileName : public testing::TestWithParam<NameCase> {};

TEST_P(FileName, IsPlainOrNot) {
    EXPECT_EQ(isPlainFileName(GetParam().name), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileName,
    testing::Values(NameCase{"csv", "a.csv", true}, NameCase{"spaces_and_dots", "news 2024.01.csv", true},
                    NameCase{"hidden", ".hidden", true}, NameCase{"high_bytes", "nachrichten-\xe4.csv", true},
                    NameCase{"empty", "", false}, NameCase{"dot", ".", false},
                    NameCase{"dot_dot", "..", false}, NameCase{"up_and_over", "../a.csv", false},
                    NameCase{"dot_dot_inside", "a..csv", false}, NameCase{"slash", "sub/a.csv", false},
                    NameCase{"absolute", "/etc/passwd", false}, NameCase{"backslash", "sub\\a.csv", false},
                    NameCase{"line_end", "a\r\n.csv", false}, NameCase{"tab", "tab\t", false},
                    NameCase{"delete", "a\x7f.csv", false}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(NewsRequest, HasTwoSpacesBeforeTheProtocolAndGoesToTheFilesFolder) {
    EXPECT_EQ(requestLine("/news", "n0115.txt"), "GET /news/n0115.txt  HTTP/1.1");
    EXPECT_EQ(newsFilePath("/t", "a.csv"), "/t/experts/files/a.csv");
    EXPECT_TRUE(isRequestPath("/x/2024 old"));
    EXPECT_FALSE(isRequestPath("/x\r\nHost: evil"));
    EXPECT_TRUE(isHostHeader("news.example.org"));
    for (const char* bad : {"", "a b", "bad\r\nX-Injected: 1"})
        EXPECT_FALSE(isHostHeader(bad)) << bad;
}

// --- Exchanges with servers on plain loopback sockets

// A loopback listening socket the test drives by hand.
class Listener {
  public:
    explicit Listener(int backlog = 8) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, backlog) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        for (int fd : accepted_)
            ::close(fd);
        ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return port_; }
    // Accepts one connection and reads its request up to the empty line.
    std::string acceptRequest() {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return {};
        accepted_.push_back(fd);
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        return request;
    }
    void answer(const std::string& bytes) {
        ::send(accepted_.back(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(accepted_.back(), SHUT_WR);
    }

  private:
    int fd_;
    std::uint16_t port_ = 0;
    std::vector<int> accepted_;
};

// An outgoing connection that the listener has not accepted, keeping its one-place queue full.
int occupyQueue(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

class Exchange : public messaging_test::TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        fs::create_directories(terminal / "experts/files");
        writeFile(file(), "old\r\n");
    }
    Request request(std::uint16_t port) const {
        Request r;
        r.server = {"127.0.0.1", port};
        r.hostHeader = "news.example.org";
        r.path = "/x";
        r.fileName = "a.csv";
        r.terminalDirectory = terminal.string();
        r.limits = {std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
        return r;
    }
    fs::path file() const { return terminal / "experts/files/a.csv"; }

    TempDir terminal;
};

TEST_F(Exchange, AsksForTheFileAndClosingAndReplacesItWithTheBodyInTextMode) {
    Listener server;
    std::string seen;
    std::thread peer([&] {
        seen = server.acceptRequest();
        server.answer("HTTP/1.1 404 Not Found\r\nContent-Length: 11\r\n\r\nnot\nhere\nx\n");
    });
    Request r = request(server.port());
    r.limits.answer = std::chrono::seconds(30);
    EXPECT_EQ(download(r), Outcome::Written);
    peer.join();
    EXPECT_EQ(seen, "GET /x/a.csv  HTTP/1.1\r\nConnection: close\r\nHost: news.example.org\r\n\r\n");
    EXPECT_EQ(readFile(file()), "not\r\nhere\r\nx\r\n") << "an error page is stored like the file";
}

struct LimitCase {
    const char* label;
    int backlog;
    bool queueFull;
    Outcome outcome;
};
void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.label;
}

class TimeLimit : public Exchange, public testing::WithParamInterface<LimitCase> {};

// Servers that never answer: the download ends by its limits and touches nothing.
TEST_P(TimeLimit, EndsTheDownloadAndLeavesTheFile) {
    const LimitCase& c = GetParam();
    Listener server(c.backlog);
    const int occupier = c.queueFull ? occupyQueue(server.port()) : -1;
    EXPECT_EQ(download(request(server.port())), c.outcome);
    EXPECT_EQ(readFile(file()), "old\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(terminal / "experts/files"), fs::directory_iterator()), 1);
    if (occupier >= 0)
        ::close(occupier);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TimeLimit,
    testing::Values(LimitCase{"taken_but_never_answered", 8, false, Outcome::AnswerTimedOut},
                    LimitCase{"connection_never_taken", 0, true, Outcome::ConnectTimedOut}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.label); });

TEST_F(Exchange, NoServerAndUnsafeNamesWriteNothing) {
    std::uint16_t closedPort = 0;
    {
        Listener gone;
        closedPort = gone.port();
    }
    EXPECT_EQ(download(request(closedPort)), Outcome::ConnectFailed);
    Request unsafe = request(closedPort);
    unsafe.fileName = "../a.csv";
    EXPECT_EQ(download(unsafe), Outcome::Refused);
    unsafe = request(closedPort);
    unsafe.hostHeader = "bad\r\nX: 1";
    EXPECT_EQ(download(unsafe), Outcome::Refused);
    EXPECT_EQ(readFile(file()), "old\r\n");
}

TEST_F(Exchange, ACancelEndsAWaitWithoutALimitInSight) {
    Listener server;
    std::atomic<bool> cancel{false};
    std::thread peer([&] {
        server.acceptRequest();
        cancel = true;
    });
    Request r = request(server.port());
    r.limits = {std::chrono::minutes(10), std::chrono::minutes(10)};
    EXPECT_EQ(download(r, &cancel), Outcome::Cancelled);
    peer.join();
    EXPECT_EQ(readFile(file()), "old\r\n");
}

}  // namespace
