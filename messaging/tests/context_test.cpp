/*
 * Tests MessagingContext over loopback TCP: listeners, connection and close callbacks,
 * per-connection and context-wide message handlers, synchronous send and receive, and the record
 * of closed connections. Most tests drive a real peer, either a Python script run through
 * PeerProcess or a plain socket. They then pump the context with poll or pollUntil until the
 * callbacks have recorded what is expected. The MtContext fixture has its CONNECTED callback
 * register an MT/Stream receive handler, so each NUL-ended text lands in its texts vector. Further
 * tests check registration results, trace reports, listen addresses, and separate contexts running
 * on separate threads.
 */
#include "messaging/context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "peer_support.h"
#include "test_support.h"
#include "testsupport/net.h"

namespace {

using namespace meridan::messaging;
using namespace messaging_test;
using namespace std::string_literals;

// When the view is empty, the placeholder makes a failed comparison show that no buffer was found.
std::string bufferOf(const Message& m) {
    const auto view = getBufferView(m, "Buffer", 1);
    return view ? std::string(view->bytes()) : std::string("<no buffer>");
}

// A context listening with protocol 2010 that records what happens, the way the panel uses it: the
// CONNECTED callback registers the MT receive handler on the new connection.
class MtContext : public TraceDir {
  protected:
    // Listening on port 0 leaves the port choice to the system; the chosen port is read back
    // through the returned slot.
    void SetUp() override {
        TraceDir::SetUp();
        ASSERT_EQ(context.initialize(false), 1);
        const int slot = context.listen(0, 2010);
        ASSERT_GT(slot, 0);
        port = context.listenerAt(slot)->port;
        ASSERT_NE(port, 0);
        // Both callbacks get this fixture as their user value, which is why TearDown shuts the
        // context down before the members go away.
        context.addConnectionCallback(CONNECTED, onConnected, this);
        context.addConnectionCallback(DISCONNECTED, onDisconnected, this);
    }
    // Shut down while the members its callbacks write to still exist.
    void TearDown() override {
        context.shutdown();
        TraceDir::TearDown();
    }

    // Records the newest connection and its listener's port, then registers onText for MT/Stream
    // on it. Handlers that a test adds later on the same connection run after this one.
    static void onConnected(Connection* c, void* user) {
        auto* self = static_cast<MtContext*>(user);
        self->connection = c;
        self->events.push_back("connected");
        const Listener* listener = listenerOf(c);
        self->listenerPort = listener != nullptr ? listener->port : 0;
        self->context.addHandler(*c, "MT", "Stream", ON_RECEIVE, onText, self);
    }
    // Runs inside closeConnection as well as on a peer close. It clears connection only when it is
    // the recorded one, so a later pollUntil waiting for a non-null connection sees the next
    // connection.
    static void onDisconnected(Connection* c, void* user) {
        auto* self = static_cast<MtContext*>(user);
        self->events.push_back("disconnected");
        EXPECT_NE(c->link(), nullptr) << "the link is still readable during DISCONNECTED";
        EXPECT_EQ(listenerOf(c) != nullptr ? listenerOf(c)->port : 0, self->port);
        if (self->connection == c)
            self->connection = nullptr;
    }
    // Closing from inside the handler on 'CLOSE' plus NUL is what the close_in_handler scenario
    // expects: the peer sees the end of the stream and no later text is delivered.
    static void onText(Message* m, Connection* c, void* user) {
        auto* self = static_cast<MtContext*>(user);
        const std::string text = bufferOf(*m);
        self->texts.push_back(text);
        if (text == "CLOSE\0"s)
            self->context.closeConnection(*c);
    }

    std::size_t count(const std::string& event) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }

    MessagingContext context;
    std::uint16_t port = 0;
    std::uint16_t listenerPort = 0;
    // Set by onConnected and cleared by onDisconnected; null between connections.
    Connection* connection = nullptr;
    std::vector<std::string> events;
    std::vector<std::string> texts;
};

