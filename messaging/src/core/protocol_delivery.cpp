// The deliverers the transport calls with each unit read, one per protocol.
#include "core/context_parts.h"
#include "dg/services.h"
#include "messaging/report.h"

namespace meridan::messaging {

namespace {

// A framed peer may interleave messages, but not without bound: each one under way holds a value area.
constexpr std::size_t kMaxFramedUnderway = 32;

}  // namespace

// The returned count is how much of the unit was taken. A raw callback, when set, receives the
// whole unit before any stream decoder is looked at.
std::size_t ProtocolDelivery::deliverStream(SocketLink& link, std::span<const std::uint8_t> unit) {
    Connection* connection = link.owner();
    if (connection != nullptr && connection->codec_ && connection->codec_->raw) {
        connection->codec_->raw(connection->codec_->rawUser, unit);
        return unit.size();
    }
    // With no codec or no stream decoder the unit is reported as taken.
    if (connection == nullptr || !connection->codec_ || !connection->codec_->stream)
        return unit.size();  // nobody to give it to: dropped, the link stays
    MessagingContext& c = *connection->context_;
    // The decoder's own count goes back to the transport, and the lambda passes each decoded
    // message to HandlerDispatch::received, returning its answer to the decoder.
    return connection->codec_->stream->feed(
        unit, [&](MessagePtr& m) { return HandlerDispatch::received(c, *connection, m); });
}

// The frame decoder returns a message only once one is complete, and every path reports the whole
// unit taken.
std::size_t ProtocolDelivery::deliverFramed(SocketLink& link, std::span<const std::uint8_t> unit) {
    Connection* connection = link.owner();
    if (connection == nullptr || !connection->codec_ || !connection->codec_->frames)
        return unit.size();
    MessagingContext& c = *connection->context_;
    detail::ConnectionCodec& codec = *connection->codec_;
    MessagePtr m = codec.frames->feed(unit);
    // The bound is checked after feeding, so a message this unit completed is dropped with m when
    // the limit is crossed, for example with 33 pending.
    if (codec.frames->pending() > kMaxFramedUnderway) {
        reportMessage("TEDAG038", " (%d)", static_cast<int>(codec.frames->pending()));
        c.closeConnection(*connection);
        return unit.size();
    }
    if (m) {
        // The arrival is acknowledged before any handler sees the message.
        dg::acknowledgeArrival(*connection, *m);
        HandlerDispatch::received(c, *connection, m);
        // received takes m by reference and may leave it empty. Only a message still held on a
        // connection that is still open goes back to the decoder for reuse.
        if (m && !connection->closed_)
            codec.frames->recycle(std::move(m));
    }
    return unit.size();
}

// Unlike the framed path, this returns what the parser used, not the whole unit.
std::size_t ProtocolDelivery::deliverHttp(SocketLink& link, std::span<const std::uint8_t> unit) {
    Connection* connection = link.owner();
    if (connection == nullptr || !connection->codec_ || !connection->codec_->http)
        return unit.size();
    MessagingContext& c = *connection->context_;
    HttpParser::Status status;
    const std::size_t used = connection->codec_->http->feed(unit, status);
    if (status == HttpParser::Status::Complete) {
        MessagePtr m = connection->codec_->http->take();
        HandlerDispatch::received(c, *connection, m);
    } else if (status == HttpParser::Status::Failed) {
        c.closeConnection(*connection);
    }
    return used;
}

// The DNS stream buffers bytes and yields each complete answer in turn, and each answer is turned
// into a reply message.
std::size_t ProtocolDelivery::deliverDns(SocketLink& link, std::span<const std::uint8_t> unit) {
    Connection* connection = link.owner();
    if (connection == nullptr || !connection->codec_ || !connection->codec_->dns)
        return unit.size();
    MessagingContext& c = *connection->context_;
    detail::DnsState& dns = *connection->codec_->dns;
    dns.stream.feed(unit);
    while (std::optional<std::vector<std::uint8_t>> answer = dns.stream.next()) {
        // A null reply is skipped and the loop goes on with the next answer.
        MessagePtr reply = WholeMessageCodec::dnsReply(c, dns, *answer);
        if (reply && !HandlerDispatch::received(c, *connection, reply)) {
            if (connection->closed_)
                return unit.size();
            // When a handler refuses, the stream's buffered bytes are dropped and handed back as
            // not taken through keepRest.
            const std::size_t buffered = dns.stream.buffered();
            dns.stream.clear();
            return keepRest(unit, buffered);
        }
    }
    return unit.size();
}

std::size_t ProtocolDelivery::deliverFiop(SocketLink& link, std::span<const std::uint8_t> unit) {
    Connection* connection = link.owner();
    if (connection == nullptr || !connection->codec_)
        return unit.size();
    MessagingContext& c = *connection->context_;
    detail::ConnectionCodec& codec = *connection->codec_;
    if (!codec.fiop) {
        // The type must be known before the first byte: set it in the CONNECTED callback.
        reportMessage("TEDAG111");
        c.closeConnection(*connection);
        return unit.size();
    }
    bool stopped = false;
    // A false from received stops the decoder, and stopped records that for the check below.
    const FiopDecoder::Result result = codec.fiop->feed(unit, [&](MessagePtr& m) {
        stopped = !HandlerDispatch::received(c, *connection, m);
        return !stopped;
    });
    // A handler may have closed the connection, in which case the result and any pending bytes no
    // longer matter.
    if (connection->closed_)
        return unit.size();
    if (result == FiopDecoder::Result::Failed) {
        reportMessage("TEDAG110", " (%s)", codec.fiop->failure().c_str());
        c.closeConnection(*connection);
        return unit.size();
    }
    if (stopped) {
        const std::size_t buffered = codec.fiop->pending();
        codec.fiop->clear();
        return keepRest(unit, buffered);
    }
    return unit.size();
}

std::size_t ProtocolDelivery::deliverLine(SocketLink& link, std::span<const std::uint8_t> unit) {
    Connection* connection = link.owner();
    if (connection == nullptr || !connection->codec_ || !connection->codec_->line)
        return unit.size();
    return connection->codec_->line->feed(unit);
}

// With a 100-byte unit and 30 buffered bytes this returns 70, leaving the last 30 bytes untaken.
// When more is buffered than the unit holds, say 50 against 20, the whole unit counts as taken.
std::size_t ProtocolDelivery::keepRest(std::span<const std::uint8_t> unit, std::size_t buffered) {
    return buffered <= unit.size() ? unit.size() - buffered : unit.size();
}

// user carries the context. Any message the parser can still finish when the connection closes
// goes through dispatchReceived.
void ProtocolDelivery::httpClosed(Connection* connection, void* user) {
    MessagingContext& c = *static_cast<MessagingContext*>(user);
    if (!connection->codec_ || !connection->codec_->http)
        return;
    MessagePtr m = connection->codec_->http->finish();
    if (m)
        HandlerDispatch::dispatchReceived(c, *m, *connection);
}

}  // namespace meridan::messaging
