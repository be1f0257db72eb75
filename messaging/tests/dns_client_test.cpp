// DNS over TCP (protocol 53) against dnsmasq, and against a Python-stdlib server that answers with faults.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "messaging/context.h"
#include "test_support.h"
#include "testsupport/net.h"
#include "testsupport/process.h"
#include "testsupport/wait.h"

using namespace meridan::messaging;
using meridan::testsupport::ChildOptions;
using meridan::testsupport::ChildProcess;
using messaging_test::TraceDir;
using namespace std::chrono_literals;

namespace {

// Standard DNS record type numbers. They are used as QType in queries and compared against each
// answer's Type field.
enum : int { kA = 1, kCname = 5, kMx = 15, kTxt = 16, kAaaa = 28, kSrv = 33 };

// Builds a single-question DNS Query with QClass 1. The identity defaults to 42 and the operation
// (opcode) to 0. Every field is set at occurrence 1.
MessagePtr query(Connection& c, std::string_view domain, int type, int identity = 42, int operation = 0) {
    MessagePtr q = createMessage(c, "DNS", "Query");
    setNumber(*q, "Identity", 1, identity);
    setNumber(*q, "Operation", 1, operation);
    setNumber(*q, "QClass", 1, 1);
    setNumber(*q, "QType", 1, type);
    setText(*q, "Domain", 1, domain);
    return q;
}

// The answer section of a reply as (type, value) pairs.
std::vector<std::pair<int, std::string>> answers(const Message& reply) {
    std::vector<std::pair<int, std::string>> out;
    // A missing AnswerCount counts as zero. The loop is capped at 60 occurrences, so a huge count
    // cannot make it run on. Entries whose Section is not 1 are skipped, while Type and Value are
    // dereferenced without checks.
    const auto count = getNumber(reply, "AnswerCount", 1).value_or(0);
    for (int i = 1; i <= std::min<std::int64_t>(count, 60); ++i) {
        if (getNumber(reply, "Section", i) != 1)
            continue;
        out.emplace_back(static_cast<int>(*getNumber(reply, "Type", i)),
                         std::string(*getText(reply, "Value", i)));
    }
    return out;
}

// Shared fixture. The context must initialize (return 1) before any test runs, and it is shut down
// before the trace directory is torn down.
class DnsContext : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        ASSERT_EQ(context.initialize(false), 1);
    }
    void TearDown() override {
        context.shutdown();
        TraceDir::TearDown();
    }
    MessagingContext context;
};

// ---------------------------------------------------------------------------------------------------------
// dnsmasq

class Dnsmasq : public DnsContext {
  protected:
    // Starts dnsmasq in the foreground on a free loopback port, with no upstream, hosts or config
    // file, so only the records given here exist.
    void SetUp() override {
        DnsContext::SetUp();
        const int port = meridan::testsupport::freePort();
        server = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/sbin/dnsmasq", "-k", "--port=" + std::to_string(port), "--listen-address=127.0.0.1",
            "--bind-interfaces", "--no-resolv", "--no-hosts", "--conf-file=/dev/null", "--pid-file",
            "--user=root", "--log-facility=-", "--host-record=host.test,192.0.2.10,2001:db8::10",
            "--cname=alias.test,host.test", "--mx-host=test,mail.test,10",
            "--txt-record=txt.test,v=spf1 -all,second part", "--srv-host=_sip._tcp.test,sip.test,5060,1,5"});
        ASSERT_TRUE(server->started()) << server->error();
        // The test waits until the port accepts connections before connecting, so the connect
        // cannot race the server's startup.
        ASSERT_TRUE(meridan::testsupport::waitForListening(port)) << server->log();
        // Per the file's comment, 53 selects the DNS-over-TCP protocol.
        connection = context.connect("127.0.0.1", static_cast<std::uint16_t>(port), 53, true);
        ASSERT_NE(connection, nullptr);
    }
    std::unique_ptr<ChildProcess> server;
    Connection* connection = nullptr;
};

// One lookup expectation: the reply Code and the answer section as ordered (type, value) pairs.
// The label becomes the test name.
struct LookupCase {
    const char* label;
    std::string domain;
    int type;
    int code;
    std::vector<std::pair<int, std::string>> answers;
};

class DnsLookup : public Dnsmasq, public testing::WithParamInterface<LookupCase> {};

