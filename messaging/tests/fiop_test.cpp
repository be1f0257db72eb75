// FIOP (protocol 10000): the decoder on its own, and a connection to a Python-stdlib peer.
#include "codec/fiop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "test_support.h"
#include "testsupport/files.h"
#include "testsupport/net.h"
#include "testsupport/process.h"
#include "testsupport/wait.h"

using namespace meridan::messaging;
using meridan::testsupport::ChildOptions;
using meridan::testsupport::ChildProcess;
using meridan::testsupport::eventually;
using messaging_test::TraceDir;
using namespace std::chrono_literals;

namespace {

// One FIOP class with the single type Order; SHORT Qty 2 matches the two Qty values orderOf reads
// by indexes 1 and 2.
const char* kOrderClass =
    "class FIOP 10000 {\n"
    "  type Order 1 {\n"
    "    LONG Id\n"
    "    STRING Symbol\n"
    "    CHAR Side 1\n"
    "    BUFFER Note\n"
    "    DOUBLE Price\n"
    "    SHORT Qty 2\n"
    "  }\n"
    "}\n";

// The wire form of an order, laid out by hand (little-endian, as the default converter writes).
std::string orderBytes(std::int32_t id, const std::string& symbol, char side, char kind,
                       const std::string& note, double price, std::int16_t q1, std::int16_t q2) {
    // Fields in order: a 4-byte id, the symbol ended by NUL, one side byte, a 4-byte note length,
    // a kind byte, the note, an 8-byte double and two 2-byte shorts.
    std::string out;
    const auto raw = [&](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
    raw(&id, 4);
    out += symbol;
    out += '\0';
    out += side;
    // The length counts only the note bytes; the kind byte sits between the length and the note.
    const auto length = static_cast<std::uint32_t>(note.size());
    raw(&length, 4);
    out += kind;
    out += note;
    raw(&price, 8);
    raw(&q1, 2);
    raw(&q2, 2);
    return out;
}

// Two lowercase hex digits per byte, the form compared against the peer's output line.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Order {
    std::int64_t id;
    std::string symbol, side, note;
    double price;
    std::int64_t q1, q2;
};

// Every getter's result is dereferenced without a check, so the message must carry every field of
// an Order.
Order orderOf(const Message& m) {
    return {*getNumber(m, "Id", 1),
            std::string(*getText(m, "Symbol", 1)),
            std::string(*getText(m, "Side", 1)),
            std::string(getBuffer(m, "Note", 1)->bytes()),
            *getDouble(m, "Price", 1),
            *getNumber(m, "Qty", 1),
            *getNumber(m, "Qty", 2)};
}

class FiopDecoding : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        ASSERT_TRUE(meridan::testsupport::writeFile(dir() / "orders.def", kOrderClass));
        // Initialization reads the definition written just above; the ASSERTs leave SetUp early if
        // the file, initialization or type lookup fails.
        ASSERT_EQ(context.initialize(false, {}, 0, (dir() / "orders.def").string()), 1);
        type = context.registry().findClass("FIOP")->findType("Order");
        ASSERT_NE(type, nullptr);
    }
    MessagingContext context;
    const MessageType* type = nullptr;
};

TEST_F(FiopDecoding, AMessageIsHandedOutOnlyWhenAllOfItArrived) {
    const std::string first = orderBytes(7, "EURUSD", 'B', 'T', "note", 1.5, 3, -4);
    const std::string wire = first + orderBytes(8, "", 'S', 'B', std::string(3000, 'n'), -2.0, 0, 1);
    // Pieces of 1 byte, 5 bytes and the whole wire in one go.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, wire.size()}) {
        FiopDecoder decoder(*type, context.converter());
        std::vector<Order> got;
        for (std::size_t at = 0; at < wire.size(); at += piece) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(wire.data()) + at;
            // Every chunk ends with More, because the callback always returns true and the bytes
            // are well formed.
            EXPECT_EQ(decoder.feed(std::span<const std::uint8_t>(p, std::min(piece, wire.size() - at)),
                                   [&](MessagePtr& m) {
                                       got.push_back(orderOf(*m));
                                       return true;
                                   }),
                      FiopDecoder::Result::More);
            const std::size_t fed = std::min(at + piece, wire.size());
            // The expected count after fed bytes: 0 until all of the first order is in, then 1,
            // and 2 once the whole wire is in.
            const std::size_t whole = fed == wire.size() ? 2 : fed >= first.size() ? 1 : 0;
            EXPECT_EQ(got.size(), whole) << "handed out as soon as whole, and not before: " << fed;
        }
        ASSERT_EQ(got.size(), 2u) << piece;
        EXPECT_EQ(got[0].symbol, "EURUSD");
        EXPECT_EQ(got[0].note, "note");
        EXPECT_EQ(got[0].q2, -4);
        EXPECT_EQ(got[1].note, std::string(3000, 'n'));
        EXPECT_EQ(decoder.pending(), 0u);
    }

    // Encoding gives the same bytes back.
    FiopDecoder decoder(*type, context.converter());
    MessagePtr taken;
    // The callback returns false after moving the first message out, which stops decoding and
    // leaves the second order buffered.
    decoder.feed(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()),
        [&](MessagePtr& m) {
            taken = std::move(m);
            return false;
        });
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(decoder.pending(), wire.size() - first.size()) << "the rest waits";
    // Re-encoding the first order must give back exactly its hand-made bytes.
    const std::optional<std::vector<std::uint8_t>> again = encodeFiop(*taken, context.converter());
    ASSERT_TRUE(again);
    EXPECT_EQ(std::string(again->begin(), again->end()), first);
}

