// Connections from connect to close: the record and its codec, the CONNECTED and close callbacks, and
// the closed records kept while the host is called.
#include <algorithm>
#include <new>

#include "core/context_parts.h"
#include "messaging/report.h"
#include "platform/platform.h"

namespace meridan::messaging {

// Runs between event-loop passes, from the outermost poll() only. It trims the closed records kept
// for callers to the newest kClosedKept, dropping the oldest first. Once shutdown() has asked for
// it, it drops every closed record and then the transport.
void ConnectionLifecycle::release(MessagingContext& c) {
    if (c.transport_)
        c.transport_->trimClosed();
    while (c.closed_.size() > kClosedKept)
        c.closed_.pop_front();
    // The closed records go before the transport, since connections refer to it.
    if (c.releaseTransport_) {
        c.releaseTransport_ = false;
        c.closed_.clear();
        c.transport_.reset();
    }
}

// Picks the decoder and the deliverer for the connection's protocol number. It fails only when the
// MT or TCP class lacks its "Stream" type. Any other protocol gets an empty codec and no
// deliverer.
bool ConnectionLifecycle::bindCodec(MessagingContext& c, Connection& connection, SocketLink& link) {
    auto codec = std::make_unique<detail::ConnectionCodec>();
    const int protocol = connection.protocol_;
    if (protocol == protocol::kMt || protocol == protocol::kTcp) {
        const MessageClass* cls = c.registry_.findClass(protocol == protocol::kMt ? "MT" : "TCP");
        const MessageType* type = cls != nullptr ? cls->findType("Stream") : nullptr;
        if (type == nullptr) {
            reportMessage("TEDAG011", " (%s)", "Stream");
            return false;
        }
        // MT splits the stream at NUL bytes, while TCP makes one message of each unit read.
        codec->stream = std::make_unique<StreamDecoder>(*type, protocol == protocol::kMt
                                                                   ? StreamDecoder::Framing::NulTerminated
                                                                   : StreamDecoder::Framing::PerUnit);
        link.setDeliverer(ProtocolDelivery::deliverStream);
    } else if (protocol == protocol::kHttp) {
        codec->http = std::make_unique<HttpParser>(c.registry_, connection.converter());
        link.setDeliverer(ProtocolDelivery::deliverHttp);
    } else if (protocol == protocol::kDns) {
        codec->dns = std::make_unique<detail::DnsState>();
        link.setDeliverer(ProtocolDelivery::deliverDns);
    } else if (protocol == protocol::kFiop) {
        // No FIOP decoder is made yet: setFiopType() creates it once the message type is known.
        link.setDeliverer(ProtocolDelivery::deliverFiop);
    } else if (protocol == protocol::kDg || protocol == protocol::kDgWithoutContent) {
        FrameDecoder::Options options;
        // Protocol kDg keeps the content of FILE values in decoded messages, while
        // kDgWithoutContent leaves it out.
        options.content = protocol == protocol::kDg ? FileContent::Included : FileContent::Omitted;
        codec->frames = std::make_unique<FrameDecoder>(c.registry_, connection.converter(), options);
        link.setDeliverer(ProtocolDelivery::deliverFramed);
    } else if (isLineProtocol(protocol)) {
        codec->line = std::make_unique<detail::LineClient>(connection);
        link.setDeliverer(ProtocolDelivery::deliverLine);
    } else {
        link.setDeliverer(nullptr);
    }
    // The codec is installed even when it is empty, so an open connection always has a codec_.
    connection.codec_ = std::move(codec);
    return true;
}

// Builds the record for a link and takes ownership of it in active_. On a missing Stream type or a
// failed allocation it returns null without closing the link; the callers do that.
Connection* ConnectionLifecycle::createConnection(MessagingContext& c, SocketLink& link) {
    try {
        auto connection = std::make_unique<Connection>(c, link.protocol());
        connection->link_ = &link;
        connection->listener_ = link.listener();
        connection->openTime_ = link.openTime();
        if (!bindCodec(c, *connection, link))
            return nullptr;
        // Only incoming FIOP connections, those with a listener, are bound to an application by
        // port here.
        if (connection->protocol_ == protocol::kFiop && connection->listener_ != nullptr)
            bindFiopApplication(c, *connection);
        // With the owner and the close hook set, linkClosed() can find this record when the link
        // closes.
        link.setOwner(connection.get());
        link.addCloseHook(linkClosed, &c);
        c.active_.push_back(std::move(connection));
        return c.active_.back().get();
    } catch (const std::bad_alloc&) {
        reportMessage("TEDAG021");
        return nullptr;
    }
}

// The transport's connect hook. The link may already have a record when connect() made one, or
// none for an accepted link. The connectedCalled_ flag keeps CONNECTED callbacks to one run per
// connection.
void ConnectionLifecycle::linkConnected(SocketLink& link, void* user) {
    MessagingContext& c = *static_cast<MessagingContext*>(user);
    Connection* connection = link.owner();
    if (connection == nullptr) {
        connection = createConnection(c, link);
        if (connection == nullptr) {
            c.transport_->close(link);
            return;
        }
    }
    if (connection->connectedCalled_)
        return;
    connection->connectedCalled_ = true;
    // A copy is iterated, so a callback may add or remove callbacks without upsetting the loop.
    const auto callbacks = c.connectedCallbacks_;
    for (const auto& [fn, value] : callbacks) {
        // The remaining callbacks are skipped once one of them closes the connection.
        if (connection->closed_ || link.isClosed())
            break;
        fn(connection, value);
    }
}

// The link's close hook. Callbacks run in this order while the connection still counts as open:
// its own close callbacks, its application's, then the context's DISCONNECTED ones. Its state is
// then emptied and the record is parked in closed_. The closed_ flag makes a second call a no-op.
void ConnectionLifecycle::linkClosed(SocketLink& link, void* user) {
    MessagingContext& c = *static_cast<MessagingContext*>(user);
    Connection* connection = link.owner();
    if (connection == nullptr || connection->closed_)
        return;
    const auto closeCallbacks = connection->closeCallbacks_;
    for (const auto& [fn, value] : closeCallbacks)
        fn(connection, value);
    if (connection->application_ != nullptr) {
        const auto applicationCallbacks = connection->application_->closeCallbacks;
        for (const auto& [fn, value] : applicationCallbacks)
            fn(connection, value);
    }
    const auto disconnected = c.disconnectedCallbacks_;
    for (const auto& [fn, value] : disconnected)
        fn(connection, value);

    connection->onReceive_.clear();
    connection->onSend_.clear();
    connection->mode3_.clear();
    connection->mode12_.clear();
    connection->mode13_.clear();
    connection->closeCallbacks_.clear();
    connection->link_ = nullptr;
    link.setOwner(nullptr);
    // The codec is emptied, not destroyed: a codec call may be under way further up the stack.
    if (connection->codec_)
        connection->codec_->clear();
    connection->outgoing_.clear();
    connection->sent_.clear();

    connection->closeTime_ = platform::secondsNow();
    auto it = std::find_if(c.active_.begin(), c.active_.end(),
                           [connection](const auto& p) { return p.get() == connection; });
    // The record moves to closed_ rather than being destroyed, so pointers that callers still hold
    // stay valid until release() trims the list.
    if (it != c.active_.end()) {
        c.closed_.push_back(std::move(*it));
        c.active_.erase(it);
        ++c.closedCount_;
    }
    connection->closed_ = true;
}

// Binds the connection to the first FIOP application whose port matches its listener's, and
// applies that application's FIOP type when one is named. With no match, the connection stays
// unbound.
void ConnectionLifecycle::bindFiopApplication(MessagingContext& c, Connection& connection) {
    for (const auto& application : c.definitions_.applications()) {
        if (application->protocol == protocol::kFiop && application->port == connection.listener_->port) {
            connection.application_ = application.get();
            if (!application->fiopType.empty())
                c.setFiopType(connection, application->fiopType);
            return;
        }
    }
}

}  // namespace meridan::messaging
