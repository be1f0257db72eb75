// DNS and FIOP messages, whose wire forms are built and parsed whole.
#include <algorithm>
#include <cstring>

#include "core/context_parts.h"
#include "core/message_access.h"
#include "messaging/report.h"

namespace meridan::messaging {

// Turns a DNS answer into a "DNS"/"Reply" message for the question it answers. A wire that does
// not parse is reported as TEDAG101 with the parser's reason; the answer's id must match a pending
// question, which is then removed, so a second answer with the same id is reported as TEDAG102.
MessagePtr WholeMessageCodec::dnsReply(MessagingContext& c, detail::DnsState& dns,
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
    // Copied before the erase, which invalidates the iterator.
    const DnsQuestion question = *asked;
    dns.pending.erase(asked);
    MessagePtr reply = createMessage(c.registry_, "DNS", "Reply");
    if (!reply)
        return nullptr;
    // The question supplies identity, class, type and domain; the answer supplies the operation,
    // code, counts and records.
    setNumber(*reply, "Identity", 1, question.identity);
    setNumber(*reply, "Operation", 1, answer->operation);
    setNumber(*reply, "QClass", 1, question.qclass);
    setNumber(*reply, "QType", 1, question.qtype);
    setText(*reply, "Domain", 1, question.domain);
    setNumber(*reply, "Code", 1, answer->code);
    setNumber(*reply, "AnswerCount", 1, answer->counts[1]);
    setNumber(*reply, "AuthorityCount", 1, answer->counts[2]);
    setNumber(*reply, "AdditionalCount", 1, answer->counts[3]);
    // Records are stored at field indices from 1, so the first record fills Section 1, Name 1,
    // Type 1 and Value 1; each record keeps its section number beside it.
    for (std::size_t i = 0; i < answer->records.size(); ++i) {
        const DnsRecord& r = answer->records[i];
        const int index = static_cast<int>(i) + 1;
        setNumber(*reply, "Section", index, r.section);
        setText(*reply, "Name", index, r.name);
        setNumber(*reply, "Type", index, r.type);
        setText(*reply, "Value", index, r.value);
    }
    // Marked complete with a completion stamp at once, since the reply is built whole rather than
    // assembled from chunks.
    reply->setComplete(true);
    reply->stamps().completed = now();
    return reply;
}

// Builds the wire form of a DNS query from the message's fields, missing numbers read as 0 and a
// missing domain as empty, with optional RecordData bytes passed to the encoder. Each call takes
// the next id from the connection's DNS state, even when encoding then fails; on success the
// question is remembered so dnsReply can match the answer.
std::optional<std::vector<std::uint8_t>> WholeMessageCodec::dnsQuery(Connection& connection,
                                                                     const Message& m) {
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
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), why);
    if (!wire) {
        reportMessage("TEDAG100", " (%s)", why.c_str());
        return std::nullopt;
    }
    // At most kMaxPending questions wait for answers; the oldest is forgotten first, and a late
    // answer to it is then reported as TEDAG102 by dnsReply.
    if (dns.pending.size() >= detail::DnsState::kMaxPending)
        dns.pending.pop_front();
    dns.pending.push_back(std::move(question));
    return wire;
}

// Only a message of the very type object the connection's FIOP decoder holds is encoded; no
// decoder, another type or a failed encoding is reported as TEDAG035 with the type name.
std::optional<std::vector<std::uint8_t>> WholeMessageCodec::fiopMessage(Connection& connection,
                                                                        const Message& m) {
    const FiopDecoder* fiop = connection.codec_->fiop.get();
    std::optional<std::vector<std::uint8_t>> wire;
    if (fiop != nullptr && &fiop->type() == &m.type())
        wire = encodeFiop(m, connection.converter());
    if (!wire)
        reportMessage("TEDAG035", " (%s)", m.type().name().c_str());
    return wire;
}

// On the first call for a message the whole wire form is built and kept in the connection's whole
// list with a done count; each call copies the next part that fits the area. When done reaches the
// size the entry is dropped, the cursor reset and the message marked complete, which makes the
// sweep take it off the queue.
int WholeMessageCodec::encodeWhole(Connection& connection, Message& m, std::span<std::uint8_t> area) {
    std::vector<detail::WholeOutput>& outputs = connection.codec_->whole;
    auto it = std::find_if(outputs.begin(), outputs.end(),
                           [&m](const detail::WholeOutput& o) { return o.message == &m; });
    detail::TransferCursor& cursor = detail::MessageAccess::cursor(m);
    // An entry whose cursor is no longer active is rebuilt from scratch, replacing its stale
    // bytes, so a restarted transfer sends a fresh form and, for DNS, uses a new id.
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
    // For example, 1500 built bytes and a 1024-byte area give 1024 bytes now and 476 on the next
    // call, which completes the message.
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

}  // namespace meridan::messaging