struct PeerCase {
    const char* label;
    // Passed to mt_peer.py as its last argument to choose what the peer sends.
    const char* scenario;
    // Expected in arrival order, each with its trailing NUL.
    std::vector<std::string> texts;
    bool peerCloses;  // otherwise we close once the texts are in, and the peer ends on that
};

class MtFromPythonPeer : public MtContext, public testing::WithParamInterface<PeerCase> {};

// Repeats A to Z, so a 10000-byte text has content that can be checked.
std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

// Waits until every expected text has arrived and, when the peer closes, until DISCONNECTED has
// run. Otherwise this side closes the connection, which is how the peer script knows to exit with
// 0.
TEST_P(MtFromPythonPeer, DeliversTextsToTheHandlerRegisteredOnConnect) {
    const PeerCase& c = GetParam();
    PeerProcess peer({kPython, scriptPath("mt_peer.py"), std::to_string(port), c.scenario});
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(pollUntil(context, [&] {
        return texts.size() >= c.texts.size() && (!c.peerCloses || count("disconnected") == 1);
    }));
    EXPECT_EQ(listenerPort, port);
    if (!c.peerCloses && connection != nullptr)
        context.closeConnection(*connection);
    EXPECT_EQ(peer.wait(), 0);
    // Anything still in flight would arrive now.
    context.poll(50000);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "disconnected"}));
    for (const std::string& line : newReports())
        EXPECT_EQ(line, "    TETCP018 $") << "only a reset may be reported";
}