TEST_P(DnsLookup, GivesTheRecordsAsText) {
    const LookupCase& c = GetParam();
    // Identity 4711 is not a default, so the reply's echoed Identity proves the reply belongs to
    // this query.
    MessagePtr q = query(*connection, c.domain, c.type, 4711);
    ASSERT_GT(context.send(*connection, *q), 0);
    MessagePtr reply = context.receive(*connection);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->type().name(), "Reply");
    EXPECT_EQ(getNumber(*reply, "Identity", 1), 4711);
    EXPECT_EQ(getText(*reply, "Domain", 1), c.domain);
    EXPECT_EQ(getNumber(*reply, "QType", 1), c.type);
    EXPECT_EQ(getNumber(*reply, "Code", 1), c.code);
    // Comparing AnswerCount with the expected size, and then the filtered list, shows that every
    // counted answer sits in section 1.
    EXPECT_EQ(getNumber(*reply, "AnswerCount", 1), static_cast<std::int64_t>(c.answers.size()));
    EXPECT_EQ(answers(*reply), c.answers);
    // A correct lookup must leave no new reports behind.
    EXPECT_TRUE(newReports().empty());
}

// The CNAME case expects the alias record before the A record. TXT strings are joined with no
// separator, MX reads as preference then host, and SRV as priority, weight, port and target. The
// unknown name expects code 5 and no answers.
INSTANTIATE_TEST_SUITE_P(
    Records, DnsLookup,
    testing::Values(LookupCase{"a", "host.test", kA, 0, {{kA, "192.0.2.10"}}},
                    LookupCase{"aaaa", "host.test", kAaaa, 0, {{kAaaa, "2001:db8::10"}}},
                    LookupCase{
                        "cname_then_a", "alias.test", kA, 0, {{kCname, "host.test"}, {kA, "192.0.2.10"}}},
                    LookupCase{"mx", "test", kMx, 0, {{kMx, "10 mail.test"}}},
                    LookupCase{"txt_joined", "txt.test", kTxt, 0, {{kTxt, "v=spf1 -allsecond part"}}},
                    LookupCase{"srv", "_sip._tcp.test", kSrv, 0, {{kSrv, "1 5 5060 sip.test"}}},
                    LookupCase{"nobody_knows_it", "unknown.example", kA, 5, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dnsmasq, RepliesGoToTheHandlersMatchedToTheirQueries) {
    std::vector<std::pair<std::int64_t, std::string>> seen;
    // The handler gets &seen through its void* argument, since the callback is a captureless
    // function. It records the identity and first Value of every dispatched Reply.
    ASSERT_EQ(context.addHandler(
                  *connection, "DNS", "Reply", ON_RECEIVE,
                  [](Message* m, Connection*, void* into) {
                      static_cast<decltype(seen)*>(into)->emplace_back(*getNumber(*m, "Identity", 1),
                                                                       std::string(*getText(*m, "Value", 1)));
                  },
                  &seen),
              1);
    // Both queries are only queued. The poll loop below is what sends them and dispatches the
    // replies.
    context.queueMessage(*connection, query(*connection, "host.test", kA, 1));
    context.queueMessage(*connection, query(*connection, "test", kMx, 2));
    ASSERT_TRUE(meridan::testsupport::eventually([&] {
        context.poll(2000);
        return seen.size() == 2;
    }));
    // Each reply must reach the handler with its own query's identity and value, in the order the
    // queries were queued.
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::int64_t, std::string>>{{1, "192.0.2.10"}, {2, "10 mail.test"}}));
}

// ---------------------------------------------------------------------------------------------------------
// A server with faults

class FaultyServer : public DnsContext {
  protected:
    // Runs the Python fault server for one scenario, with stdout piped. Its first line must be
    // "port " followed by the port number, which substr(5) parses.
    void start(const std::string& scenario) {
        ChildOptions options;
        options.pipeStdout = true;
        server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     std::string(MESSAGING_SOURCE_DIR) + "/tests/dns_server.py", scenario},
            options);
        const std::optional<std::string> line = server->readLine();
        ASSERT_TRUE(line && line->rfind("port ", 0) == 0) << server->log();
        connection =
            context.connect("127.0.0.1", static_cast<std::uint16_t>(std::stoi(line->substr(5))), 53, true);
        ASSERT_NE(connection, nullptr);
        // Records the first Value of each dispatched Reply, or "?" when it has none, so tests can
        // check what was dispatched.
        ASSERT_EQ(context.addHandler(
                      *connection, "DNS", "Reply", ON_RECEIVE,
                      [](Message* m, Connection*, void* into) {
                          static_cast<std::vector<std::string>*>(into)->emplace_back(
                              getText(*m, "Value", 1).value_or("?"));
                      },
                      &replies),
                  1);
    }
    // The query the server read next, as hex (our side polled meanwhile, so queued queries go out).
    std::string nextQuery() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            context.poll(1000);
            if (const std::optional<std::string> line = server->readLine(5ms))
                return line->rfind("query ", 0) == 0 ? line->substr(6) : "<" + *line + ">";
        }
        return "<none>";
    }
    // Succeeds once at least n replies have arrived, not exactly n.
    bool pollUntilReplies(std::size_t n) {
        return meridan::testsupport::eventually([&] {
            context.poll(2000);
            return replies.size() >= n;
        });
    }

    std::unique_ptr<ChildProcess> server;
    Connection* connection = nullptr;
    std::vector<std::string> replies;
};

