/*
 * Tests of the socket transport behind a messaging context, each driven through the context's own
 * poll passes and checked by the peer's bytes, the connection's buffers and the trace lines it
 * writes. FramedPeer starts a context with a control port, declares a one-buffer Blob type whose
 * receive handler collects each message's data, and connects one raw peer socket to it. Those
 * tests feed it frames built by the encoder or assembled by hand. The Transport tests build their
 * own contexts and cover full socket buffers, the drain hook, a listener for one peer, the TCP
 * protocol, non-blocking connects, the socket table limit and shutdown.
 */
#include "messaging/transport.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "messaging/context.h"
#include "messaging/frame.h"
#include "peer_support.h"
#include "test_support.h"

namespace {

using namespace meridan::messaging;
using namespace messaging_test;
using namespace std::string_literals;

// A context accepting framed peers on its control port; every message received is counted by its data.
class FramedPeer : public TraceDir {
  protected:
    void SetUp() override {
        // This must run first: it moves into the test's own folder, so the context, initialized
        // only after it, writes its trace there.
        TraceDir::SetUp();
        ASSERT_GT(context.initialize(true), 0);
        ASSERT_NE(context.controlPort(), 0);
        // Type number 50 is the value oneFrame writes at header offset 10, so hand-built frames
        // decode as this type.
        context.registry().findClass("DG")->declareType("Blob", 50, {{"BUFFER", 1, "Data"}});
        // The user pointer is the received vector, and the handler appends the bytes of buffer
        // "Data" 1 of each Blob that arrives.
        context.addTypeHandler(
            "DG", "Blob", ON_RECEIVE,
            [](Message* m, Connection*, void* user) {
                static_cast<std::vector<std::string>*>(user)->emplace_back(
                    getBufferView(*m, "Data", 1)->bytes());
            },
            &received);
        // The peer is a plain socket, and the context owns the connection made for it. That
        // connection is taken only after the context reports it as its single one.
        peer = connectPlain(context.controlPort());
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(pollUntil(context, [&] { return context.connections().size() == 1; }));
        connection = context.connections().front().get();
    }
    void TearDown() override {
        if (peer >= 0)
            ::close(peer);
        TraceDir::TearDown();
    }

    // The frames of one Blob message, as a peer of ours would write them.
    std::string frames(const std::string& data) {
        // Encoded with encodeAll at the default frame size, so long data may span several frames,
        // all concatenated into one wire string.
        MessagePtr m = createMessage(context, "DG", "Blob");
        setBuffer(*m, "Data", 1, BufferValue(data, 'B'));
        std::string wire;
        for (const Frame& f : encodeAll(*m, context.converter()))
            wire.append(reinterpret_cast<const char*>(f.data()), f.size());
        return wire;
    }

    // One first frame of a Blob message holding all of `data`, however long: peers may write frames larger
    // than ours.
    static std::string oneFrame(const std::string& data) {
        // Layout built here: a 2-byte prefix plus the first header, then the buffer's 4-byte
        // length, one type byte 'B', and the data. Values are copied in host byte order, and
        // offsets 2 and 3 stay zero. For data "data" the value area at offset 4 is 5 + 4 = 9, and
        // the total at offset 0 is 2 + kFirstHeaderSize + 9.
        std::string f(2 + kFirstHeaderSize, '\0');
        auto put = [&f](std::size_t at, auto value) { std::memcpy(f.data() + at, &value, sizeof value); };
        put(0, static_cast<std::uint16_t>(2 + kFirstHeaderSize + 5 + data.size()));
        put(4, static_cast<std::uint32_t>(5 + data.size()));
        put(8, static_cast<std::int16_t>(30000));
        put(10, static_cast<std::int16_t>(50));
        put(12, static_cast<std::uint16_t>(1));
        const auto length = static_cast<std::uint32_t>(data.size());
        f.append(reinterpret_cast<const char*>(&length), 4);
        f.push_back('B');
        return f + data;
    }