// In the vanish case only the complete text is expected: the partial text the peer leaves behind
// is never delivered.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, MtFromPythonPeer,
    testing::Values(PeerCase{"text_split_across_units", "split", {"first text\0"s, "second text\0"s}, false},
                    PeerCase{"several_texts_in_one_unit", "several", {"a\0"s, "bb\0"s, "ccc\0"s}, false},
                    PeerCase{"lone_nul", "lone", {"\0"s}, false},
                    PeerCase{"ten_thousand_byte_text", "big", {letters(10000) + "\0"s}, false},
                    PeerCase{"text_sent_right_after_connecting", "immediate", {"hello\0"s}, false},
                    PeerCase{"handler_closes_before_second_text", "close_in_handler", {"CLOSE\0"s}, true},
                    PeerCase{"peer_vanishes_mid_text", "vanish", {"complete\0"s}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Our side sends; the peer splits at NUL on its own and echoes; we read the echoes synchronously.
TEST_F(MtContext, PeerReadsOurTextsAndWeReceiveItsAnswersSynchronously) {
    PeerProcess peer({kPython, scriptPath("mt_peer.py"), std::to_string(port), "echo"});
    ASSERT_TRUE(pollUntil(context, [&] { return connection != nullptr; }));
    Connection& c = *connection;
    // The handler sees the synchronous answers too; keep it out of the way.
    auto sendText = [&](std::string_view bytes) {
        MessagePtr m = createMessage(c, "MT", "Stream");
        EXPECT_GT(setBuffer(*m, "Buffer", 1, BufferValue(bytes, 'T')), 0);
        // send returns the number of bytes written, which is the buffer length including its NUL.
        EXPECT_EQ(context.send(c, *m), static_cast<int>(bytes.size()));
    };
    sendText("one\0"s);
    // receive waits for the next text on this connection and also passes it to the ON_RECEIVE
    // handlers, which is why texts collects the echoes.
    MessagePtr answer = context.receive(c);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(bufferOf(*answer), "echo:one\0"s);
    // Without its NUL a text runs into the next one.
    sendText("joined "s);
    sendText("text\0"s);
    answer = context.receive(c);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(bufferOf(*answer), "echo:joined text\0"s);
    sendText("bye\0"s);
    answer = context.receive(c);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(bufferOf(*answer), "echo:bye\0"s);
    EXPECT_EQ(texts, (std::vector<std::string>{"echo:one\0"s, "echo:joined text\0"s, "echo:bye\0"s}))
        << "receive dispatches to the handlers too";
    // The peer prints each text it split off as hex, without its NUL.
    EXPECT_EQ(peer.readLine(), "got " + hexOf("one"));
    EXPECT_EQ(peer.readLine(), "got " + hexOf("joined text"));
    EXPECT_EQ(peer.readLine(), "got " + hexOf("bye"));
    EXPECT_EQ(peer.wait(), 0);
    // Once the peer has exited, receive returns null and DISCONNECTED has run exactly once.
    EXPECT_EQ(context.receive(c), nullptr) << "the peer has gone";
    EXPECT_EQ(count("disconnected"), 1u);
}

// Both texts arrive in one 5-byte write. receive takes only 'x' plus NUL, and 'yy' plus NUL stays
// queued until poll delivers it to the handler.
TEST_F(MtContext, SynchronousReceiveLeavesTheNextTextQueued) {
    const int peer = connectPlain(port);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(pollUntil(context, [&] { return connection != nullptr; }));
    ASSERT_TRUE(sendAll(peer, "x\0yy\0", 5));
    MessagePtr first = context.receive(*connection);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bufferOf(*first), "x\0"s);
    EXPECT_EQ(texts.size(), 1u);
    ASSERT_TRUE(pollUntil(context, [&] { return texts.size() == 2; })) << "the rest is delivered by poll";
    EXPECT_EQ(texts[1], "yy\0"s);
    ::close(peer);
    ASSERT_TRUE(pollUntil(context, [&] { return count("disconnected") == 1; }));
    EXPECT_TRUE(newReports().empty()) << "an orderly close reports nothing";
}

void countCall(Connection*, void* user) {
    ++*static_cast<int*>(user);
}

// A repeated callback and user-value pair still returns 1 but is not added twice, so a is counted
// once. The event number 11 and removing a pair that is already gone both return -1, and together
// they leave the single report checked below.
TEST_F(MtContext, SameCallbackAndValueRegisteredTwiceRunsOnce) {
    int a = 0;
    int b = 0;
    EXPECT_EQ(context.addConnectionCallback(CONNECTED, countCall, &a), 1);
    EXPECT_EQ(context.addConnectionCallback(CONNECTED, countCall, &a), 1);
    EXPECT_EQ(context.addConnectionCallback(CONNECTED, countCall, &b), 1);
    EXPECT_EQ(context.addConnectionCallback(11, countCall, &b), -1);
    const int peer = connectPlain(port);
    ASSERT_TRUE(pollUntil(context, [&] { return connection != nullptr; }));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(context.removeConnectionCallback(CONNECTED, countCall, &b), 1);
    EXPECT_EQ(context.removeConnectionCallback(CONNECTED, countCall, &b), -1);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG009 $"});
    ::close(peer);
}

void record(Connection*, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back("close callback");
}

// Each of 11 connections registers the same close callback twice and is closed from this side. The
// duplicate runs once, which gives three events per connection: connected, close callback,
// disconnected, 33 in all. closedCount counts all 11, but closedConnections keeps only the newest
// 10, so the first record is released and the list starts at made[1].
TEST_F(MtContext, CloseCallbacksRunBeforeDisconnectedAndOnlyTenClosedRecordsStay) {
    std::vector<Connection*> made;
    for (int i = 0; i < 11; ++i) {
        const int peer = connectPlain(port);
        ASSERT_TRUE(pollUntil(context, [&] { return connection != nullptr; }));
        made.push_back(connection);
        EXPECT_EQ(addCloseCallback(connection, record, &events), 1);
        EXPECT_EQ(addCloseCallback(connection, record, &events), 1);
        EXPECT_EQ(context.closeConnection(*connection), 1);
        // DISCONNECTED has already run inside closeConnection and cleared connection.
        EXPECT_EQ(connection, nullptr);
        ::close(peer);
    }
    EXPECT_EQ(events.size(), 33u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
              (std::vector<std::string>{"connected", "close callback", "disconnected"}));
    EXPECT_EQ(context.closedCount(), 11u);
    ASSERT_EQ(context.closedConnections().size(), 10u);
    EXPECT_EQ(context.closedConnections().front().get(), made[1]) << "the oldest closed record was released";
    EXPECT_TRUE(context.closedConnections().back()->isClosed());
    EXPECT_EQ(context.connections().size(), 0u);
    EXPECT_EQ(addCloseCallback(nullptr, record, &events), -1);
}

// Global so that the plain-function handler can count without a user value.
int handlersRun = 0;
void closingHandler(Message*, Connection* c, void*) {
    ++handlersRun;
    c->context().closeConnection(*c);
}
void laterHandler(Message*, Connection*, void*) {
    ADD_FAILURE() << "a handler after the one that closed the connection ran";
}
void contextWide(Message*, Connection*, void* user) {
    ++*static_cast<int*>(user);
}

// addTypeHandler returns 0 when it adds a handler and 1 when the same handler and value are
// already there. 'first' and 'second' arrive in one write. onText sees 'first', then
// closingHandler closes the connection, so laterHandler never runs and 'second' is never
// dispatched. The context-wide handler counts 'first' only.
TEST_F(MtContext, HandlerThatClosesStopsTheLaterOnesAndTheRestOfTheUnit) {
    int wide = 0;
    EXPECT_EQ(context.addTypeHandler("", "", ON_RECEIVE, contextWide, &wide), 0);
    EXPECT_EQ(context.addTypeHandler("", "", ON_RECEIVE, contextWide, &wide), 1);
    const int peer = connectPlain(port);
    ASSERT_TRUE(pollUntil(context, [&] { return connection != nullptr; }));
    Connection* c = connection;
    handlersRun = 0;
    context.addHandler(*c, "MT", "Stream", ON_RECEIVE, closingHandler, nullptr);
    context.addHandler(*c, "MT", "Stream", ON_RECEIVE, laterHandler, nullptr);
    ASSERT_TRUE(sendAll(peer, "first\0second\0", 13));
    ASSERT_TRUE(pollUntil(context, [&] { return count("disconnected") == 1; }));
    // An extra poll gives a chance to show that nothing more is delivered after the close.
    context.poll(20000);
    EXPECT_EQ(texts, std::vector<std::string>{"first\0"s}) << "the text registered in CONNECTED ran first";
    EXPECT_EQ(handlersRun, 1);
    EXPECT_EQ(wide, 1);
    ::close(peer);
}

void stamp(Message* m, Connection*, void* user) {
    ++*static_cast<int*>(user);
    // A send handler may still change the message: the peer must see this text.
    setBuffer(*m, "Buffer", 1, BufferValue("stamped\0"s, 'T'));
}
void closeOnSend(Message*, Connection* c, void*) {
    c->context().closeConnection(*c);
}

// send runs the ON_SEND handlers before writing and returns the length actually written. That is 8
// for 'stamped' plus NUL, not the 9 of 'original' plus NUL, so the peer reads the changed text.
TEST_F(MtContext, SendHandlersRunBeforeWritingAndMayStopIt) {
    int stamped = 0;
    ASSERT_EQ(context.addTypeHandler("MT", "Stream", ON_SEND, stamp, &stamped), 0);
    const int peer = connectPlain(port);
    ASSERT_TRUE(pollUntil(context, [&] { return connection != nullptr; }));
    MessagePtr m = createMessage(*connection, "MT", "Stream");
    setBuffer(*m, "Buffer", 1, BufferValue("original\0"s, 'T'));
    EXPECT_EQ(context.send(*connection, *m), 8);
    EXPECT_EQ(stamped, 1);
    char got[16] = {};
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 8);
    EXPECT_EQ(std::string(got, 8), "stamped\0"s);

    // A connection handler that closes the connection: nothing is written.
    context.addHandler(*connection, "MT", "Stream", ON_SEND, closeOnSend, nullptr);
    Connection* c = connection;
    // When the last handler closes the connection, send returns -1. When an earlier handler closes
    // it, send returns 1 and the later handlers are skipped.
    EXPECT_EQ(context.send(*c, *m), -1) << "closed after the last handler";
    EXPECT_TRUE(c->isClosed());
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 0) << "only the end of the stream follows";
    EXPECT_EQ(context.send(*c, *m), -1) << "a closed connection takes no more sends";
    ::close(peer);

    const int second = connectPlain(port);
    ASSERT_TRUE(pollUntil(context, [&] { return connection != nullptr; }));
    context.addHandler(*connection, "MT", "Stream", ON_SEND, closeOnSend, nullptr);
    context.addHandler(*connection, "MT", "Stream", ON_SEND, laterHandler, nullptr);
    EXPECT_EQ(context.send(*connection, *m), 1) << "closed before a later handler";
    ::close(second);
}

