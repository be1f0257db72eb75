// The messaging context: connections, callbacks, handlers, dispatch, synchronous and queued sending.
#include "messaging/context.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "codec/http.h"
#include "codec/stream.h"
#include "core/connection_codec.h"
#include "core/connection_io.h"
#include "core/message_access.h"
#include "deffile/apply.h"
#include "dg/services.h"
#include "dg/session.h"
#include "messaging/frame.h"
#include "messaging/protocols.h"
#include "messaging/report.h"
#include "platform/platform.h"

namespace meridan::messaging {

namespace {

// Protocol numbers connect() accepts at all.
constexpr std::array<int, 13> kConnectable = {
    protocol::kTcpClass, protocol::kIcmp, protocol::kTcp,  protocol::kUdp, protocol::kFtp,
    protocol::kSmtp,     protocol::kDns,  protocol::kHttp, protocol::kTp,  protocol::kPop,
    protocol::kMt,       protocol::kFiop, protocol::kDg};

// A framed peer may interleave messages, but not without bound: each one under way holds a value area.
constexpr std::size_t kMaxFramedUnderway = 32;

// FTP, SMTP and POP3: the client side of a line protocol.
bool isLineProtocol(int protocol) {
    return protocol == protocol::kFtp || protocol == protocol::kSmtp || protocol == protocol::kPop;
}

bool hasCodec(int protocol) {
    return protocol == protocol::kTcp || protocol == protocol::kDns || protocol == protocol::kHttp ||
           protocol == protocol::kMt || protocol == protocol::kFiop || protocol == protocol::kDg ||
           protocol == protocol::kDgWithoutContent || isLineProtocol(protocol);
}

// An application's handler runs for the messages of the type it names.
bool handles(const ApplicationHandler& h, const MessageType& type) {
    return sameName(h.typeName, type.name()) && sameName(h.className, type.messageClass()->name());
}

bool due(const Message& m, const TimeStamp& at) {
    const TimeStamp& t = m.stamps().notBefore;
    if (t == TimeStamp{})
        return true;
    return t.date < at.date || (t.date == at.date && t.time <= at.time);
}

}  // namespace

// Everything the transport calls back into, and the shared steps of send and receive.
struct ContextInternals {
    // Keeps closed records alive while a call of the host is under way.
    struct Entry {
        explicit Entry(MessagingContext& c) : context(c) { ++context.depth_; }
        ~Entry() {
            if (--context.depth_ == 0)
                release(context);
        }
        MessagingContext& context;
    };

    static void release(MessagingContext& c) {
        if (c.transport_)
            c.transport_->trimClosed();
        while (c.closed_.size() > kClosedKept)
            c.closed_.pop_front();
        if (c.releaseTransport_) {
            c.releaseTransport_ = false;
            c.closed_.clear();
            c.transport_.reset();
        }
    }

    static bool bindCodec(MessagingContext& c, Connection& connection, SocketLink& link) {
        auto codec = std::make_unique<detail::ConnectionCodec>();
        const int protocol = connection.protocol_;
        if (protocol == protocol::kMt || protocol == protocol::kTcp) {
            const MessageClass* cls = c.registry_.findClass(protocol == protocol::kMt ? "MT" : "TCP");
            const MessageType* type = cls != nullptr ? cls->findType("Stream") : nullptr;
            if (type == nullptr) {
                reportMessage("TEDAG011", " (%s)", "Stream");
                return false;
            }
            codec->stream = std::make_unique<StreamDecoder>(*type, protocol == protocol::kMt
                                                                       ? StreamDecoder::Framing::NulTerminated
                                                                       : StreamDecoder::Framing::PerUnit);
            link.setDeliverer(deliverStream);
        } else if (protocol == protocol::kHttp) {
            codec->http = std::make_unique<HttpParser>(c.registry_, connection.converter());
            link.setDeliverer(deliverHttp);
        } else if (protocol == protocol::kDns) {
            codec->dns = std::make_unique<detail::DnsState>();
            link.setDeliverer(deliverDns);
        } else if (protocol == protocol::kFiop) {
            link.setDeliverer(deliverFiop);
        } else if (protocol == protocol::kDg || protocol == protocol::kDgWithoutContent) {
            FrameDecoder::Options options;
            options.content = protocol == protocol::kDg ? FileContent::Included : FileContent::Omitted;
            codec->frames = std::make_unique<FrameDecoder>(c.registry_, connection.converter(), options);
            link.setDeliverer(deliverFramed);
        } else if (isLineProtocol(protocol)) {
            codec->line = std::make_unique<detail::LineClient>(connection);
            link.setDeliverer(deliverLine);
        } else {
            link.setDeliverer(nullptr);
        }
        connection.codec_ = std::move(codec);
        return true;
    }