TEST_F(FiopDecoding, ValuesBeyondTheValueAreaFail) {
    // Length of kMaxValueArea followed by the kind byte; the decoder refuses on the length alone,
    // before any note byte arrives.
    std::string head = orderBytes(1, "X", 'B', 0, "", 0, 0, 0).substr(0, 7);  // id, "X", NUL, side
    const std::uint32_t huge = kMaxValueArea;
    head.append(reinterpret_cast<const char*>(&huge), 4);
    head += 'B';
    FiopDecoder decoder(*type, context.converter());
    const auto feed = [&](FiopDecoder& d, const std::string& bytes) {
        return d.feed(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            [](MessagePtr&) { return true; });
    };
    EXPECT_EQ(feed(decoder, head), FiopDecoder::Result::Failed);
    EXPECT_EQ(decoder.failure(), "a BUFFER length beyond the value area");

    FiopDecoder endless(*type, context.converter());
    // Four bytes of 1 fill the id. The symbol then never meets a NUL, so 64 KiB pieces are fed
    // until more than kMaxValueArea text bytes are in or the decoder stops.
    EXPECT_EQ(feed(endless, std::string(4, '\1')), FiopDecoder::Result::More);
    const std::string text(64 * 1024, 'a');
    FiopDecoder::Result result = FiopDecoder::Result::More;
    for (std::size_t sent = 0; sent <= kMaxValueArea && result == FiopDecoder::Result::More;
         sent += text.size())
        result = feed(endless, text);
    EXPECT_EQ(result, FiopDecoder::Result::Failed);
    EXPECT_EQ(endless.failure(), "a text without its end beyond the value area");
}

// A listening port of the definition file's FIOP application, and a peer that is not our code.
class FiopPeer : public FiopDecoding {
  protected:
    void SetUp() override {
        // Calls TraceDir::SetUp directly, skipping FiopDecoding::SetUp, because this fixture
        // writes its own definition with an application on a free port.
        TraceDir::SetUp();
        port = meridan::testsupport::freePort();
        ASSERT_TRUE(meridan::testsupport::writeFile(
            dir() / "orders.def",
            std::string(kOrderClass) + "application Orders {\n  protocol FIXED\n  port " +
                std::to_string(port) + "\n  fiop Order\n  receive FIOP Order onOrder\n}\n"));
        // The handler name is registered before initialize reads the definition that refers to
        // onOrder.
        context.registerHandlerName("onOrder", onOrder, this);
        ASSERT_EQ(context.initialize(false, {}, 0, (dir() / "orders.def").string()), 1);
        ASSERT_GE(context.listen(static_cast<std::uint16_t>(port), 10000), 0);
        // The CONNECTED callback stores the newest connection; the DISCONNECTED one only sets
        // closed.
        context.addConnectionCallback(
            CONNECTED, [](Connection* c, void* self) { static_cast<FiopPeer*>(self)->connection = c; }, this);
        context.addConnectionCallback(
            DISCONNECTED, [](Connection*, void* self) { static_cast<FiopPeer*>(self)->closed = true; }, this);
    }
    // The callbacks above point into this fixture: close the connections while it is still whole, not in
    // the base class's destructor.
    void TearDown() override {
        context.shutdown();
        FiopDecoding::TearDown();
    }
    // Runs for each received Order; self is the fixture passed at registration.
    static void onOrder(Message* m, Connection*, void* self) {
        static_cast<FiopPeer*>(self)->orders.push_back(orderOf(*m));
    }