// A second context opened with initialize(true) has a control port whose framed protocol is fed
// garbage. That must not stop the MT context from delivering a text on its own connection.
TEST_F(MtContext, OtherConnectionsKeepWorkingWhileOneMisbehaves) {
    const int good = connectPlain(port);
    ASSERT_TRUE(pollUntil(context, [&] { return connection != nullptr; }));
    // The control listener's framed protocol takes garbage from a second peer.
    MessagingContext framed;
    ASSERT_GT(framed.initialize(true), 0);
    const int bad = connectPlain(framed.controlPort());
    ASSERT_TRUE(pollUntil(framed, [&] { return framed.connections().size() == 1; }));
    std::string garbage = "\x05\x00"s + "abc";  // a frame too short for any header
    // Filler bytes from 0 to 250, spread by a prime multiplier.
    for (int i = 0; i < 3000; ++i)
        garbage.push_back(static_cast<char>((i * 7919) % 251));
    ASSERT_TRUE(sendAll(bad, garbage.data(), garbage.size()));
    ASSERT_TRUE(sendAll(good, "still here\0", 11));
    ASSERT_TRUE(pollUntil(context, [&] { return texts.size() == 1; }));
    // Polls the framed context a few times so it reads and rejects the garbage before the reports
    // are checked.
    for (int i = 0; i < 5; ++i)
        framed.poll(20000);
    EXPECT_EQ(texts, std::vector<std::string>{"still here\0"s});
    const auto reports = newReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), "    TEDAG020  (5) $") << "the garbage left its codes in the trace";
    ::close(bad);
    ::close(good);
}

