/*
 * Converts DNS messages between wire format and text: it encodes names and queries, parses
 * responses into records whose data are written as master-file text, and cuts a byte stream into
 * messages. Queries and stream messages carry a two-byte big-endian length prefix. readName
 * follows compression pointers and keeps them from looping. dnsValueText renders record data by
 * type, using nameFilling where a name must end the data exactly. parseDnsAnswer walks the
 * question section and then the three record sections, stopping at the first malformed part with a
 * reason in `why`.
 */
#include "codec/dns.h"

#include <cstdio>

namespace meridan::messaging {

namespace {

// The header holds the id, the flags and four 16-bit counts: questions, answers, authority and
// additional records.
constexpr std::size_t kHeaderSize = 12;
// The QR bit, set only in responses.
constexpr std::uint16_t kResponseFlag = 0x8000;
// The RD bit, asking the server to recurse.
constexpr std::uint16_t kRecursionDesired = 0x0100;

// The standard DNS type numbers that dnsValueText renders; any other type gets the generic form.
enum RecordType : std::uint16_t {
    kA = 1,
    kNs = 2,
    kCname = 5,
    kSoa = 6,
    kPtr = 12,
    kMx = 15,
    kTxt = 16,
    kAaaa = 28,
    kSrv = 33,
};

// Reads big-endian and does no bounds check, so callers must have checked that at + 1 lies inside
// the span.
std::uint16_t get16(std::span<const std::uint8_t> m, std::size_t at) {
    return static_cast<std::uint16_t>((m[at] << 8) | m[at + 1]);
}

// Reads four bytes big-endian; callers check the range first, as with get16.
std::uint32_t get32(std::span<const std::uint8_t> m, std::size_t at) {
    return (std::uint32_t{m[at]} << 24) | (std::uint32_t{m[at + 1]} << 16) | (std::uint32_t{m[at + 2]} << 8) |
           m[at + 3];
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// A byte of a name or text as master-file text: '\DDD' for what is not plainly printable.
void appendEscaped(std::string& out, std::uint8_t c, bool inName) {
    // Inside names, '.' and ' ' are escaped so that a dot within a label cannot be read as a label
    // boundary; a backslash is always escaped. Unprintable bytes become three decimal digits, so
    // byte 0x09 gives "\009" and 0x7F gives "\127".
    if ((inName && (c == '.' || c == ' ')) || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "\\%03u", static_cast<unsigned>(c));
        out += digits;
    } else {
        out += static_cast<char>(c);
    }
}

// The name at `offset`. `end` receives the offset just after the name where it lies (after its first
// pointer). Pointers must land before the start of the name and before every earlier landing, so no name
// can loop; the name may not run past `limit`.
std::optional<std::string> readName(std::span<const std::uint8_t> m, std::size_t offset, std::size_t limit,
                                    std::size_t& end, std::string& why) {
    std::string text;
    // wire counts the encoded length across every jump, so the name limit holds for the name as
    // assembled.
    std::size_t wire = 0;
    std::size_t pos = offset;
    // lowest starts at the name's own offset and drops to each pointer target, so every pointer
    // must land strictly lower than the one before, and the walk ends.
    std::size_t lowest = offset;
    bool jumped = false;
    for (;;) {
        // Before any pointer, the name must stay inside `limit`. After a jump it may lie anywhere
        // in the message.
        if (pos >= (jumped ? m.size() : limit)) {
            why = "name runs past its data";
            return std::nullopt;
        }
        const std::uint8_t length = m[pos];
        if (length == 0) {
            // end is set only on the uncompressed path; after a jump it already points just past
            // the first pointer.
            if (!jumped)
                end = pos + 1;
            break;
        }
        // Both top bits set marks a pointer whose 14-bit target is formed with the next byte; for
        // example, C0 0C points at offset 12, just after the header.
        if ((length & 0xC0) == 0xC0) {
            if (pos + 1 >= (jumped ? m.size() : limit)) {
                why = "name runs past its data";
                return std::nullopt;
            }
            const std::size_t target = (static_cast<std::size_t>(length & 0x3F) << 8) | m[pos + 1];
            if (target >= lowest) {
                why = "compression pointer that does not point backwards";
                return std::nullopt;
            }
            if (!jumped)
                end = pos + 2;
            jumped = true;
            lowest = target;
            pos = target;
            continue;
        }
        if (length > kMaxDnsLabel) {
            why = "label longer than 63 bytes";
            return std::nullopt;
        }
        // Each label costs its length byte plus its bytes, and the final zero byte adds one more.
        // "a.bc" costs 2 + 3 + 1 = 6.
        wire += 1 + static_cast<std::size_t>(length);
        if (wire + 1 > kMaxDnsName) {
            why = "name longer than 255 bytes";
            return std::nullopt;
        }
        if (pos + 1 + length > (jumped ? m.size() : limit)) {
            why = "label runs past its data";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < length; ++i)
            appendEscaped(text, m[pos + 1 + i], true);
        text += '.';
        pos += 1 + static_cast<std::size_t>(length);
    }
    // Only the root name, a lone zero byte, leaves the text empty.
    if (text.empty())
        return std::string(".");
    // Drops the dot that followed the last label.
    text.pop_back();
    return text;
}

std::string hexOf(std::span<const std::uint8_t> bytes) {
    // Lowercase, two digits per byte, high nibble first.
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string ipv6Text(std::span<const std::uint8_t> a) {
    std::array<std::uint16_t, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i)
        groups[i] = static_cast<std::uint16_t>((a[2 * i] << 8) | a[2 * i + 1]);
    // The longest run of at least two zero groups (the first of equals) becomes "::".
    std::size_t bestStart = 8, bestLength = 0;
    // Scans each run of zero groups. The strict comparison keeps the first of two equally long
    // runs, and a lone zero group is printed as "0".
    for (std::size_t i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLength && j - i >= 2) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    std::string out;
    char group[8];
    for (std::size_t i = 0; i < 8; ++i) {
        // The run is written as "::" and skipped. For 2001:db8:0:0:0:0:0:1, i jumps from 2 to 6
        // and the loop's ++i reaches 7, giving "2001:db8::1". With no run, bestStart stays 8 and
        // never matches.
        if (i == bestStart) {
            out += "::";
            i += bestLength - 1;
            continue;
        }
        // No colon is added at the start or directly after "::".
        if (!out.empty() && out.back() != ':')
            out += ':';
        std::snprintf(group, sizeof group, "%x", static_cast<unsigned>(groups[i]));
        out += group;
    }
    return out;
}

// A name that must fill the data to its end exactly.
std::optional<std::string> nameFilling(std::span<const std::uint8_t> m, std::size_t at, std::size_t end) {
    std::size_t after = 0;
    std::string why;
    std::optional<std::string> name = readName(m, at, end, after, why);
    if (!name || after != end)
        return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeDnsName(std::string_view domain) {
    std::vector<std::uint8_t> wire;
    if (domain == ".") {
        wire.push_back(0);
        return wire;
    }
    if (!domain.empty() && domain.back() == '.')
        domain.remove_suffix(1);
    if (domain.empty())
        return std::nullopt;
    std::size_t start = 0;
    while (start <= domain.size()) {
        const std::size_t dot = domain.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? domain.size() : dot;
        const std::size_t length = end - start;
        if (length == 0 || length > kMaxDnsLabel)
            return std::nullopt;
        wire.push_back(static_cast<std::uint8_t>(length));
        wire.insert(wire.end(), domain.begin() + static_cast<std::ptrdiff_t>(start),
                    domain.begin() + static_cast<std::ptrdiff_t>(end));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    wire.push_back(0);
    // The size check includes the closing zero byte.
    if (wire.size() > kMaxDnsName)
        return std::nullopt;
    return wire;
}

std::optional<std::vector<std::uint8_t>> encodeDnsQuery(const DnsQuestion& question,
                                                        std::span<const std::uint8_t> recordData,
                                                        std::string& why) {
    const std::optional<std::vector<std::uint8_t>> name = encodeDnsName(question.domain);
    if (!name) {
        why = "bad domain";
        return std::nullopt;
    }
    // The opcode has only four bits in the flags word.
    if (question.operation > 15) {
        why = "operation beyond 15";
        return std::nullopt;
    }
    // Record data must be whole records with plain names, so that they can be counted.
    std::size_t records = 0;
    // Each record is walked as a name of plain labels up to its zero byte, then type, class, TTL
    // and rdlength (10 bytes), then rdlength bytes of data.
    for (std::size_t pos = 0; pos < recordData.size(); ++records) {
        std::size_t wire = 0;
        while (pos < recordData.size() && recordData[pos] != 0) {
            const std::uint8_t length = recordData[pos];
            wire += 1 + static_cast<std::size_t>(length);
            if (length > kMaxDnsLabel || wire + 1 > kMaxDnsName) {
                why = "record data with a bad name";
                return std::nullopt;
            }
            pos += 1 + length;
        }
        // Steps over the zero byte. If the name ran to the end, pos passes the size and the next
        // check fails.
        pos += 1;
        if (pos + 10 > recordData.size()) {
            why = "record data that are not whole records";
            return std::nullopt;
        }
        // The rdlength sits 8 bytes into the fixed part, after type, class and TTL.
        pos += 10 + get16(recordData, pos + 8);
        if (pos > recordData.size()) {
            why = "record data that are not whole records";
            return std::nullopt;
        }
    }
    std::vector<std::uint8_t> out;
    // The prefix counts the bytes after itself, so it can only be filled once the query is
    // complete.
    put16(out, 0);  // the length prefix, filled in below
    put16(out, question.id);
    // The opcode sits in bits 11 to 14 and RD is always set; operation 0 gives 0x0100.
    put16(out, static_cast<std::uint16_t>((question.operation << 11) | kRecursionDesired));
    // One question with no answer or authority records; the given records are counted as
    // additional records.
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(records));
    out.insert(out.end(), name->begin(), name->end());
    put16(out, question.qtype);
    put16(out, question.qclass);
    out.insert(out.end(), recordData.begin(), recordData.end());
    const std::size_t length = out.size() - 2;
    // The record count must also fit its 16-bit field.
    if (length > 0xFFFF || records > 0xFFFF) {
        why = "query longer than 65535 bytes";
        return std::nullopt;
    }
    out[0] = static_cast<std::uint8_t>(length >> 8);
    out[1] = static_cast<std::uint8_t>(length);
    return out;
}

// m is the whole message, so compressed names in the data can follow pointers to earlier parts.
// The caller ensures that at + length lies within m.
std::optional<std::string> dnsValueText(std::span<const std::uint8_t> m, std::size_t at, std::size_t length,
                                        std::uint16_t type) {
    const std::size_t end = at + length;
    const std::span<const std::uint8_t> data = m.subspan(at, length);
    switch (type) {
        case kA:
            if (length != 4)
                return std::nullopt;
            return std::to_string(data[0]) + "." + std::to_string(data[1]) + "." + std::to_string(data[2]) +
                   "." + std::to_string(data[3]);
        case kAaaa:
            if (length != 16)
                return std::nullopt;
            return ipv6Text(data);
        case kNs:
        case kCname:
        case kPtr:
            return nameFilling(m, at, end);
        // MX data are a 16-bit preference and then a name; 3 bytes is the least, a preference
        // followed by the root name.
        case kMx: {
            if (length < 3)
                return std::nullopt;
            const std::optional<std::string> name = nameFilling(m, at + 2, end);
            if (!name)
                return std::nullopt;
            return std::to_string(get16(m, at)) + " " + *name;
        }
        // The length-prefixed strings are joined with no separator. Empty data give empty text.
        case kTxt: {
            std::string text;
            for (std::size_t pos = at; pos < end;) {
                const std::size_t piece = m[pos];
                if (pos + 1 + piece > end)
                    return std::nullopt;
                for (std::size_t i = 0; i < piece; ++i)
                    appendEscaped(text, m[pos + 1 + i], false);
                pos += 1 + piece;
            }
            return text;
        }
        // SOA data are two names followed by five 32-bit numbers, which must take exactly the last
        // 20 bytes.
        case kSoa: {
            std::size_t after = 0;
            std::string why;
            const std::optional<std::string> mname = readName(m, at, end, after, why);
            if (!mname)
                return std::nullopt;
            std::size_t afterSecond = 0;
            const std::optional<std::string> rname = readName(m, after, end, afterSecond, why);
            if (!rname || afterSecond + 20 != end)
                return std::nullopt;
            std::string text = *mname + " " + *rname;
            for (std::size_t i = 0; i < 5; ++i)
                text += " " + std::to_string(get32(m, afterSecond + 4 * i));
            return text;
        }
        // SRV data are priority, weight and port, then the target name. The least is 7 bytes: 6
        // plus the root name's zero byte.
        case kSrv: {
            if (length < 7)
                return std::nullopt;
            const std::optional<std::string> target = nameFilling(m, at + 6, end);
            if (!target)
                return std::nullopt;
            return std::to_string(get16(m, at)) + " " + std::to_string(get16(m, at + 2)) + " " +
                   std::to_string(get16(m, at + 4)) + " " + *target;
        }
        default:
            // Unknown types use the generic form, so the three bytes 01 02 ff give "\# 3 0102ff".
            return length == 0 ? std::string("\\# 0") : "\\# " + std::to_string(length) + " " + hexOf(data);
    }
}

std::optional<DnsAnswer> parseDnsAnswer(std::span<const std::uint8_t> m, std::string& why) {
    if (m.size() < kHeaderSize) {
        why = "shorter than a header";
        return std::nullopt;
    }
    DnsAnswer answer;
    answer.id = get16(m, 0);
    const std::uint16_t flags = get16(m, 2);
    // Queries are refused; only messages with the QR bit set are parsed.
    if ((flags & kResponseFlag) == 0) {
        why = "not a response";
        return std::nullopt;
    }
    answer.operation = static_cast<std::uint16_t>((flags >> 11) & 0xF);
    answer.code = static_cast<std::uint16_t>(flags & 0xF);
    for (std::size_t i = 0; i < 4; ++i)
        answer.counts[i] = get16(m, 4 + 2 * i);

    std::size_t pos = kHeaderSize;
    // Each question is a name followed by type and class (4 bytes), and questions are skipped
    // rather than kept.
    for (std::size_t q = 0; q < answer.counts[0]; ++q) {
        std::size_t after = 0;
        if (!readName(m, pos, m.size(), after, why))
            return std::nullopt;
        if (after + 4 > m.size()) {
            why = "question runs past the message";
            return std::nullopt;
        }
        pos = after + 4;
    }
    // Sections 1 to 3 are the answer, authority and additional records, and their number is stored
    // in each record.
    for (std::uint16_t section = 1; section <= 3; ++section) {
        for (std::size_t r = 0; r < answer.counts[section]; ++r) {
            std::size_t after = 0;
            std::optional<std::string> name = readName(m, pos, m.size(), after, why);
            if (!name)
                return std::nullopt;
            if (after + 10 > m.size()) {
                why = "record runs past the message";
                return std::nullopt;
            }
            // After the owner name come type, class (at +2), TTL (at +4) and rdlength (at +8).
            const std::uint16_t type = get16(m, after);
            const std::size_t length = get16(m, after + 8);
            const std::size_t data = after + 10;
            if (data + length > m.size()) {
                why = "record data run past the message";
                return std::nullopt;
            }
            std::optional<std::string> value = dnsValueText(m, data, length, type);
            if (!value) {
                why = "record data that do not fit their type";
                return std::nullopt;
            }
            // Records beyond kMaxDnsRecords are still checked and skipped, so a malformed one
            // still fails the whole message.
            if (answer.records.size() < kMaxDnsRecords)
                answer.records.push_back({section, type, std::move(*name), std::move(*value)});
            pos = data + length;
        }
    }
    return answer;
}

// Returns nullopt until buffer_ holds the two-byte prefix and the whole message it announces. It
// then removes both from the buffer, so the next call starts at the following message. 00 03 61 62
// 63 yields the three bytes "abc".
std::optional<std::vector<std::uint8_t>> DnsStream::next() {
    if (buffer_.size() < 2)
        return std::nullopt;
    const std::size_t length = (static_cast<std::size_t>(buffer_[0]) << 8) | buffer_[1];
    if (buffer_.size() < 2 + length)
        return std::nullopt;
    std::vector<std::uint8_t> message(buffer_.begin() + 2,
                                      buffer_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    buffer_.erase(buffer_.begin(), buffer_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    return message;
}

}  // namespace meridan::messaging