    static Connection* createConnection(MessagingContext& c, SocketLink& link) {
        try {
            auto connection = std::make_unique<Connection>(c, link.protocol());
            connection->link_ = &link;
            connection->listener_ = link.listener();
            connection->openTime_ = link.openTime();
            if (!bindCodec(c, *connection, link))
                return nullptr;
            if (connection->protocol_ == protocol::kFiop && connection->listener_ != nullptr)
                bindFiopApplication(c, *connection);
            link.setOwner(connection.get());
            link.addCloseHook(linkClosed, &c);
            c.active_.push_back(std::move(connection));
            return c.active_.back().get();
        } catch (const std::bad_alloc&) {
            reportMessage("TEDAG021");
            return nullptr;
        }
    }

    // Connect hook: every new connected link.
    static void linkConnected(SocketLink& link, void* user) {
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
        const auto callbacks = c.connectedCallbacks_;
        for (const auto& [fn, value] : callbacks) {
            if (connection->closed_ || link.isClosed())
                break;
            fn(connection, value);
        }
    }

    // Close hook of a messaging link: steps 1 to 3 of the close sequence (the transport does the rest).
    static void linkClosed(SocketLink& link, void* user) {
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
        if (it != c.active_.end()) {
            c.closed_.push_back(std::move(*it));
            c.active_.erase(it);
            ++c.closedCount_;
        }
        connection->closed_ = true;
    }

    // Receive dispatch: context-wide handlers, the type's, then the connection's (those stop once a handler
    // has closed the connection). Short, with the rarer lists apart: it runs for every received message.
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
    [[gnu::noinline]] static void callContextReceive(MessagingContext& c, Message& m,
                                                     Connection& connection) {
        for (std::size_t i = 0; i < c.contextReceive_.size(); ++i) {
            const HandlerEntry h = c.contextReceive_[i];
            h.fn(&m, &connection, h.user);
        }
    }
    [[gnu::noinline]] static void callConnectionReceive(Message& m, Connection& connection) {
        const MessageType& type = m.type();
        if (const Application* application = connection.application_) {
            const auto handlers = application->onReceive;
            for (const ApplicationHandler& h : handlers) {
                if (connection.closed_)
                    return;
                if (handles(h, type))
                    h.fn(&m, &connection, h.user);
            }
        }
        for (std::size_t i = 0; i < connection.onReceive_.size() && !connection.closed_; ++i) {
            const Connection::Handler h = connection.onReceive_[i];
            if (h.type == &type)
                h.fn(&m, &connection, h.user);
        }
    }