// ---------------------------------------------------------------------------------------------------------
// Context set-up and registrations without peers

class ContextApi : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        // The name is cut to its first 31 characters, as the next test shows.
        ASSERT_EQ(context.initialize(false, "a name longer than thirty-one characters"), 1);
    }
    MessagingContext context;
};

TEST_F(ContextApi, InitializeDeclaresClassesAndKeepsTheNameShort) {
    EXPECT_NE(context.registry().findClass("MT"), nullptr);
    EXPECT_EQ(context.name(), "a name longer than thirty-one c");
    EXPECT_FALSE(context.hostName().empty());
    // initialize(false) opens no control port, so controlPort is 0.
    EXPECT_EQ(context.controlPort(), 0);
}

// With nothing to watch, poll returns 0 at once whatever its argument.
TEST_F(ContextApi, PollWithoutConnectionsOrAcceptingReturnsAtOnce) {
    EXPECT_EQ(context.poll(0), 0);
    EXPECT_EQ(context.poll(1), 0);
}

// These protocol numbers are refused before any socket opens. An unresolvable host also returns
// null, and neither case leaves a report.
TEST_F(ContextApi, ConnectRefusesProtocolsWithoutOpeningASocket) {
    for (int protocol : {443, 17, 5000}) {
        EXPECT_EQ(context.connect("127.0.0.1", 80, protocol, true), nullptr) << protocol;
        EXPECT_EQ(context.transport()->openedCount(), 0u) << protocol;
    }
    EXPECT_EQ(context.connect("no-such-host.invalid", 80, 80, true), nullptr);
    EXPECT_TRUE(newReports().empty());
}