TEST_F(FaultyServer, TheQueryOnTheWireAsksForRecursionWithItsOpcode) {
    start("good");
    // Identity 1 and operation 2 give the opcode the wire check below expects.
    context.queueMessage(*connection, query(*connection, "www.example.org", kMx, 1, 2));
    const std::string wire = nextQuery();
    ASSERT_EQ(wire.size(), 2u * (12 + 17 + 4));
    // Offset 4 skips the identity's four hex digits and lands on the flags word.
    EXPECT_EQ(wire.substr(4, 4), "1100") << "opcode 2, recursion desired";
    // These are the four 16-bit section counts: one question, zero for the rest.
    EXPECT_EQ(wire.substr(8, 16), "0001000000000000") << "one question, nothing else";
    EXPECT_EQ(wire.substr(24), "03777777076578616d706c65036f726700000f0001");
    ASSERT_TRUE(pollUntilReplies(1));
    EXPECT_EQ(replies, std::vector<std::string>{"192.0.2.7"});
}

TEST_F(FaultyServer, ABadDomainIsRefusedBeforeAnythingIsWritten) {
    start("good");
    // The empty label between the two dots makes the domain invalid.
    MessagePtr bad = query(*connection, "a..example", kA);
    // send must fail with -1 and leave exactly one report.
    EXPECT_EQ(context.send(*connection, *bad), -1);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG100  (bad domain) $"});
    MessagePtr good = query(*connection, "ok.example", kA);
    ASSERT_GT(context.send(*connection, *good), 0);
    // The first query the server reads carries the good name, which shows the refused query never
    // reached the wire.
    EXPECT_NE(nextQuery().find("026f6b076578616d706c6500"), std::string::npos)
        << "the first query the server saw";
}

struct FaultCase {
    const char* label;
    const char* scenario;
    std::string report;
};

class AnswerFault : public FaultyServer, public testing::WithParamInterface<FaultCase> {};

TEST_P(AnswerFault, IsReportedAndNothingIsDispatched) {
    start(GetParam().scenario);
    context.queueMessage(*connection, query(*connection, "first.example", kA, 1));
    // Waits until the server has read the query, so the faulty answer is the next thing received.
    nextQuery();
    ASSERT_TRUE(meridan::testsupport::eventually([&] {
        context.poll(2000);
        // Polls until any trace line appears, because no reply is ever dispatched for a faulty
        // answer.
        return !traceLines().empty();
    }));
    // The fault must yield exactly this one report, and the handler must get nothing.
    EXPECT_EQ(newReports(), std::vector<std::string>{GetParam().report});
    EXPECT_TRUE(replies.empty());
    // The connection goes on: the next answer is dispatched.
    context.queueMessage(*connection, query(*connection, "second.example", kA, 2));
    ASSERT_TRUE(pollUntilReplies(1));
    EXPECT_EQ(replies, std::vector<std::string>{"192.0.2.7"});
}

// Each case names a server scenario and the single report it must cause. Both pointer scenarios
// expect the same report text, and the wrong_id scenario expects a TEDAG102 report rather than
// TEDAG101.
INSTANTIATE_TEST_SUITE_P(
    Faults, AnswerFault,
    testing::Values(FaultCase{"forward_pointer", "forward_pointer",
                              "    TEDAG101  (compression pointer that does not point backwards) $"},
                    FaultCase{"pointer_loop", "pointer_loop",
                              "    TEDAG101  (compression pointer that does not point backwards) $"},
                    FaultCase{"label_64", "label_64", "    TEDAG101  (label longer than 63 bytes) $"},
                    FaultCase{"name_of_300", "name_of_300", "    TEDAG101  (name longer than 255 bytes) $"},
                    FaultCase{"rdata_past_end", "rdata_past_end",
                              "    TEDAG101  (record data run past the message) $"},
                    FaultCase{"more_answers_than_sent", "more_answers_than_sent",
                              "    TEDAG101  (name runs past its data) $"},
                    FaultCase{"not_a_response", "not_a_response", "    TEDAG101  (not a response) $"},
                    FaultCase{"answer_to_another_query", "wrong_id", "    TEDAG102  (2) $"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