    // Send dispatch. 0: go on writing; 1: the connection was closed before a later connection handler;
    // -1: it is closed after the last one.
    static int dispatchSend(MessagingContext& c, Message& m, Connection& connection) {
        m.setConnection(&connection);
        for (std::size_t i = 0; i < c.contextSend_.size(); ++i) {
            const HandlerEntry h = c.contextSend_[i];
            h.fn(&m, &connection, h.user);
        }
        const MessageType& type = m.type();
        const auto& list = type.sendHandlers();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const HandlerEntry h = list[i];
            h.fn(&m, &connection, h.user);
        }
        if (const Application* application = connection.application_) {
            const auto handlers = application->onSend;
            for (const ApplicationHandler& h : handlers) {
                if (connection.closed_)
                    return 1;
                if (handles(h, type))
                    h.fn(&m, &connection, h.user);
            }
        }
        if (connection.closed_)
            return -1;
        const std::size_t count = connection.onSend_.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (connection.closed_)
                return 1;
            const Connection::Handler h = connection.onSend_[i];
            if (h.type == &type)
                h.fn(&m, &connection, h.user);
        }
        return connection.closed_ ? -1 : 0;
    }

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
    static bool receivedLine(MessagingContext& c, Connection& connection, MessagePtr& m) {
        detail::ConnectionCodec& codec = *connection.codec_;
        if (!codec.syncWanted || !codec.syncResult)
            return received(c, connection, m);
        dispatchReceived(c, *m, connection);
        if (!connection.closed_)
            codec.backlog.push_back(std::move(m));
        return false;
    }

    static std::size_t deliverLine(SocketLink& link, std::span<const std::uint8_t> unit) {
        Connection* connection = link.owner();
        if (connection == nullptr || !connection->codec_ || !connection->codec_->line)
            return unit.size();
        return connection->codec_->line->feed(unit);
    }

    // send() and queueMessage() on a line protocol: the client turns the message into command lines.
    static int sendLine(MessagingContext& c, Connection& connection, const Message& message, bool blocking) {
        SocketLink& link = *connection.link_;
        if (!link.isConnected())
            return -1;
        if (blocking)
            c.transport_->setBlocking(link, true);
        const int result = connection.codec_->line->submit(message);
        if (blocking && !connection.closed_ && connection.link_ != nullptr)
            c.transport_->setBlocking(*connection.link_, false);
        return result;
    }

    // receive() on a line protocol: whole passes of the event loop, since a transfer's data connection and
    // listener must be served while the reply is awaited.
    static MessagePtr receiveLine(MessagingContext& c, Connection& connection) {
        detail::ConnectionCodec& codec = *connection.codec_;
        if (!codec.backlog.empty()) {
            MessagePtr m = std::move(codec.backlog.front());
            codec.backlog.pop_front();
            return m;
        }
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

    static std::size_t deliverStream(SocketLink& link, std::span<const std::uint8_t> unit) {
        Connection* connection = link.owner();
        if (connection != nullptr && connection->codec_ && connection->codec_->raw) {
            connection->codec_->raw(connection->codec_->rawUser, unit);
            return unit.size();
        }
        if (connection == nullptr || !connection->codec_ || !connection->codec_->stream)
            return unit.size();  // nobody to give it to: dropped, the link stays
        MessagingContext& c = *connection->context_;
        return connection->codec_->stream->feed(unit,
                                                [&](MessagePtr& m) { return received(c, *connection, m); });
    }

    static std::size_t deliverFramed(SocketLink& link, std::span<const std::uint8_t> unit) {
        Connection* connection = link.owner();
        if (connection == nullptr || !connection->codec_ || !connection->codec_->frames)
            return unit.size();
        MessagingContext& c = *connection->context_;
        detail::ConnectionCodec& codec = *connection->codec_;
        MessagePtr m = codec.frames->feed(unit);
        if (codec.frames->pending() > kMaxFramedUnderway) {
            reportMessage("TEDAG038", " (%d)", static_cast<int>(codec.frames->pending()));
            c.closeConnection(*connection);
            return unit.size();
        }
        if (m) {
            dg::acknowledgeArrival(*connection, *m);
            received(c, *connection, m);
            if (m && !connection->closed_)
                codec.frames->recycle(std::move(m));
        }
        return unit.size();
    }

    static std::size_t deliverHttp(SocketLink& link, std::span<const std::uint8_t> unit) {
        Connection* connection = link.owner();
        if (connection == nullptr || !connection->codec_ || !connection->codec_->http)
            return unit.size();
        MessagingContext& c = *connection->context_;
        HttpParser::Status status;
        const std::size_t used = connection->codec_->http->feed(unit, status);
        if (status == HttpParser::Status::Complete) {
            MessagePtr m = connection->codec_->http->take();
            received(c, *connection, m);
        } else if (status == HttpParser::Status::Failed) {
            c.closeConnection(*connection);
        }
        return used;
    }

    // What stays of a unit once a message stopped the reading: the transport hands it over again.
    static std::size_t keepRest(std::span<const std::uint8_t> unit, std::size_t buffered) {
        return buffered <= unit.size() ? unit.size() - buffered : unit.size();
    }

    static std::size_t deliverDns(SocketLink& link, std::span<const std::uint8_t> unit) {
        Connection* connection = link.owner();
        if (connection == nullptr || !connection->codec_ || !connection->codec_->dns)
            return unit.size();
        MessagingContext& c = *connection->context_;
        detail::DnsState& dns = *connection->codec_->dns;
        dns.stream.feed(unit);
        while (std::optional<std::vector<std::uint8_t>> answer = dns.stream.next()) {
            MessagePtr reply = dnsReply(c, dns, *answer);
            if (reply && !received(c, *connection, reply)) {
                if (connection->closed_)
                    return unit.size();
                const std::size_t buffered = dns.stream.buffered();
                dns.stream.clear();
                return keepRest(unit, buffered);
            }
        }
        return unit.size();
    }

    // The "Reply" for an answer to a pending query; null after a report when it is malformed or answers no
    // query of ours (then nothing is dispatched).
    static MessagePtr dnsReply(MessagingContext& c, detail::DnsState& dns,
                               std::span<const std::uint8_t> wire) {
        std::string why;
        const std::optional<DnsAnswer> answer = parseDnsAnswer(wire, why);
        if (!answer) {
            reportMessage("TEDAG101", " (%s)", why.c_str());
            return nullptr;
        }
        const auto asked = std::find_if(dns.pending.begin(), dns.pending.end(),
                                        [&](const DnsQuestion& q) { return q.id == answer->id; });
        if (asked == dns.pending.end()) {
            reportMessage("TEDAG102", " (%u)", static_cast<unsigned>(answer->id));
            return nullptr;
        }
        const DnsQuestion question = *asked;
        dns.pending.erase(asked);
        MessagePtr reply = createMessage(c.registry_, "DNS", "Reply");
        if (!reply)
            return nullptr;
        setNumber(*reply, "Identity", 1, question.identity);
        setNumber(*reply, "Operation", 1, answer->operation);
        setNumber(*reply, "QClass", 1, question.qclass);
        setNumber(*reply, "QType", 1, question.qtype);
        setText(*reply, "Domain", 1, question.domain);
        setNumber(*reply, "Code", 1, answer->code);
        setNumber(*reply, "AnswerCount", 1, answer->counts[1]);
        setNumber(*reply, "AuthorityCount", 1, answer->counts[2]);
        setNumber(*reply, "AdditionalCount", 1, answer->counts[3]);
        for (std::size_t i = 0; i < answer->records.size(); ++i) {
            const DnsRecord& r = answer->records[i];
            const int index = static_cast<int>(i) + 1;
            setNumber(*reply, "Section", index, r.section);
            setText(*reply, "Name", index, r.name);
            setNumber(*reply, "Type", index, r.type);
            setText(*reply, "Value", index, r.value);
        }
        reply->setComplete(true);
        reply->stamps().completed = now();
        return reply;
    }

    static std::size_t deliverFiop(SocketLink& link, std::span<const std::uint8_t> unit) {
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
        const FiopDecoder::Result result = codec.fiop->feed(unit, [&](MessagePtr& m) {
            stopped = !received(c, *connection, m);
            return !stopped;
        });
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

    // An accepted FIOP connection belongs to the application defined for its listening port, if any.
    static void bindFiopApplication(MessagingContext& c, Connection& connection) {
        for (const auto& application : c.definitions_.applications()) {
            if (application->protocol == protocol::kFiop && application->port == connection.listener_->port) {
                connection.application_ = application.get();
                if (!application->fiopType.empty())
                    c.setFiopType(connection, application->fiopType);
                return;
            }
        }
    }

    // The whole wire form of a DNS query: the question is kept until its answer comes. Nullopt after a
    // report when the query is refused (nothing is written then).
    static std::optional<std::vector<std::uint8_t>> dnsQuery(Connection& connection, const Message& m) {
        detail::DnsState& dns = *connection.codec_->dns;
        DnsQuestion question;
        question.identity = static_cast<std::int32_t>(getNumber(m, "Identity", 1).value_or(0));
        question.operation = static_cast<std::uint16_t>(getNumber(m, "Operation", 1).value_or(0));
        question.qclass = static_cast<std::uint16_t>(getNumber(m, "QClass", 1).value_or(0));
        question.qtype = static_cast<std::uint16_t>(getNumber(m, "QType", 1).value_or(0));
        question.domain = std::string(getText(m, "Domain", 1).value_or(""));
        const std::optional<BufferValue> records = getBufferView(m, "RecordData", 1);
        const std::string_view data = records ? records->bytes() : std::string_view();
        question.id = dns.nextId++;
        std::string why;
        std::optional<std::vector<std::uint8_t>> wire = encodeDnsQuery(
            question,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
            why);
        if (!wire) {
            reportMessage("TEDAG100", " (%s)", why.c_str());
            return std::nullopt;
        }
        if (dns.pending.size() >= detail::DnsState::kMaxPending)
            dns.pending.pop_front();
        dns.pending.push_back(std::move(question));
        return wire;
    }

    static std::optional<std::vector<std::uint8_t>> fiopMessage(Connection& connection, const Message& m) {
        const FiopDecoder* fiop = connection.codec_->fiop.get();
        std::optional<std::vector<std::uint8_t>> wire;
        if (fiop != nullptr && &fiop->type() == &m.type())
            wire = encodeFiop(m, connection.converter());
        if (!wire)
            reportMessage("TEDAG035", " (%s)", m.type().name().c_str());
        return wire;
    }

    // DNS and FIOP messages: built whole on their first chunk, then written in pieces.
    static int encodeWhole(Connection& connection, Message& m, std::span<std::uint8_t> area) {
        std::vector<detail::WholeOutput>& outputs = connection.codec_->whole;
        auto it = std::find_if(outputs.begin(), outputs.end(),
                               [&m](const detail::WholeOutput& o) { return o.message == &m; });
        detail::TransferCursor& cursor = detail::MessageAccess::cursor(m);
        if (it == outputs.end() || !cursor.active) {
            std::optional<std::vector<std::uint8_t>> bytes =
                connection.protocol_ == protocol::kDns ? dnsQuery(connection, m) : fiopMessage(connection, m);
            if (!bytes)
                return -1;
            if (it != outputs.end())
                outputs.erase(it);
            outputs.push_back({&m, std::move(*bytes), 0});
            it = outputs.end() - 1;
            cursor = detail::TransferCursor{};
            cursor.active = true;
            m.setComplete(false);
            m.stamps().sent = now();
        }
        const std::size_t n = std::min(area.size(), it->bytes.size() - it->done);
        std::memcpy(area.data(), it->bytes.data() + it->done, n);
        it->done += n;
        if (it->done == it->bytes.size()) {
            outputs.erase(it);
            cursor = detail::TransferCursor{};
            m.setComplete(true);
        }
        return static_cast<int>(n);
    }

    // Close callback of outgoing HTTP connections: a response that runs to the end of the stream is
    // complete now.
    static void httpClosed(Connection* connection, void* user) {
        MessagingContext& c = *static_cast<MessagingContext*>(user);
        if (!connection->codec_ || !connection->codec_->http)
            return;
        MessagePtr m = connection->codec_->http->finish();
        if (m)
            dispatchReceived(c, *m, *connection);
    }

    static detail::ConnectionCodec* codecOf(Connection& connection) {
        return connection.closed_ ? nullptr : connection.codec_.get();
    }

    static bool writeBytes(Connection& connection, std::string_view bytes) {
        SocketLink* link = connection.link_;
        if (connection.closed_ || link == nullptr || link->isClosed())
            return false;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (link->writer()(*link, {data, bytes.size()}) < 0) {
            connection.context_->closeConnection(connection);
            return false;
        }
        return true;
    }

    static bool deliverFromClient(Connection& connection, MessagePtr& m) {
        if (connection.closed_ || !connection.codec_)
            return false;
        return receivedLine(*connection.context_, connection, m);
    }

    // The next chunk of a message for the connection's protocol, into the link's chunk area.
    static int encodeNext(Connection& connection, Message& m, std::span<std::uint8_t> area) {
        const DataConverter& converter = connection.converter();
        switch (connection.protocol_) {
            case protocol::kMt:
            case protocol::kTcp:
                return encodeStreamChunk(m, converter, area.first(kMaxChunk));
            case protocol::kHttp:
                return encodeHttpChunk(m, converter, area.first(kMaxChunk));
            case protocol::kDns:
            case protocol::kFiop:
                return encodeWhole(connection, m, area.first(kMaxChunk));
            case protocol::kDg:
            case protocol::kDgWithoutContent:
                return encodeChunk(
                    m, converter, area.first(kMaxChunk),
                    connection.protocol_ == protocol::kDg ? FileContent::Included : FileContent::Omitted);
            default:
                return -1;
        }
    }

    static void keepForAcknowledgement(Connection& connection, MessagePtr message) {
        connection.sent_.push_back(std::move(message));
        if (connection.sent_.size() > kMaxUnacknowledged) {
            reportMessage("TEDAG090", " (%u)", static_cast<unsigned>(connection.sent_.front()->sequenceId()));
            connection.sent_.pop_front();
        }
    }

    // Checks a message before its first chunk: framed messages must fit their frames.
    static bool sendable(Connection& connection, const Message& m) {
        if (connection.protocol_ == protocol::kDg || connection.protocol_ == protocol::kDgWithoutContent)
            return fitsInFrames(m);
        return true;
    }

    // Pass work: up to 5 rounds of queued chunks for every connection that can take them. True when a
    // connection still has a due message and its socket can take more.
    static bool sendSweep(void* user) {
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
        const TimeStamp at = now();
        bool more = false;
        for (Connection* connection : std::span(connections.data(), count)) {
            for (int round = 0; round < kRoundsPerPass; ++round) {
                if (connection->closed_ || connection->link_ == nullptr || connection->outgoing_.empty())
                    break;
                SocketLink& link = *connection->link_;
                if (!link.isConnected() ||
                    c.transport_->writePendingSet().test(static_cast<std::size_t>(link.slot())))
                    break;
                Message* m = connection->outgoing_.front().get();
                if (!due(*m, at))
                    break;
                if (!m->inTransfer()) {
                    const int r = dispatchSend(c, *m, *connection);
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
                const bool complete = m->isComplete();
                if (link.writer()(link, area.first(static_cast<std::size_t>(n))) < 0) {
                    c.closeConnection(*connection);
                    break;
                }
                if (complete) {
                    MessagePtr done = std::move(connection->outgoing_.front());
                    connection->outgoing_.pop_front();
                    if ((done->flags() & 1) != 0)
                        keepForAcknowledgement(*connection, std::move(done));
                }
            }
            if (!connection->closed_ && connection->link_ != nullptr && !connection->outgoing_.empty() &&
                due(*connection->outgoing_.front(), at) &&
                !c.transport_->writePendingSet().test(static_cast<std::size_t>(connection->link_->slot())))
                more = true;
        }
        return more;
    }
};

// ---------------------------------------------------------------------------------------------------------
// What the protocol clients use

namespace detail {

ConnectionCodec* codecOf(Connection& connection) {
    return ContextInternals::codecOf(connection);
}

bool writeBytes(Connection& connection, std::string_view bytes) {
    return ContextInternals::writeBytes(connection, bytes);
}

bool deliver(Connection& connection, MessagePtr& message) {
    return ContextInternals::deliverFromClient(connection, message);
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------------------
// Connection

Connection::Connection(MessagingContext& context, int protocol) : context_(&context), protocol_(protocol) {}

Connection::~Connection() = default;

const DataConverter& Connection::converter() const {
    return converter_ ? *converter_ : context_->converter();
}

std::vector<Connection::Handler>* Connection::handlers(int mode) {
    switch (mode) {
        case ON_RECEIVE:
            return &onReceive_;
        case ON_SEND:
            return &onSend_;
        case kOnAcknowledge:
            return &mode3_;
        case kHandlerMode12:
            return &mode12_;
        case kHandlerMode13:
            return &mode13_;
        default:
            return nullptr;
    }
}

int addCloseCallback(Connection* connection, ConnectionCallback fn, void* user) {
    if (connection == nullptr || connection->isClosed())
        return -1;
    return connection->context().addCloseCallbackFor(*connection, fn, user);
}

const Listener* listenerOf(const Connection* connection) {
    return connection == nullptr ? nullptr : connection->listener();
}

MessagePtr createMessage(Connection& connection, std::string_view className, std::string_view typeName) {
    MessagePtr m = createMessage(connection.context().registry(), className, typeName);
    if (m) {
        m->setConnection(&connection);
        m->setSequenceId(connection.takeSequenceId());
    }
    return m;
}

// ---------------------------------------------------------------------------------------------------------
// Context

MessagingContext::MessagingContext() : registry_(this) {}

MessagingContext::~MessagingContext() {
    shutdown();
    // Connections refer to the transport; they go before it.
    closed_.clear();
    active_.clear();
    transport_.reset();
}

void MessagingContext::setName(std::string_view name) {
    name_ = std::string(name.substr(0, kMaxContextName));
}

const std::string& MessagingContext::hostAddress() {
    if (!hostAddressLooked_) {
        hostAddressLooked_ = true;
        if (auto address = platform::resolveIpv4(hostName_))
            hostAddress_ = platform::dottedAddress(*address);
    }
    return hostAddress_;
}

int MessagingContext::initialize(bool acceptIncoming, std::string_view name, std::uint16_t controlPort,
                                 std::string_view definitionFile) {
    if (transport_)
        shutdown();
    if (initializedBefore_) {
        // Nothing refers to the old definitions and tables once the old connections are gone.
        closed_.clear();
        definitions_.clear();
        codeTables_.clear();
    }
    initializedBefore_ = true;
    transport_.reset(new (std::nothrow) SocketManager());
    if (!transport_ || !transport_->started()) {
        transport_.reset();
        reportMessage("TEDAG001");
        return -1;
    }
    transport_->setListenAddress(listenAddress_);
    transport_->addConnectHook(ContextInternals::linkConnected, this);
    transport_->addPassWork(ContextInternals::sendSweep, this);
    if (!registry_.declareBuiltInClasses() || !dg::registerServices(*this)) {
        transport_.reset();
        return -1;
    }
    const bool loaded = definitionFile.empty() || deffile::load(*this, definitionFile);
    setName(name);
    hostName_ = platform::hostName(kMaxHostName);
    hostAddressLooked_ = false;
    hostAddress_.clear();
    int result = 1;
    if (acceptIncoming) {
        transport_->setAcceptMode(true);
        controlSlot_ = transport_->listen(controlPort, protocol::kDg);
        result = controlSlot_;
    }
    return loaded ? result : -1;
}

int MessagingContext::setFiopType(Connection& connection, std::string_view typeName) {
    if (connection.protocol_ != protocol::kFiop || !connection.codec_ || connection.closed_)
        return -1;
    const MessageClass* cls = registry_.findClass("FIOP");
    const MessageType* type = cls != nullptr ? cls->findType(typeName) : nullptr;
    if (type == nullptr) {
        const std::string shown(typeName);
        reportMessage("TEDAG011", " (%s)", shown.c_str());
        return -1;
    }
    connection.codec_->fiop = std::make_unique<FiopDecoder>(*type, connection.converter());
    return 1;
}

const MessageType* MessagingContext::fiopType(const Connection& connection) const {
    return connection.codec_ && connection.codec_->fiop ? &connection.codec_->fiop->type() : nullptr;
}

int MessagingContext::registerHandlerName(std::string_view name, MessageHandler fn, void* user) {
    if (name.empty() || fn == nullptr)
        return -1;
    for (auto& [known, entry] : handlerNames_) {
        if (known == name) {
            entry = {fn, user};
            return 1;
        }
    }
    handlerNames_.emplace_back(std::string(name), HandlerEntry{fn, user});
    return 1;
}

int MessagingContext::registerCallbackName(std::string_view name, ConnectionCallback fn, void* user) {
    if (name.empty() || fn == nullptr)
        return -1;
    for (auto& [known, entry] : callbackNames_) {
        if (known == name) {
            entry = {fn, user};
            return 1;
        }
    }
    callbackNames_.emplace_back(std::string(name), std::pair<ConnectionCallback, void*>(fn, user));
    return 1;
}

const HandlerEntry* MessagingContext::handlerNamed(std::string_view name) const {
    for (const auto& [known, entry] : handlerNames_) {
        if (known == name)
            return &entry;
    }
    return nullptr;
}

const std::pair<ConnectionCallback, void*>* MessagingContext::callbackNamed(std::string_view name) const {
    for (const auto& [known, entry] : callbackNames_) {
        if (known == name)
            return &entry;
    }
    return nullptr;
}

void MessagingContext::shutdown() {
    if (!transport_)
        return;
    {
        ContextInternals::Entry entry(*this);
        while (!active_.empty()) {
            Connection& connection = *active_.front();
            if (connection.link_ != nullptr) {
                transport_->close(*connection.link_);
            } else {
                closed_.push_back(std::move(active_.front()));
                active_.erase(active_.begin());
            }
        }
        for (int slot = 1; slot < kSlotCount; ++slot)
            transport_->closeListener(slot);
        for (const auto& link : transport_->connectedLinks())
            transport_->close(*link);
        transport_->setAcceptMode(false);
        connectedCallbacks_.clear();
        disconnectedCallbacks_.clear();
        contextReceive_.clear();
        contextSend_.clear();
        contextMode3_.clear();
        controlSlot_ = -1;
        releaseTransport_ = true;
    }
}

bool MessagingContext::setListenAddress(std::string_view address) {
    const auto resolved = platform::resolveIpv4(address);
    if (!resolved)
        return false;
    listenAddress_ = *resolved;
    if (transport_)
        transport_->setListenAddress(listenAddress_);
    return true;
}

int MessagingContext::listen(std::uint16_t port, int protocol) {
    if (!transport_ || !hasCodec(protocol) || isLineProtocol(protocol))
        return -1;
    return transport_->listen(port, protocol);
}

const Listener* MessagingContext::listenerAt(int slot) const {
    return transport_ ? transport_->listenerAt(slot) : nullptr;
}

std::uint16_t MessagingContext::controlPort() const {
    const Listener* listener = listenerAt(controlSlot_);
    return listener != nullptr ? listener->port : 0;
}

Connection* MessagingContext::connect(std::string_view host, std::uint16_t port, int protocol,
                                      bool blocking) {
    if (!transport_ || std::find(kConnectable.begin(), kConnectable.end(), protocol) == kConnectable.end() ||
        !hasCodec(protocol))
        return nullptr;
    ContextInternals::Entry entry(*this);
    SocketLink* link = transport_->connect(host, port, protocol, blocking);
    if (link == nullptr)
        return nullptr;
    Connection* connection = link->owner();
    if (connection == nullptr) {
        connection = ContextInternals::createConnection(*this, *link);
        if (connection == nullptr) {
            transport_->close(*link);
            return nullptr;
        }
    }
    if (protocol == protocol::kHttp)
        addCloseCallbackFor(*connection, ContextInternals::httpClosed, this);
    return connection->closed_ ? nullptr : connection;
}

int MessagingContext::closeConnection(Connection& connection) {
    if (connection.closed_ || connection.link_ == nullptr || !transport_)
        return 1;
    ContextInternals::Entry entry(*this);
    transport_->close(*connection.link_);
    return 1;
}

int MessagingContext::poll(std::int64_t timeoutMicros) {
    if (!transport_)
        return 0;
    ContextInternals::Entry entry(*this);
    if (timeoutMicros != 0)
        return transport_->runPass(timeoutMicros);
    for (;;) {
        const int result = transport_->runPass(0);
        if (result < 0 || transport_->ended() || !transport_)
            return result;
        // Records of connections closed in this pass are released between passes.
        if (depth_ == 1)
            ContextInternals::release(*this);
    }
}

MessagePtr MessagingContext::receive(Connection& connection) {
    if (connection.closed_ || connection.link_ == nullptr || !connection.codec_ || !transport_)
        return nullptr;
    detail::ConnectionCodec& codec = *connection.codec_;
    if (!codec.stream && !codec.frames && !codec.http && !codec.dns && !codec.line &&
        connection.protocol_ != protocol::kFiop)
        return nullptr;
    ContextInternals::Entry entry(*this);
    if (codec.line)
        return ContextInternals::receiveLine(*this, connection);
    SocketLink& link = *connection.link_;
    if (!link.isConnected())
        return nullptr;
    transport_->setBlocking(link, true);
    codec.syncWanted = true;
    codec.syncResult.reset();
    while (!codec.syncResult && !connection.closed_) {
        if (transport_->readOnce(link) < 0)
            break;
    }
    codec.syncWanted = false;
    if (connection.closed_) {
        codec.syncResult.reset();
        return nullptr;
    }
    transport_->setBlocking(link, false);
    return std::move(codec.syncResult);
}

int MessagingContext::send(Connection& connection, Message& message) {
    if (connection.closed_ || connection.link_ == nullptr || !transport_)
        return -1;
    ContextInternals::Entry entry(*this);
    message.setComplete(false);
    if (!message.inTransfer()) {
        const int r = ContextInternals::dispatchSend(*this, message, connection);
        if (r != 0)
            return r;
        if (!ContextInternals::sendable(connection, message))
            return -1;
    }
    if (connection.codec_ && connection.codec_->line)
        return ContextInternals::sendLine(*this, connection, message, true);
    SocketLink& link = *connection.link_;
    if (!link.isConnected())
        return -1;
    const std::span<std::uint8_t> area = link.chunkArea();
    if (area.empty())
        return -1;
    transport_->setBlocking(link, true);
    int last = 0;
    for (;;) {
        const int n = ContextInternals::encodeNext(connection, message, area);
        if (n < 0) {
            transport_->setBlocking(link, false);
            return -1;
        }
        const std::ptrdiff_t written = link.writer()(link, area.first(static_cast<std::size_t>(n)));
        if (written < 0) {
            closeConnection(connection);
            return -1;
        }
        last = static_cast<int>(written);
        if (message.isComplete())
            break;
    }
    transport_->setBlocking(link, false);
    return last;
}

int MessagingContext::queueMessage(Connection& connection, MessagePtr message) {
    if (!message || connection.closed_)
        return -1;
    if (connection.codec_ && connection.codec_->line && connection.link_ != nullptr) {
        // The line client keeps its own order of commands: the message is written in its turn.
        ContextInternals::Entry entry(*this);
        if (ContextInternals::dispatchSend(*this, *message, connection) != 0)
            return -1;
        return ContextInternals::sendLine(*this, connection, *message, false) < 0 ? -1 : 1;
    }
    message->setConnection(&connection);
    connection.outgoing_.push_back(std::move(message));
    return 1;
}

int MessagingContext::addConnectionCallback(int event, ConnectionCallback fn, void* user) {
    auto* list = event == CONNECTED      ? &connectedCallbacks_
                 : event == DISCONNECTED ? &disconnectedCallbacks_
                                         : nullptr;
    if (list == nullptr || fn == nullptr)
        return -1;
    const std::pair<ConnectionCallback, void*> entry(fn, user);
    if (std::find(list->begin(), list->end(), entry) == list->end())
        list->push_back(entry);
    return 1;
}

int MessagingContext::removeConnectionCallback(int event, ConnectionCallback fn, void* user) {
    auto* list = event == CONNECTED      ? &connectedCallbacks_
                 : event == DISCONNECTED ? &disconnectedCallbacks_
                                         : nullptr;
    if (list == nullptr)
        return -1;
    const auto it = std::find(list->begin(), list->end(), std::pair<ConnectionCallback, void*>(fn, user));
    if (it == list->end()) {
        reportMessage("TEDAG009");
        return -1;
    }
    list->erase(it);
    return 1;
}

namespace {

// The type a handler registration names; declared on the spot for "DB" and "FIOP". Null after a report.
MessageType* handlerType(Registry& registry, std::string_view className, std::string_view typeName,
                         std::int16_t onDemandNumber) {
    MessageClass* cls = registry.findClass(className);
    if (cls == nullptr) {
        const std::string shown(className);
        reportMessage("TEDAG007", " (%s)", shown.c_str());
        return nullptr;
    }
    if (MessageType* type = cls->findType(typeName))
        return type;
    if (sameName(cls->name(), "DB") || sameName(cls->name(), "FIOP"))
        return cls->declareType(typeName, onDemandNumber, std::span<const FieldSpec>());
    const std::string shown(typeName);
    reportMessage("TEDAG008", " (%s)", shown.c_str());
    return nullptr;
}

}  // namespace

int MessagingContext::addHandler(Connection& connection, std::string_view className,
                                 std::string_view typeName, int mode, MessageHandler fn, void* user) {
    std::vector<Connection::Handler>* list = connection.handlers(mode);
    if (list == nullptr || fn == nullptr || connection.closed_)
        return -1;
    const MessageType* type = handlerType(registry_, className, typeName, 1);
    if (type == nullptr)
        return -1;
    for (const auto& h : *list) {
        if (h.type == type && h.fn == fn && h.user == user)
            return 1;
    }
    list->push_back({type, fn, user});
    return 1;
}

int MessagingContext::addTypeHandler(std::string_view className, std::string_view typeName, int mode,
                                     MessageHandler fn, void* user) {
    if ((mode != ON_RECEIVE && mode != ON_SEND && mode != kOnAcknowledge) || fn == nullptr)
        return -1;
    std::vector<HandlerEntry>* list = nullptr;
    if (className.empty() && typeName.empty()) {
        list = mode == ON_RECEIVE ? &contextReceive_ : mode == ON_SEND ? &contextSend_ : &contextMode3_;
    } else if (className.empty() || typeName.empty()) {
        const std::string shown(className.empty() ? typeName : className);
        reportMessage("TEDAG007", " (%s)", shown.c_str());
        return -1;
    } else {
        MessageType* type = handlerType(registry_, className, typeName, 100);
        if (type == nullptr)
            return -1;
        list = type->handlers(mode);
    }
    const HandlerEntry entry{fn, user};
    if (std::find(list->begin(), list->end(), entry) != list->end())
        return 1;
    list->push_back(entry);
    return 0;
}

int MessagingContext::removeTypeHandler(std::string_view className, std::string_view typeName, int mode,
                                        MessageHandler fn, void* user) {
    if (mode != ON_RECEIVE && mode != ON_SEND && mode != kOnAcknowledge)
        return -1;
    std::vector<HandlerEntry>* list = nullptr;
    if (className.empty() && typeName.empty()) {
        list = mode == ON_RECEIVE ? &contextReceive_ : mode == ON_SEND ? &contextSend_ : &contextMode3_;
    } else if (MessageClass* cls = registry_.findClass(className)) {
        if (MessageType* type = cls->findType(typeName))
            list = type->handlers(mode);
    }
    if (list == nullptr)
        return -1;
    const auto it = std::find(list->begin(), list->end(), HandlerEntry{fn, user});
    if (it == list->end())
        return -1;
    list->erase(it);
    return 1;
}

int MessagingContext::addCloseCallbackFor(Connection& connection, ConnectionCallback fn, void* user) {
    const std::pair<ConnectionCallback, void*> entry(fn, user);
    auto& list = connection.closeCallbacks_;
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
    return 1;
}

}  // namespace meridan::messaging