// listenPlain binds a free port and stores it in busy. listen on that port returns -1, closes its
// own socket, and leaves the two reports checked below.
TEST_F(ContextApi, ListenOnAPortInUseFailsAndLeavesNoSocket) {
    std::uint16_t busy = 0;
    const int holder = listenPlain(busy);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(context.listen(busy, 2010), -1);
    EXPECT_EQ(context.transport()->openSockets(), 0);
    EXPECT_EQ(newReports(), (std::vector<std::string>{"    TETCP012 $", "    TESYS010  (10048) $"}));
    ::close(holder);
}

class ListenAddress : public TraceDir {};

// For each address, the listener and the control port must appear among this process's listening
// sockets bound to exactly that address. They must also accept loopback connections only when
// bound to loopback or the wildcard. A non-loopback address is tried only when the machine has
// one.
TEST_F(ListenAddress, ListenersAndTheControlPortAreBoundThere) {
    struct Case {
        std::string address;
        bool fromLoopback;
    };
    std::vector<Case> cases = {{"127.0.0.1", true}, {"0.0.0.0", true}};
    if (const auto outside = meridan::testsupport::nonLoopbackAddress())
        cases.push_back({*outside, false});
    for (const Case& c : cases) {
        MessagingContext context;
        ASSERT_TRUE(context.setListenAddress(c.address));
        // initialize(true) also opens the control port checked below.
        ASSERT_GE(context.initialize(true), 0) << c.address;
        const int slot = context.listen(0, 2010);
        ASSERT_GE(slot, 0) << c.address;
        const auto bound = meridan::testsupport::listeningSockets(::getpid());
        for (const int port : {int{context.listenerAt(slot)->port}, int{context.controlPort()}}) {
            EXPECT_NE(
                std::find(bound.begin(), bound.end(), meridan::testsupport::ListeningSocket{c.address, port}),
                bound.end())
                << c.address << " " << port;
            EXPECT_EQ(meridan::testsupport::accepts("127.0.0.1", port), c.fromLoopback)
                << c.address << " " << port;
        }
    }
    MessagingContext context;
    // An unresolvable or empty address is refused without a report.
    EXPECT_FALSE(context.setListenAddress("no-such-host.invalid"));
    EXPECT_FALSE(context.setListenAddress(""));
    EXPECT_TRUE(newReports().empty());
}

void noop(Message*, Connection*, void*) {}

struct RegistrationCase {
    const char* label;
    const char* className;
    const char* typeName;
    int mode;
    // 0 when the handler is added, -1 when it is refused.
    int result;
    std::vector<std::string> reports;
};

class HandlerRegistration : public ContextApi, public testing::WithParamInterface<RegistrationCase> {};

// Repeating a successful registration returns 1, since the duplicate is not added.
TEST_P(HandlerRegistration, TypeHandlers) {
    const RegistrationCase& c = GetParam();
    EXPECT_EQ(context.addTypeHandler(c.className, c.typeName, c.mode, noop, nullptr), c.result);
    EXPECT_EQ(newReports(), c.reports);
    if (c.result == 0) {
        EXPECT_EQ(context.addTypeHandler(c.className, c.typeName, c.mode, noop, nullptr), 1)
            << "not repeated";
    }
}

