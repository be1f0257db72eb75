// CGI capture in a program that lighttpd runs as a CGI script, asked over HTTP by the library's own client.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "messaging/cgi.h"
#include "messaging/context.h"
#include "test_support.h"
#include "testsupport/files.h"
#include "testsupport/net.h"
#include "testsupport/process.h"
#include "testsupport/wait.h"

using namespace meridan::messaging;
using meridan::testsupport::ChildProcess;
using messaging_test::TraceDir;
namespace fs = std::filesystem;

namespace {

// Uses the same encoding as the probe, so expected lines can be built here and compared whole; an
// empty text gives "-".
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

// Each test gets its own lighttpd on a free local port, serving the probe from a www directory
// inside the test's trace directory.
class CgiUnderLighttpd : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        fs::create_directories(dir() / "www");
        fs::create_directories(dir() / "uploads");
        // The probe binary becomes probe.cgi, and cgi.assign with an empty interpreter makes
        // lighttpd run .cgi files directly.
        fs::copy_file(CGI_PROBE, dir() / "www" / "probe.cgi");
        port = meridan::testsupport::freePort();
        ASSERT_TRUE(meridan::testsupport::writeFile(
            dir() / "lighttpd.conf", "server.document-root = \"" + (dir() / "www").string() + "\"\n" +
                                         "server.bind = \"127.0.0.1\"\n"
                                         "server.port = " +
                                         std::to_string(port) +
                                         "\n"
                                         "server.modules = (\"mod_cgi\")\n"
                                         "cgi.assign = (\".cgi\" => \"\")\n"
                                         "server.upload-dirs = (\"" +
                                         (dir() / "uploads").string() + "\")\n" + "server.errorlog = \"" +
                                         (dir() / "error.log").string() + "\"\n"));
        // -D keeps lighttpd in the foreground, so it remains the child process being held here.
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/sbin/lighttpd", "-D", "-f", (dir() / "lighttpd.conf").string()});
        ASSERT_TRUE(server->started()) << server->error();
        // Requests are made only once the port accepts connections, and the messaging context is
        // set up last, after the server is ready.
        ASSERT_TRUE(meridan::testsupport::waitForListening(port)) << server->log();
        ASSERT_EQ(context.initialize(false), 1);
    }
    void TearDown() override {
        // The messaging context is shut down before the server is dropped, and the trace directory
        // is torn down last.
        context.shutdown();
        server.reset();
        TraceDir::TearDown();
    }

    // What the probe printed for one request, as lines.
    std::vector<std::string> ask(const std::string& requestLine,
                                 const std::map<std::string, std::string>& headers,
                                 const std::string& body = "") {
        // Opens a fresh connection for each request; Connection: close is set below, so each
        // connection serves one request.
        Connection* c = context.connect("127.0.0.1", static_cast<std::uint16_t>(port), 80, true);
        EXPECT_NE(c, nullptr);
        if (c == nullptr)
            return {};
        std::string content;
        bool done = false;
        // The handler gets only a void pointer, so the content and the done flag are reached
        // through this Sink on the stack of ask.
        struct Sink {
            std::string* content;
            bool* done;
        } sink{&content, &done};
        context.addHandler(
            *c, "HTTP", "Response", ON_RECEIVE,
            [](Message* m, Connection*, void* user) {
                auto& s = *static_cast<Sink*>(user);
                *s.content = std::string(getBuffer(*m, "Content", 1)->bytes());
                *s.done = true;
            },
            &sink);
        MessagePtr request = createMessage(*c, "HTTP", "Request");
        setText(*request, "Request-Line", 1, requestLine);
        setText(*request, "Host", 1, "127.0.0.1");
        setText(*request, "Connection", 1, "close");
        for (const auto& [name, value] : headers)
            setText(*request, name, 1, value);
        // Content-Length is sent only when there is a body, so a GET carries none.
        if (!body.empty())
            setText(*request, "Content-Length", 1, std::to_string(body.size()));
        setBuffer(*request, "Content", 1, BufferValue(body, 'B'));
        EXPECT_GT(context.send(*c, *request), 0);
        // Polls the context until the handler has seen the response; on a timeout the server log
        // is printed with the failure.
        EXPECT_TRUE(meridan::testsupport::eventually([&] {
            context.poll(2000);
            return done;
        })) << server->log();
        std::vector<std::string> lines;
        // The probe ends each item with "\n", so getline yields one item per entry.
        std::istringstream in(content);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Exact whole-line match, since each expected item is a full probe line.
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    int port = 0;
    std::unique_ptr<ChildProcess> server;
    MessagingContext context;
};