    // Constructed with the fixture but only initialized in SetUp; the connection pointer below is
    // owned by it.
    MessagingContext context;
    Connection* connection = nullptr;
    // Stays -1 when connecting failed, so TearDown closes only a real socket.
    int peer = -1;
    std::vector<std::string> received;
};

TEST_F(FramedPeer, FramesArrivingInOneReadAreAllDeliveredInOnePass) {
    // Six messages written at once, so a single read can hold several whole frames.
    std::string wire;
    for (int i = 0; i < 6; ++i)
        wire += frames("message " + std::to_string(i));
    ASSERT_TRUE(sendAll(peer, wire.data(), wire.size()));
    ::poll(nullptr, 0, 50);  // let all of it arrive before the pass
    // One pass must report one event and still deliver every message it read. Afterwards no
    // connection may be left marked as holding buffered input.
    EXPECT_EQ(context.poll(1000000), 1);
    EXPECT_EQ(received.size(), 6u) << "five in the read rounds, the sixth in the buffered-input sweep";
    EXPECT_FALSE(context.transport()->bufferedInputSet().any());
}

TEST_F(FramedPeer, LargeFrameGrowsTheInputBufferWhichShrinksAfterASmallOne) {
    // A peer may write frames larger than ours: one frame of 10,000 bytes.
    const std::string big(10000 - 2 - kFirstHeaderSize - 5, 'b');
    const std::string wire = oneFrame(big);
    ASSERT_EQ(wire.size(), 10000u);
    ASSERT_TRUE(sendAll(peer, wire.data(), wire.size()));
    ASSERT_TRUE(pollUntil(context, [&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], big);
    // The input buffer grows to exactly the frame's size, and the next small frame returns it to
    // kUnitSize.
    EXPECT_EQ(connection->link()->input().capacity, 10000u);
    const std::string small = frames("small");
    ASSERT_TRUE(sendAll(peer, small.data(), small.size()));
    ASSERT_TRUE(pollUntil(context, [&] { return received.size() == 2; }));
    EXPECT_EQ(connection->link()->input().capacity, kUnitSize);
}

TEST_F(FramedPeer, FrameSplitOverManyWritesIsDeliveredWhole) {
    // 9000 bytes sent in 700-byte pieces with a pass after each, so the decoder meets frames cut
    // at arbitrary points and must keep the partial bytes between reads.
    const std::string wire = frames(std::string(9000, 'x'));
    for (std::size_t at = 0; at < wire.size(); at += 700) {
        const std::string piece = wire.substr(at, 700);
        ASSERT_TRUE(sendAll(peer, piece.data(), piece.size()));
        context.poll(1000);
    }
    ASSERT_TRUE(pollUntil(context, [&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], std::string(9000, 'x'));
    // A split frame is not an error: no trace line may be written.
    EXPECT_TRUE(newReports().empty());
}

TEST_F(FramedPeer, TooManyMessagesUnderWayCloseTheConnection) {
    std::string wire;
    for (int id = 0; id < 40; ++id) {
        // First frames of buffers that continue in frames never sent: each message stays under way.
        std::string f = oneFrame("data");
        // Each frame gets its own value at offsets 2 and 3, so all forty count as separate
        // messages.
        const auto sequence = static_cast<std::uint16_t>(id);
        std::memcpy(f.data() + 2, &sequence, 2);
        // Each frame announces a 90,000-byte buffer but carries only 4 bytes of it, so no message
        // ever completes.
        const std::uint32_t length = 90000;
        const std::uint32_t announced = 5 + length;
        std::memcpy(f.data() + 4, &announced, 4);
        std::memcpy(f.data() + 2 + kFirstHeaderSize, &length, 4);
        wire += f;
    }
    ASSERT_TRUE(sendAll(peer, wire.data(), wire.size()));
    ASSERT_TRUE(pollUntil(context, [&] { return context.connections().empty(); }));
    const auto reports = newReports();
    ASSERT_FALSE(reports.empty());
    // The connection is closed, and the last report must be exactly this line; the catalog's texts
    // are the codes themselves.
    EXPECT_EQ(reports.back(), "    TEDAG038  (33) $");
}

TEST_F(FramedPeer, QueuedMessageIsWrittenByPollAndReadByThePeer) {
    MessagePtr m = createMessage(*connection, "DG", "Blob");
    setBuffer(*m, "Data", 1, BufferValue("queued"s, 'B'));
    m->setFlags(1);  // kept after writing, for an acknowledgement
    // queueMessage answers 1 and only queues: nothing is written until the next poll pass.
    EXPECT_EQ(context.queueMessage(*connection, std::move(m)), 1);
    EXPECT_EQ(connection->queuedMessages(), 1u);
    context.poll(1000);
    EXPECT_EQ(connection->queuedMessages(), 0u);
    // Because of flag 1 the written message moves to sentMessages, marked complete, instead of
    // being dropped.
    ASSERT_EQ(connection->sentMessages().size(), 1u);
    EXPECT_TRUE(connection->sentMessages().front()->isComplete());
    char buffer[256];
    // A message this small is expected to arrive in one recv, and a fresh decoder must rebuild it
    // from those bytes alone.
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 2);
    FrameDecoder decoder(context.registry(), context.converter());
    MessagePtr back =
        decoder.feed({reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(n)});
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getBufferView(*back, "Data", 1)->bytes(), "queued");
}

TEST_F(FramedPeer, MessageNotYetDueWaitsInTheQueue) {
    MessagePtr m = createMessage(*connection, "DG", "Blob");
    // A not-before stamp far in the future keeps the message queued through the pass.
    m->stamps().notBefore = makeTimeStamp(2099, 1, 0, 0, 0);
    context.queueMessage(*connection, std::move(m));
    context.poll(1000);
    EXPECT_EQ(connection->queuedMessages(), 1u);
}

// ---------------------------------------------------------------------------------------------------------

class Transport : public TraceDir {};

TEST_F(Transport, WriteThatMeetsAFullSocketBufferCompletesOnceThePeerReads) {
    std::uint16_t port = 0;
    const int listening = listenPlain(port);
    MessagingContext context;
    ASSERT_EQ(context.initialize(false), 1);
    Connection* c = context.connect("127.0.0.1", port, 2010, true);
    ASSERT_NE(c, nullptr);
    const int peer = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // More than the socket buffers on both ends take: several messages near the largest a message holds.
    std::string text(kMaxValueArea - 64, 't');
    for (std::size_t i = 0; i < text.size(); i += 997)
        text[i] = static_cast<char>('a' + i % 26);
    text.push_back('\0');
    constexpr int kMessages = 6;
    for (int i = 0; i < kMessages; ++i) {
        MessagePtr m = createMessage(*c, "MT", "Stream");
        ASSERT_GT(setBuffer(*m, "Buffer", 1, BufferValue(text, 'B')), 0);
        context.queueMessage(*c, std::move(m));
    }
    // Passes continue until a write meets the full socket buffer, up to 20,000 passes.
    for (int pass = 0; pass < 20000 && !context.transport()->writePending(); ++pass)
        context.poll(1000);
    ASSERT_TRUE(context.transport()->writePending()) << "the peer reads nothing, so the socket buffer fills";
    // The pending write is recorded both in the transport's set, at the link's slot, and as unread
    // bytes in its output buffer.
    EXPECT_TRUE(context.transport()->writePendingSet().test(static_cast<std::size_t>(c->link()->slot())));
    EXPECT_GT(c->link()->output().unread(), 0u);
    // Only the texts are compared, so on this connection a Stream message puts just its buffer's
    // bytes on the wire.
    const std::string expected = [&] {
        std::string all;
        for (int i = 0; i < kMessages; ++i)
            all += text;
        return all;
    }();
    std::string got;
    // The reader runs on its own thread while this one keeps polling. got is read here only after
    // join.
    std::thread reader([&] {
        char buffer[65536];
        while (got.size() < expected.size()) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    });
    ASSERT_TRUE(
        pollUntil(context, [&] { return c->queuedMessages() == 0 && !context.transport()->writePending(); }));
    reader.join();
    EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
    EXPECT_EQ(c->link()->output().capacity, kUnitSize) << "the output buffer shrank after the burst";
    ::close(peer);
    ::close(listening);
}

// A writer that met a full socket learns when its output has gone, to write the next piece then.
TEST_F(Transport, DrainHookRunsOnceHeldBackOutputHasGone) {
    std::uint16_t port = 0;
    const int listening = listenPlain(port);
    MessagingContext context;
    ASSERT_EQ(context.initialize(false), 1);
    Connection* c = context.connect("127.0.0.1", port, 6, true);
    ASSERT_NE(c, nullptr);
    const int peer = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Pieces of 1 MiB are queued and written one pass at a time until a write is held back, with
    // 256 MiB as a limit.
    const std::string piece(1 << 20, 'd');
    std::size_t written = 0;
    while (!context.transport()->writePending() && written < (std::size_t{256} << 20)) {
        MessagePtr m = createMessage(*c, "TCP", "Stream");
        setBuffer(*m, "Buffer", 1, BufferValue(piece, 'B'));
        context.queueMessage(*c, std::move(m));
        context.poll(1000);
        written += piece.size();
    }
    ASSERT_TRUE(context.transport()->writePending()) << "the peer reads nothing, so the socket buffer fills";
    int drained = 0;
    // Set after output is held back; the hook must see an empty output buffer and is counted
    // through the user pointer.
    c->link()->setDrainHook(
        [](SocketLink& link, void* user) {
            EXPECT_EQ(link.output().unread(), 0u);
            ++*static_cast<int*>(user);
        },
        &drained);
    std::thread reader([&] {
        char buffer[65536];
        for (std::size_t got = 0; got < written;) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    });
    // The hook must run, and every queued message must have been written after it.
    EXPECT_TRUE(pollUntil(context, [&] { return drained > 0 && c->queuedMessages() == 0; }));
    ::shutdown(peer, SHUT_RDWR);  // the reader ends even when the writing did not
    reader.join();
    ::close(peer);
    ::close(listening);
}

// The data listener of a file transfer: only the control connection's peer may connect, and only once.
TEST_F(Transport, ListenerForOnePeerRefusesOthersAndTakesOneConnection) {
    MessagingContext context;
    ASSERT_EQ(context.initialize(false), 1);
    // The listener leaves accepting off: the event loop waits for it while a control connection is open.
    std::uint16_t controlPort = 0;
    const int controlServer = listenPlain(controlPort);
    Connection* control = context.connect("127.0.0.1", controlPort, 6, true);
    ASSERT_NE(control, nullptr);
    int accepted = 0;
    ListenOptions options;
    // Only connections from this address are taken, and once means the listener closes after its
    // first one.
    options.onlyPeer = "127.0.0.1";
    options.once = true;
    options.setsAcceptMode = false;
    options.hook = [](SocketLink& link, void* user) {
        EXPECT_NE(link.owner(), nullptr) << "the connection exists when the hook runs";
        ++*static_cast<int*>(user);
    };
    options.user = &accepted;
    // Port 0 lets the system choose; the chosen port is read back from the listener's slot.
    const int slot = context.transport()->listen(0, 6, options);
    ASSERT_GT(slot, 0);
    EXPECT_FALSE(context.transport()->acceptMode());
    const std::uint16_t port = context.listenerAt(slot)->port;

    const int stranger = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2: loopback, but another address
    ASSERT_EQ(::bind(stranger, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(stranger, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // Waits for the refusal's trace line instead of a fixed delay.
    ASSERT_TRUE(pollUntil(context, [&] { return !traceLines().empty(); }));
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG076  (127.0.0.2) $"});
    EXPECT_EQ(accepted, 0);
    // The refused connection never becomes a connection; the single one left is the control
    // connection.
    EXPECT_EQ(context.connections().size(), 1u);
    char byte;
    EXPECT_EQ(::recv(stranger, &byte, 1, 0), 0) << "the stranger's connection was closed";
    ::close(stranger);

    const int peer = connectPlain(port);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(pollUntil(context, [&] { return accepted == 1; }));
    EXPECT_EQ(context.connections().size(), 2u);
    // Once its connection is taken, the slot has no listener and a further connect fails.
    EXPECT_EQ(context.listenerAt(slot), nullptr) << "closed after its one connection";
    EXPECT_EQ(connectPlain(port), -1);
    ::close(peer);
    ::close(controlServer);
}

TEST_F(Transport, TcpProtocolMakesOneMessagePerRead) {
    MessagingContext context;
    ASSERT_EQ(context.initialize(false), 1);
    // Port 0 again; the slot returned by listen gives the port.
    const std::uint16_t port = context.listenerAt(context.listen(0, 6))->port;
    const int peer = connectPlain(port);
    ASSERT_TRUE(pollUntil(context, [&] { return context.connections().size() == 1; }));
    Connection& c = *context.connections().front();
    // Length 6 is passed explicitly, so the NUL and the bytes after it are sent too.
    ASSERT_TRUE(sendAll(peer, "no\0end", 6));
    MessagePtr m = context.receive(c);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->messageClass().name(), "TCP");
    // The s suffix keeps the embedded NUL in the expected string; all six bytes must arrive as one
    // buffer.
    EXPECT_EQ(getBufferView(*m, "Buffer", 1)->bytes(), "no\0end"s);
    MessagePtr answer = createMessage(c, "TCP", "Stream");
    setBuffer(*answer, "Buffer", 1, BufferValue("raw"s, 'B'));
    // send answers with the count of raw bytes written, and the peer must read exactly those 3.
    EXPECT_EQ(context.send(c, *answer), 3);
    char got[8] = {};
    EXPECT_EQ(::recv(peer, got, sizeof got, 0), 3);
    ::close(peer);
}

TEST_F(Transport, NonBlockingConnectCompletesInPollOrFailsWithItsCode) {
    MessagingContext server;
    ASSERT_EQ(server.initialize(false), 1);
    const std::uint16_t port = server.listenerAt(server.listen(0, 2010))->port;
    MessagingContext client;
    ASSERT_EQ(client.initialize(false), 1);
    std::vector<std::string> events;
    client.addConnectionCallback(
        CONNECTED,
        [](Connection*, void* user) { static_cast<std::vector<std::string>*>(user)->push_back("connected"); },
        &events);
    client.addConnectionCallback(
        DISCONNECTED,
        [](Connection*, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back("disconnected");
        },
        &events);
    // The last argument asks for a non-blocking connect, completed in a later poll pass.
    Connection* c = client.connect("127.0.0.1", port, 2010, false);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(pollUntil(client, [&] {
        // The server polls too, so it accepts while the client waits.
        server.poll(1000);
        return !events.empty();
    }));
    EXPECT_EQ(events, std::vector<std::string>{"connected"});
    EXPECT_TRUE(c->link()->isConnected());
    client.closeConnection(*c);

    // A port nobody listens on.
    std::uint16_t closedPort = 0;
    ::close(listenPlain(closedPort));
    // Clearing after closeConnection drops whatever events the close itself added.
    events.clear();
    // Discards earlier reports, so only the failed connect's line is compared.
    newReports();
    Connection* failing = client.connect("127.0.0.1", closedPort, 2010, false);
    // The connect may fail at once, giving null and no event, or later in a pass, giving a
    // disconnected event. Either way one trace line is expected.
    if (failing != nullptr) {
        ASSERT_TRUE(pollUntil(client, [&] { return !events.empty(); }));
    }
    EXPECT_EQ(events,
              failing != nullptr ? std::vector<std::string>{"disconnected"} : std::vector<std::string>{});
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TETCP024 $"});
}

TEST_F(Transport, SocketBeyondTheTableIsRefused) {
    MessagingContext context;
    ASSERT_EQ(context.initialize(false), 1);
    const std::uint16_t port = context.listenerAt(context.listen(0, 2010))->port;
    std::vector<int> peers;
    // One connection fewer than the table holds; the listening socket brings the count to
    // kMaxSockets.
    for (int i = 0; i < kMaxSockets - 1; ++i) {
        peers.push_back(connectPlain(port));
        ASSERT_TRUE(pollUntil(context, [&] { return context.connections().size() == peers.size(); })) << i;
    }
    EXPECT_EQ(context.transport()->openSockets(), kMaxSockets);
    EXPECT_TRUE(newReports().empty());
    const int extra = connectPlain(port);
    ASSERT_TRUE(pollUntil(context, [&] { return !traceLines().empty(); }));
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEBAS002 $"});
    char byte;
    // The refused socket is closed at once, so the peer reads end-of-file, and the count of
    // connections is unchanged.
    EXPECT_EQ(::recv(extra, &byte, 1, 0), 0) << "the refused socket was closed at once";
    EXPECT_EQ(context.connections().size(), static_cast<std::size_t>(kMaxSockets - 1));
    // A slot freed is taken again.
    context.closeConnection(*context.connections().front());
    const int again = connectPlain(port);
    // Closing one connection frees a slot, and the next connect must bring the count back to the
    // full number.
    ASSERT_TRUE(pollUntil(
        context, [&] { return context.connections().size() == static_cast<std::size_t>(kMaxSockets - 1); }));
    ::close(again);
    ::close(extra);
    for (int p : peers)
        ::close(p);
}

TEST_F(Transport, ShutdownClosesEverythingAndRunsDisconnected) {
    MessagingContext context;
    // Started with a control port, so shutdown has two listening sockets and one connection on
    // each to close.
    ASSERT_GT(context.initialize(true), 0);
    const std::uint16_t port = context.listenerAt(context.listen(0, 2010))->port;
    int disconnected = 0;
    context.addConnectionCallback(
        DISCONNECTED, [](Connection*, void* user) { ++*static_cast<int*>(user); }, &disconnected);
    const int a = connectPlain(port);
    const int b = connectPlain(context.controlPort());
    ASSERT_TRUE(pollUntil(context, [&] { return context.connections().size() == 2; }));
    context.shutdown();
    // Each connection runs the DISCONNECTED callback once during shutdown.
    EXPECT_EQ(disconnected, 2);
    EXPECT_FALSE(context.isInitialized());
    char byte;
    EXPECT_EQ(::recv(a, &byte, 1, 0), 0);
    EXPECT_EQ(::recv(b, &byte, 1, 0), 0);
    EXPECT_LT(connectPlain(port), 0) << "the listening socket is closed";
    // After shutdown a pass reports no events.
    EXPECT_EQ(context.poll(1000), 0);
    ::close(a);
    ::close(b);
}

}  // namespace