// Class and type must both be given or both be empty, where empty covers every type. An unknown
// class or type is refused with a report naming it, and mode 12 is refused without a report. The
// DB class instead creates an unknown type on demand, as FIOP does in the next test.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerRegistration,
    testing::Values(
        RegistrationCase{"known_type", "MT", "Stream", ON_RECEIVE, 0, {}},
        RegistrationCase{"every_type", "", "", ON_SEND, 0, {}},
        RegistrationCase{"class_without_type", "MT", "", ON_RECEIVE, -1, {"    TEDAG007  (MT) $"}},
        RegistrationCase{"type_without_class", "", "Stream", ON_RECEIVE, -1, {"    TEDAG007  (Stream) $"}},
        RegistrationCase{"unknown_class", "XX", "Stream", ON_RECEIVE, -1, {"    TEDAG007  (XX) $"}},
        RegistrationCase{"unknown_type", "MT", "Nope", ON_RECEIVE, -1, {"    TEDAG008  (Nope) $"}},
        RegistrationCase{"database_type_on_demand", "DB", "Custom", ON_RECEIVE, 0, {}},
        RegistrationCase{"mode_outside_the_three", "MT", "Stream", 12, -1, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// A type created through addTypeHandler gets number 100, and one created through addHandler on a
// connection gets 1. addHandler returns 1 on success where addTypeHandler returns 0. Mode 4 is
// refused without a report, while an unknown MT type is refused with one.
TEST_F(ContextApi, OnDemandTypesGetNumber100ContextWideAnd1PerConnection) {
    ASSERT_EQ(context.addTypeHandler("FIOP", "Quote", ON_RECEIVE, noop, nullptr), 0);
    EXPECT_EQ(context.registry().findClass("FIOP")->findType("Quote")->number(), 100);
    const int slot = context.listen(0, 2010);
    const int peer = connectPlain(context.listenerAt(slot)->port);
    ASSERT_TRUE(pollUntil(context, [&] { return !context.connections().empty(); }));
    Connection& c = *context.connections().front();
    EXPECT_EQ(context.addHandler(c, "DB", "Fresh", ON_RECEIVE, noop, nullptr), 1);
    EXPECT_EQ(context.registry().findClass("DB")->findType("Fresh")->number(), 1);
    EXPECT_EQ(context.addHandler(c, "DB", "Fresh", kHandlerMode13, noop, nullptr), 1);
    EXPECT_EQ(context.addHandler(c, "DB", "Fresh", 4, noop, nullptr), -1);
    EXPECT_EQ(context.addHandler(c, "MT", "Nope", ON_RECEIVE, noop, nullptr), -1);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG008  (Nope) $"});
    ::close(peer);
}

// Every context runs on its own thread with its own sockets; nothing is shared between them.
TEST(IndependentContexts, ExchangeTextsOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kTexts = 200;
    std::vector<int> received(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread owns both of its contexts and writes only its own counter slot.
        threads.emplace_back([t, &received] {
            MessagingContext server;
            MessagingContext client;
            server.initialize(false);
            client.initialize(false);
            const int slot = server.listen(0, 2010);
            server.addTypeHandler(
                "MT", "Stream", ON_RECEIVE,
                [](Message* m, Connection*, void* user) {
                    // The counter is also the number of the next expected text, so it advances
                    // only while 'text 0', 'text 1', and so on arrive in order.
                    if (bufferOf(*m) == "text " + std::to_string(*static_cast<int*>(user)) + '\0')
                        ++*static_cast<int*>(user);
                },
                &received[static_cast<std::size_t>(t)]);
            Connection* c = client.connect("127.0.0.1", server.listenerAt(slot)->port, 2010, true);
            // A failed connect leaves the counter at 0, and the final comparison then fails.
            if (c == nullptr)
                return;
            for (int i = 0; i < kTexts; ++i) {
                MessagePtr m = createMessage(*c, "MT", "Stream");
                const std::string text = "text " + std::to_string(i) + '\0';
                setBuffer(*m, "Buffer", 1, BufferValue(text, 'T'));
                client.send(*c, *m);
                // One thread drives both ends, so the server is polled between sends to read what
                // the client wrote.
                server.poll(1000);
            }
            pollUntil(server, [&] { return received[static_cast<std::size_t>(t)] == kTexts; });
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(received, std::vector<int>(kThreads, kTexts));
}

}  // namespace
