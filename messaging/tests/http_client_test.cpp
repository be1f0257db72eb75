/*
 * Drives the HTTP codec over real TCP sockets. Each exchange connects with protocol 80 through a
 * MessagingContext, sends one GET Request, and reads one Response with receive. An ON_RECEIVE
 * handler records each body that receive dispatches. One test downloads a generated CSV from
 * Python's http.server. A parameterized suite starts a scripted peer per scenario and checks the
 * resulting fields, handler bodies, printed notices, reports, and the exact request bytes the peer
 * echoes back in hex.
 */
#include "codec/http.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "peer_support.h"
#include "test_support.h"

namespace {

using namespace meridan::messaging;
using namespace messaging_test;
using namespace std::string_literals;

// The news download's exchange: a blocking connection with protocol 80, one request, one response.
class HttpClient : public TraceDir {
  protected:
    // initialize must return 1 before any connection is made. The handler gets `handled` through
    // its user pointer and appends the Content bytes, or "" when the response has no Content
    // buffer. `handled` is a member, so the pointer stays valid for the whole test.
    void SetUp() override {
        TraceDir::SetUp();
        ASSERT_EQ(context.initialize(false), 1);
        context.addTypeHandler(
            "HTTP", "Response", ON_RECEIVE,
            [](Message* m, Connection*, void* user) {
                auto content = getBufferView(*m, "Content", 1);
                static_cast<std::vector<std::string>*>(user)->emplace_back(content ? content->bytes() : "");
            },
            &handled);
    }
    // The context is shut down before the trace directory is torn down.
    void TearDown() override {
        context.shutdown();
        TraceDir::TearDown();
    }

    // Reads lines until one starts with `key`; returns the rest of it.
    static std::string lineAfter(PeerProcess& peer, const std::string& key) {
        // The key may occur anywhere in the line, and the text after its first occurrence is
        // returned. The first empty line read ends the search with an empty result.
        for (std::string line = peer.readLine(); !line.empty(); line = peer.readLine()) {
            const auto at = line.find(key);
            if (at != std::string::npos)
                return line.substr(at + key.size());
        }
        return {};
    }

    // The fourth argument to connect asks for a blocking connection. When requestWire is given, it
    // receives the bytes the request should produce on the wire: the request line, the Host line
    // and the blank line, each ended by CRLF.
    Connection* get(std::uint16_t port, const std::string& path, std::string* requestWire = nullptr) {
        Connection* c = context.connect("127.0.0.1", port, 80, true);
        if (c == nullptr)
            return nullptr;
        MessagePtr request = createMessage(*c, "HTTP", "Request");
        const std::string line = "GET " + path + " HTTP/1.1";
        setText(*request, "Request-Line", 1, line);
        setText(*request, "Host", 1, "127.0.0.1");
        // A failed send is recorded but does not stop the helper, which still returns the
        // connection.
        EXPECT_GT(context.send(*c, *request), 0);
        if (requestWire != nullptr)
            *requestWire = line + "\r\nHost: 127.0.0.1\r\n\r\n";
        return c;
    }

    MessagingContext context;
    std::vector<std::string> handled;
};

TEST_F(HttpClient, DownloadsAFileFromARealServer) {
    const auto root = dir() / "www";
    std::filesystem::create_directories(root);
    std::string news;
    // The 400 lines cycle their day field through 10 to 29, giving a body much larger than one
    // read.
    for (int i = 0; i < 400; ++i)
        news +=
            "2024.01." + std::to_string(10 + i % 20) + ",EUR,High,Rate decision " + std::to_string(i) + "\n";
    std::ofstream(root / "news.csv", std::ios::binary) << news;
    // Port 0 lets the system pick a free port. -u keeps output unbuffered, so the startup line
    // naming the port reaches readLine without delay. lineAfter returns the text starting at the
    // port number, and stoi reads only its leading digits.
    PeerProcess server(
        {kPython, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root.string()});
    const std::string port = lineAfter(server, " port ");
    ASSERT_FALSE(port.empty());

    Connection* c = get(static_cast<std::uint16_t>(std::stoi(port)), "/news.csv");
    ASSERT_NE(c, nullptr);
    MessagePtr response = context.receive(*c);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->type().name(), "Response");
    // http.server answers with an HTTP/1.0 status line.
    EXPECT_EQ(getText(*response, "Status-Line", 1), "HTTP/1.0 200 OK");
    EXPECT_EQ(getText(*response, "Content-Length", 1), std::to_string(news.size()));
    const auto body = getBuffer(*response, "Content", 1);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->kind, 't');
    EXPECT_TRUE(body->bytes() == news) << body->length << " bytes";
    // receive returned the response and also dispatched it to the ON_RECEIVE handler, exactly
    // once.
    EXPECT_EQ(handled.size(), 1u) << "receive dispatched it to the handlers";

    // Each request opens its own connection.
    Connection* missing = get(static_cast<std::uint16_t>(std::stoi(port)), "/none.csv");
    ASSERT_NE(missing, nullptr);
    response = context.receive(*missing);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(getText(*response, "Status-Line", 1)->substr(0, 12), "HTTP/1.0 404");
}

