// The line protocol clients' side of the context, and send() and receive() on their connections.
#include "core/connection_io.h"
#include "core/context_parts.h"

namespace meridan::messaging {

// Returns -1 without reaching the client when the link is not connected.
int LineClientBridge::sendLine(MessagingContext& c, Connection& connection, const Message& message,
                               bool blocking) {
    SocketLink& link = *connection.link_;
    if (!link.isConnected())
        return -1;
    if (blocking)
        c.transport_->setBlocking(link, true);
    const int result = connection.codec_->line->submit(message);
    // submit may close the connection or drop its link, so blocking mode is switched back only
    // when both are still there.
    if (blocking && !connection.closed_ && connection.link_ != nullptr)
        c.transport_->setBlocking(*connection.link_, false);
    return result;
}

MessagePtr LineClientBridge::receiveLine(MessagingContext& c, Connection& connection) {
    detail::ConnectionCodec& codec = *connection.codec_;
    // Messages that receivedLine queued while a wait already had its result are returned first,
    // oldest first, without running a pass.
    if (!codec.backlog.empty()) {
        MessagePtr m = std::move(codec.backlog.front());
        codec.backlog.pop_front();
        return m;
    }
    // syncWanted makes received() and receivedLine() store the next completed message in
    // syncResult and stop reading. The loop ends when that happens, when the connection closes, or
    // when a pass reports an error.
    codec.syncWanted = true;
    codec.syncResult.reset();
    while (!codec.syncResult && !connection.closed_ && c.transport_) {
        if (c.transport_->runPass(0) < 0)
            break;
    }
    // A reply that came before the server closed the connection (as after QUIT) is still the answer.
    codec.syncWanted = false;
    return std::move(codec.syncResult);
}

detail::ConnectionCodec* LineClientBridge::codecOf(Connection& connection) {
    // A closed connection yields null, so a client cannot reach a codec that is being torn down.
    return connection.closed_ ? nullptr : connection.codec_.get();
}

bool LineClientBridge::writeBytes(Connection& connection, std::string_view bytes) {
    SocketLink* link = connection.link_;
    if (connection.closed_ || link == nullptr || link->isClosed())
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // A failed write closes the whole connection through its context before false is returned.
    if (link->writer()(*link, {data, bytes.size()}) < 0) {
        connection.context_->closeConnection(connection);
        return false;
    }
    return true;
}

bool LineClientBridge::deliverFromClient(Connection& connection, MessagePtr& m) {
    // A message from a client whose connection is closed or has no codec is not dispatched.
    if (connection.closed_ || !connection.codec_)
        return false;
    return HandlerDispatch::receivedLine(*connection.context_, connection, m);
}

namespace detail {

ConnectionCodec* codecOf(Connection& connection) {
    return LineClientBridge::codecOf(connection);
}

bool writeBytes(Connection& connection, std::string_view bytes) {
    return LineClientBridge::writeBytes(connection, bytes);
}

bool deliver(Connection& connection, MessagePtr& message) {
    return LineClientBridge::deliverFromClient(connection, message);
}

}  // namespace detail

}  // namespace meridan::messaging
