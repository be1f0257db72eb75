// Queued sending: the pass work that writes the due messages of every connection.
#include <array>

#include "core/context_parts.h"
#include "messaging/frame.h"
#include "messaging/report.h"

namespace meridan::messaging {

namespace {

// A message whose notBefore stamp equals the default TimeStamp has no hold and is due at once;
// otherwise it is due once `at` reaches that date and time, so a notBefore on the same date as
// `at` with an equal time is already due.
bool due(const Message& m, const TimeStamp& at) {
    const TimeStamp& t = m.stamps().notBefore;
    if (t == TimeStamp{})
        return true;
    return t.date < at.date || (t.date == at.date && t.time <= at.time);
}

}  // namespace

// Encodes the next chunk of `m` into at most kMaxChunk bytes of the link's area, with the codec
// chosen by the connection's protocol; the result is the byte count to write, and a negative
// result, as for any protocol not listed, makes the sweep drop the message.
int SendSweep::encodeNext(Connection& connection, Message& m, std::span<std::uint8_t> area) {
    const DataConverter& converter = connection.converter();
    switch (connection.protocol_) {
        case protocol::kMt:
        case protocol::kTcp:
            return encodeStreamChunk(m, converter, area.first(kMaxChunk));
        case protocol::kHttp:
            return encodeHttpChunk(m, converter, area.first(kMaxChunk));
        case protocol::kDns:
        // DNS and FIOP wire forms are built whole on the first call, then handed out chunk by
        // chunk.
        case protocol::kFiop:
            return WholeMessageCodec::encodeWhole(connection, m, area.first(kMaxChunk));
        // The two datagram protocols share one encoder and differ only in whether file content
        // goes into the chunks.
        case protocol::kDg:
        case protocol::kDgWithoutContent:
            return encodeChunk(
                m, converter, area.first(kMaxChunk),
                connection.protocol_ == protocol::kDg ? FileContent::Included : FileContent::Omitted);
        default:
            return -1;
    }
}

// Completed messages wait on sent_ for acknowledgement; the list is capped at kMaxUnacknowledged
// by dropping the oldest entry, which is reported as TEDAG090 with its sequence id, so a
// connection that never acknowledges cannot grow it without bound.
void SendSweep::keepForAcknowledgement(Connection& connection, MessagePtr message) {
    connection.sent_.push_back(std::move(message));
    if (connection.sent_.size() > kMaxUnacknowledged) {
        reportMessage("TEDAG090", " (%u)", static_cast<unsigned>(connection.sent_.front()->sequenceId()));
        connection.sent_.pop_front();
    }
}

// Only the datagram protocols check size: a message that fitsInFrames rejects is dropped by the
// sweep before any byte is encoded.
bool SendSweep::sendable(Connection& connection, const Message& m) {
    if (connection.protocol_ == protocol::kDg || connection.protocol_ == protocol::kDgWithoutContent)
        return fitsInFrames(m);
    return true;
}

// One pass over the connections with queued output; `user` must point to the MessagingContext. It
// returns true when some connection still has a due message it could send at once, so the caller
// knows another pass has work.
bool SendSweep::sendSweep(void* user) {
    MessagingContext& c = *static_cast<MessagingContext*>(user);
    // Every active connection holds a socket slot, so a list on the stack holds them all: a pass
    // allocates nothing.
    std::array<Connection*, kSlotCount> connections;
    std::size_t count = 0;
    for (const auto& p : c.active_) {
        if (!p->outgoing_.empty() && count < connections.size())
            connections[count++] = p.get();
    }
    if (count == 0)
        return false;
    // One time for the whole pass, so every message is judged due against the same moment.
    const TimeStamp at = now();
    bool more = false;
    for (Connection* connection : std::span(connections.data(), count)) {
        // Each connection sends at most kRoundsPerPass chunks per pass, so one busy connection
        // cannot hold up the others.
        for (int round = 0; round < kRoundsPerPass; ++round) {
            if (connection->closed_ || connection->link_ == nullptr || connection->outgoing_.empty())
                break;
            SocketLink& link = *connection->link_;
            // The connection waits for a later pass while its link is not connected or its slot is
            // still marked in the transport's write-pending set.
            if (!link.isConnected() ||
                c.transport_->writePendingSet().test(static_cast<std::size_t>(link.slot())))
                break;
            Message* m = connection->outgoing_.front().get();
            // Output is served in order: a head that is not yet due holds back the messages behind
            // it, even due ones.
            if (!due(*m, at))
                break;
            // Send handlers run once per message, before its first chunk; a message already in
            // transfer continues without them. A handler may close the connection, hence the check
            // right after; a nonzero handler result or an unsendable message leaves the queue
            // unsent.
            if (!m->inTransfer()) {
                const int r = HandlerDispatch::dispatchSend(c, *m, *connection);
                if (connection->closed_)
                    break;
                if (r != 0 || !sendable(*connection, *m)) {
                    connection->outgoing_.pop_front();
                    continue;
                }
            }
            const std::span<std::uint8_t> area = link.chunkArea();
            const int n = area.empty() ? -1 : encodeNext(*connection, *m, area);
            if (n < 0) {
                connection->outgoing_.pop_front();
                continue;
            }
            // Completion is read before the write, as the encoder marks the message complete when
            // it produced the last chunk; a negative writer result closes the connection and ends
            // its rounds.
            const bool complete = m->isComplete();
            if (link.writer()(link, area.first(static_cast<std::size_t>(n))) < 0) {
                c.closeConnection(*connection);
                break;
            }
            if (complete) {
                MessagePtr done = std::move(connection->outgoing_.front());
                connection->outgoing_.pop_front();
                // Only messages with the lowest flag bit set are kept for acknowledgement; others
                // just leave the queue here.
                if ((done->flags() & 1) != 0)
                    keepForAcknowledgement(*connection, std::move(done));
            }
        }
        // The same tests that end a round are repeated, so a connection that stopped only because
        // it used up its rounds reports more work.
        if (!connection->closed_ && connection->link_ != nullptr && !connection->outgoing_.empty() &&
            due(*connection->outgoing_.front(), at) &&
            !c.transport_->writePendingSet().test(static_cast<std::size_t>(connection->link_->slot())))
            more = true;
    }
    return more;
}

}  // namespace meridan::messaging