// One scripted exchange. `scenario` is passed to http_peer.py, `fields` lists the expected text of
// named response fields, `printed` is the expected stdout of the exchange, and `reports` lists the
// expected new reports.
struct ScriptedCase {
    const char* label;
    const char* scenario;
    bool received;  // receive gives the response; otherwise it gives none
    std::map<std::string, std::string> fields;
    std::vector<std::string> handled;  // bodies the ON_RECEIVE handler saw
    std::string printed;
    std::vector<std::string> reports;
};

class ScriptedServer : public HttpClient, public testing::WithParamInterface<ScriptedCase> {};

TEST_P(ScriptedServer, ResponseAsTheServerWroteIt) {
    const ScriptedCase& c = GetParam();
    // The peer prints a line containing "port " before accepting, and later one containing
    // "request " followed by the hex of the bytes it received.
    PeerProcess server({kPython, scriptPath("http_peer.py"), c.scenario});
    const std::string port = lineAfter(server, "port ");
    ASSERT_FALSE(port.empty());
    // stdout is captured around connect, send and receive, because the parser prints
    // unrecognized-header notices there.
    testing::internal::CaptureStdout();
    std::string request;
    Connection* connection = get(static_cast<std::uint16_t>(std::stoi(port)), "/feed", &request);
    ASSERT_NE(connection, nullptr);
    MessagePtr response = context.receive(*connection);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lineAfter(server, "request "), hexOf(request)) << "the server saw exactly our request";
    EXPECT_EQ(response != nullptr, c.received);
    if (response != nullptr) {
        for (const auto& [name, value] : c.fields)
            EXPECT_EQ(getText(*response, name, 1), value) << name;
    } else {
        // When receive gives nothing, the connection must have been closed.
        EXPECT_TRUE(connection->isClosed());
    }
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(newReports(), c.reports);
    // The peer must exit with status 0, so it finished its scenario.
    EXPECT_EQ(server.wait(), 0);
}

// For too_many_lines, 49 unrecognized-tag lines are printed before the refusal. Neither refused
// scenario reaches the handler.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ScriptedServer,
    testing::Values(
        ScriptedCase{
            "body_in_one_read", "length_one_read", true, {{"Content-Type", "text/plain"}}, {"hello"}, "", {}},
        ScriptedCase{"body_in_two_reads",
                     "length_two_reads",
                     true,
                     {{"Content-Length", "11"}},
                     {"hello world"},
                     "",
                     {}},
        ScriptedCase{"header_block_over_several_reads",
                     "header_split",
                     true,
                     {{"Content-Length", "4"}, {"Server", "scripted"}},
                     {"body"},
                     "",
                     {}},
        ScriptedCase{"no_length_completes_when_the_server_closes",
                     "until_close",
                     false,
                     {},
                     {"first part, second part"},
                     "",
                     {}},
        ScriptedCase{"unknown_header_printed",
                     "unknown_header",
                     true,
                     {{"Content-Length", "2"}},
                     {"ok"},
                     "Unrecognized Tag : X-Scripted-Thing\n",
                     {}},
        ScriptedCase{"lower_case_header_names",
                     "lower_case",
                     true,
                     {{"Content-Type", "text/csv"}, {"Content-Length", "3"}, {"Location", "x"}},
                     {"a,b"},
                     "",
                     {}},
        ScriptedCase{"more_than_fifty_lines_refused",
                     "too_many_lines",
                     false,
                     {},
                     {},
                     [] {
                         std::string p;
                         for (int i = 0; i < 49; ++i)
                             p += "Unrecognized Tag : X-Line-" + std::to_string(i) + "\n";
                         return p;
                     }(),
                     {"    TEDAG037  (more than 50 lines) $"}},
        ScriptedCase{"line_of_3500_refused",
                     "long_line",
                     false,
                     {},
                     {},
                     "",
                     {"    TEDAG037  (line of 3500 characters or more) $"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
