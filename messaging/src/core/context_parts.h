#pragma once
// The messaging context's internal parts, each with one job. They are nested in ContextInternals, the friend
// of MessagingContext and Connection: the context's calls, the transport's hooks and the protocol clients
// go through them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/connection_codec.h"
#include "messaging/context.h"
#include "messaging/protocols.h"
#include "messaging/registry.h"

namespace meridan::messaging {

// FTP, SMTP and POP3: the client side of a line protocol.
inline bool isLineProtocol(int protocol) {
    return protocol == protocol::kFtp || protocol == protocol::kSmtp || protocol == protocol::kPop;
}

// Holds the parts, so that the public header names one friend for all of them.
struct ContextInternals {
    struct ConnectionLifecycle;
    struct HandlerDispatch;
    struct ProtocolDelivery;
    struct WholeMessageCodec;
    struct LineClientBridge;
    struct SendSweep;
};

// Connections from the socket's connect to its close: the record, its codec and the callbacks, and the
// closed records kept alive while a call of the host is under way.
struct ContextInternals::ConnectionLifecycle {
    // Keeps closed records alive while a call of the host is under way.
    struct Entry {
        explicit Entry(MessagingContext& c) : context(c) { ++context.depth_; }
        ~Entry() {
            if (--context.depth_ == 0)
                release(context);
        }
        MessagingContext& context;
    };
    static void release(MessagingContext& c);
    static bool bindCodec(MessagingContext& c, Connection& connection, SocketLink& link);
    static Connection* createConnection(MessagingContext& c, SocketLink& link);
    // Connect hook: every new connected link.
    static void linkConnected(SocketLink& link, void* user);
    // Close hook of a messaging link: steps 1 to 3 of the close sequence (the transport does the rest).
    static void linkClosed(SocketLink& link, void* user);
    // An accepted FIOP connection belongs to the application defined for its listening port, if any.
    static void bindFiopApplication(MessagingContext& c, Connection& connection);
};

// The host's handlers for each message received or sent, in their order, and the hand-over of a received
// message to a receive() that waits for it.
struct ContextInternals::HandlerDispatch {
    // Receive dispatch: context-wide handlers, the type's, then the connection's (those stop once a handler
    // has closed the connection). Inline, with the rarer lists out of line: it runs for every received
    // message.
    static void dispatchReceived(MessagingContext& c, Message& m, Connection& connection) {
        m.setConnection(&connection);
        if (!c.contextReceive_.empty())
            callContextReceive(c, m, connection);
        const auto& list = m.type().receiveHandlers();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const HandlerEntry h = list[i];
            h.fn(&m, &connection, h.user);
        }
        if (connection.application_ != nullptr || !connection.onReceive_.empty())
            callConnectionReceive(m, connection);
    }
    static void callContextReceive(MessagingContext& c, Message& m, Connection& connection);
    static void callConnectionReceive(Message& m, Connection& connection);
    // Send dispatch. 0: go on writing; 1: the connection was closed before a later connection handler;
    // -1: it is closed after the last one.
    static int dispatchSend(MessagingContext& c, Message& m, Connection& connection);
    // A message the codec completed: dispatched, and kept for a synchronous receive that waits for it.
    // Returns false when reading must stop (receive has its message, or the connection closed).
    static bool received(MessagingContext& c, Connection& connection, MessagePtr& m) {
        detail::ConnectionCodec& codec = *connection.codec_;
        const bool forReceive = codec.syncWanted && !codec.syncResult;
        dispatchReceived(c, *m, connection);
        if (connection.closed_)
            return false;
        if (forReceive) {
            codec.syncResult = std::move(m);
            return false;
        }
        return true;
    }
    // A message completed by a line client: as received(), except that a wait that has its message already
    // keeps this one for the next receive.
    static bool receivedLine(MessagingContext& c, Connection& connection, MessagePtr& m);
};

// The deliverers the transport calls with each unit read, one per protocol, and the end of an HTTP
// response that runs to the close of its connection.
struct ContextInternals::ProtocolDelivery {
    static std::size_t deliverStream(SocketLink& link, std::span<const std::uint8_t> unit);
    static std::size_t deliverFramed(SocketLink& link, std::span<const std::uint8_t> unit);
    static std::size_t deliverHttp(SocketLink& link, std::span<const std::uint8_t> unit);
    static std::size_t deliverDns(SocketLink& link, std::span<const std::uint8_t> unit);
    static std::size_t deliverFiop(SocketLink& link, std::span<const std::uint8_t> unit);
    static std::size_t deliverLine(SocketLink& link, std::span<const std::uint8_t> unit);
    // What stays of a unit once a message stopped the reading: the transport hands it over again.
    static std::size_t keepRest(std::span<const std::uint8_t> unit, std::size_t buffered);
    // Close callback of outgoing HTTP connections: a response that runs to the end of the stream is
    // complete now.
    static void httpClosed(Connection* connection, void* user);
};

// DNS and FIOP messages: built whole on their first chunk and written in pieces; DNS answers matched to
// the queries asked.
struct ContextInternals::WholeMessageCodec {
    // The "Reply" for an answer to a pending query; null after a report when it is malformed or answers no
    // query of ours (then nothing is dispatched).
    static MessagePtr dnsReply(MessagingContext& c, detail::DnsState& dns,
                               std::span<const std::uint8_t> wire);
    // The whole wire form of a DNS query: the question is kept until its answer comes. Nullopt after a
    // report when the query is refused (nothing is written then).
    static std::optional<std::vector<std::uint8_t>> dnsQuery(Connection& connection, const Message& m);
    static std::optional<std::vector<std::uint8_t>> fiopMessage(Connection& connection, const Message& m);
    // DNS and FIOP messages: built whole on their first chunk, then written in pieces.
    static int encodeWhole(Connection& connection, Message& m, std::span<std::uint8_t> area);
};

// What the line protocol clients (FTP, SMTP, POP3) need of the context, and send() and receive() on their
// connections.
struct ContextInternals::LineClientBridge {
    // send() and queueMessage() on a line protocol: the client turns the message into command lines.
    static int sendLine(MessagingContext& c, Connection& connection, const Message& message, bool blocking);
    // receive() on a line protocol: whole passes of the event loop, since a transfer's data connection and
    // listener must be served while the reply is awaited.
    static MessagePtr receiveLine(MessagingContext& c, Connection& connection);
    static detail::ConnectionCodec* codecOf(Connection& connection);
    static bool writeBytes(Connection& connection, std::string_view bytes);
    static bool deliverFromClient(Connection& connection, MessagePtr& m);
};

// Queued sending: the pass work that writes the due messages of every connection, chunk by chunk.
struct ContextInternals::SendSweep {
    // The next chunk of a message for the connection's protocol, into the link's chunk area.
    static int encodeNext(Connection& connection, Message& m, std::span<std::uint8_t> area);
    static void keepForAcknowledgement(Connection& connection, MessagePtr message);
    // Checks a message before its first chunk: framed messages must fit their frames.
    static bool sendable(Connection& connection, const Message& m);
    // Pass work: up to 5 rounds of queued chunks for every connection that can take them. True when a
    // connection still has a due message and its socket can take more.
    static bool sendSweep(void* user);
};

using ConnectionLifecycle = ContextInternals::ConnectionLifecycle;
using HandlerDispatch = ContextInternals::HandlerDispatch;
using ProtocolDelivery = ContextInternals::ProtocolDelivery;
using WholeMessageCodec = ContextInternals::WholeMessageCodec;
using LineClientBridge = ContextInternals::LineClientBridge;
using SendSweep = ContextInternals::SendSweep;

}  // namespace meridan::messaging