// Checks that percent escapes and '+' are decoded, that a malformed escape such as %G1 is kept as
// written, and that the second cookie after "; " is found.
TEST_F(CgiUnderLighttpd, AGetRequestGivesItsParametersCookiesAndVariables) {
    const std::vector<std::string> lines =
        ask("GET /probe.cgi?symbol=EUR%2FUSD&note=two+words&bad=%G1 HTTP/1.1",
            {{"Cookie", "session=42; lang=fr"}});
    ASSERT_FALSE(lines.empty());
    // The probe writes its status line first.
    EXPECT_EQ(lines[0], "status Captured");
    EXPECT_TRUE(has(lines, "param " + hex("symbol") + " " + hex("EUR/USD")));
    EXPECT_TRUE(has(lines, "param " + hex("note") + " " + hex("two words")));
    EXPECT_TRUE(has(lines, "param " + hex("bad") + " " + hex("%G1")));
    EXPECT_TRUE(has(lines, "cookie " + hex("lang") + " " + hex("fr")));
    EXPECT_TRUE(has(lines, "variable REQUEST_METHOD " + hex("GET")));
    EXPECT_TRUE(has(lines, "variable GATEWAY_INTERFACE " + hex("CGI/1.1")));
}

// Both body forms go through the real server: form fields are decoded, and the multipart file
// keeps its NUL and 0xff bytes while its name loses the path.
TEST_F(CgiUnderLighttpd, PostBodiesAreReadFormEncodedAndMultipart) {
    std::vector<std::string> lines =
        ask("POST /probe.cgi HTTP/1.1", {{"Content-Type", "application/x-www-form-urlencoded"}},
            "side=buy&lots=1.5&comment=%3Ca%3E");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "status Captured");
    EXPECT_TRUE(has(lines, "param " + hex("comment") + " " + hex("<a>")));

    const std::string boundary = "xYzZY";
    // The length 18 is given so the string keeps the NUL: 16 text bytes, then the NUL and 0xff.
    const std::string upload = std::string("col1,col2\r\n1,2\r\n\0\xff", 18);
    const std::string body =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nreport\r\n--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"..\\..\\evil.csv\"\r\n"
        "Content-Type: text/csv\r\n\r\n" +
        upload + "\r\n--" + boundary + "--\r\n";
    lines = ask("POST /probe.cgi HTTP/1.1", {{"Content-Type", "multipart/form-data; boundary=" + boundary}},
                body);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "status Captured");
    EXPECT_TRUE(has(lines, "param " + hex("kind") + " " + hex("report")));
    EXPECT_TRUE(has(
        lines, "upload " + hex("file") + " " + hex("evil.csv") + " " + hex("text/csv") + " " + hex(upload)));
    // The upload travels only as data, so nothing named by the client's file name appears beside
    // the server's files.
    EXPECT_FALSE(fs::exists(dir() / "evil.csv"));
    EXPECT_FALSE(fs::exists(dir() / "www" / "evil.csv"));
}

// The body is kDefaultCgiBodyLimit + 4 bytes, just past the default cap, so the probe must report
// BodyTooLarge and print no parameters.
TEST_F(CgiUnderLighttpd, ABodyBeyondTheCapIsNotRead) {
    const std::vector<std::string> lines =
        ask("POST /probe.cgi HTTP/1.1", {{"Content-Type", "application/x-www-form-urlencoded"}},
            "big=" + std::string(kDefaultCgiBodyLimit, 'a'));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "status BodyTooLarge");
    for (const std::string& line : lines)
        EXPECT_NE(line.rfind("param ", 0), 0u) << line;
}

}  // namespace