    // Starts the Python peer with the port and a scenario name; stdout is piped so that line() can
    // read its reports.
    std::unique_ptr<ChildProcess> peer(int toPort, const std::string& scenario) {
        ChildOptions options;
        options.pipeStdout = true;
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     std::string(MESSAGING_SOURCE_DIR) + "/tests/fiop_peer.py",
                                     std::to_string(toPort), scenario},
            options);
    }
    // Polls the context between short reads so the connection keeps being served while waiting.
    // After 20 seconds it gives up with nullopt, which equals no expected line.
    std::optional<std::string> line(ChildProcess& p) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            context.poll(1000);
            if (std::optional<std::string> l = p.readLine(5ms))
                return l;
        }
        return std::nullopt;
    }

    int port = 0;
    Connection* connection = nullptr;
    bool closed = false;
    std::vector<Order> orders;
};

TEST_F(FiopPeer, OrdersTravelBothWaysWithoutHeaders) {
    auto p = peer(port, "orders");
    // Polls until three orders have been dispatched, printing the peer's log if that never
    // happens.
    ASSERT_TRUE(eventually([&] {
        context.poll(1000);
        return orders.size() == 3;
    })) << p->log();
    // connection was stored by the CONNECTED callback, so it is only valid once orders arrived.
    ASSERT_NE(connection->application(), nullptr);
    EXPECT_EQ(connection->application()->name, "Orders");
    EXPECT_EQ(context.fiopType(*connection)->name(), "Order");
    EXPECT_EQ(orders[0].id, 1);
    EXPECT_EQ(orders[0].symbol, "EURUSD");
    EXPECT_EQ(orders[0].side, "B");
    EXPECT_EQ(orders[0].note, "first note");
    EXPECT_DOUBLE_EQ(orders[0].price, 1.0825);
    EXPECT_EQ(orders[0].q2, 2);
    EXPECT_EQ(orders[1].symbol, "");
    // The note is binary: a NUL and an 0xff byte come through unchanged.
    EXPECT_EQ(orders[1].note, std::string("\x00\xff", 2));
    EXPECT_EQ(orders[1].q1, -1);
    EXPECT_EQ(orders[2].note, std::string(5000, 'x'));

    MessagePtr reply = createMessage(*connection, "FIOP", "Order");
    setNumber(*reply, "Id", 1, 99);
    setText(*reply, "Symbol", 1, "USDJPY");
    setText(*reply, "Side", 1, "S");
    // Kind 'T' matches the kind argument of the expected bytes below.
    setBuffer(*reply, "Note", 1, BufferValue("done", 'T'));
    setDouble(*reply, "Price", 1, 150.25);
    setNumber(*reply, "Qty", 1, 5);
    setNumber(*reply, "Qty", 2, 6);
    context.queueMessage(*connection, std::move(reply));
    // The peer prints the bytes it received as hex after "order ", so the reply must match the
    // hand-laid layout exactly.
    EXPECT_EQ(line(*p), "order " + hex(orderBytes(99, "USDJPY", 'S', 'T', "done", 150.25, 5, 6)));

    // A message of another type has no place on this connection.
    MessagePtr other = createMessage(*connection, "MT", "Stream");
    // Sending a message of another class on this connection returns -1 and produces one report.
    EXPECT_EQ(context.send(*connection, *other), -1);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG035  (Stream) $"});
}

TEST_F(FiopPeer, AnOversizedBufferClosesTheConnectionWithNothingDispatched) {
    auto p = peer(port, "oversized");
    // The "oversized" scenario ends with the peer seeing its connection closed, with no order
    // dispatched and one report logged.
    EXPECT_EQ(line(*p), "closed");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(orders.empty());
    EXPECT_EQ(newReports(),
              std::vector<std::string>{"    TEDAG110  (a BUFFER length beyond the value area) $"});
}

TEST_F(FiopPeer, BytesOnAConnectionWithoutATypeCloseIt) {
    // A second listening port that no application in the definition uses, so the peer's bytes
    // arrive on a connection with no application and no FIOP type.
    const int other = meridan::testsupport::freePort();
    ASSERT_GE(context.listen(static_cast<std::uint16_t>(other), 10000), 0);
    auto p = peer(other, "raw");
    EXPECT_EQ(line(*p), "closed");
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG111 $"});
    EXPECT_EQ(connection->application(), nullptr);
}

}  // namespace
