#pragma once
// DNS over TCP (protocol 53): a "DNS"/"Query" message written as a DNS query with its 2-byte length prefix,
// and answers parsed into "DNS"/"Reply" messages. Pure functions over bytes; the answer is untrusted input.
//
// Both DNS types carry the number 1 (a lookup by number finds "Query"); the codec never looks them up by
// number, so the two never mix.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/message.h"

namespace meridan::messaging {

// Records a "Reply" keeps; the counts still say how many the answer held.
inline constexpr std::size_t kMaxDnsRecords = 60;
inline constexpr std::size_t kMaxDnsName = 255;  // wire bytes of a name, length bytes included
inline constexpr std::size_t kMaxDnsLabel = 63;

// What a query asked, kept until its answer comes.
struct DnsQuestion {
    std::uint16_t id = 0;
    std::int32_t identity = 0;
    std::uint16_t operation = 0;
    std::uint16_t qclass = 0;
    std::uint16_t qtype = 0;
    std::string domain;
};

struct DnsRecord {
    std::uint16_t section = 0;  // 1 answer, 2 authority, 3 additional
    std::uint16_t type = 0;
    std::string name;
    std::string value;
};

struct DnsAnswer {
    std::uint16_t id = 0;
    std::uint16_t operation = 0;
    std::uint16_t code = 0;                 // the response code
    std::array<std::uint16_t, 4> counts{};  // questions, answers, authority, additional
    std::vector<DnsRecord> records;         // at most kMaxDnsRecords
};

// The wire form of a domain name given as text ("www.example.com", a final dot allowed, "." the root):
// nullopt when a label is empty or longer than 63 bytes, or the name longer than 255 bytes.
std::optional<std::vector<std::uint8_t>> encodeDnsName(std::string_view domain);

// The query with its 2-byte length prefix: header (id, opcode, recursion desired, one question), the
// question, and, when "RecordData" is not empty, the records it holds (whole records in wire form, with
// uncompressed names) as the additional section. Nullopt, with the reason in `why`, for a bad domain, an
// operation beyond 15 or record data that are not whole records.
std::optional<std::vector<std::uint8_t>> encodeDnsQuery(const DnsQuestion& question,
                                                        std::span<const std::uint8_t> recordData,
                                                        std::string& why);

// Parses one DNS message (without its length prefix). Names follow compression pointers only backwards,
// each jump landing before the last; names are at most 255 bytes and labels 63; every length stays within
// the message. Nullopt, with the reason in `why`, for any violation or for a message that is not a response.
std::optional<DnsAnswer> parseDnsAnswer(std::span<const std::uint8_t> message, std::string& why);

// The text of one record's data: A dotted, AAAA in the standard compressed form, CNAME/NS/PTR names, MX
// "preference name", TXT strings joined, SOA "mname rname serial refresh retry expire minimum", SRV
// "priority weight port target", anything else "\# length hex". Nullopt when the data do not fit the type.
std::optional<std::string> dnsValueText(std::span<const std::uint8_t> message, std::size_t offset,
                                        std::size_t length, std::uint16_t type);

// Cuts a TCP byte stream into DNS messages by their 2-byte length prefix.
class DnsStream {
  public:
    // Appends bytes; complete messages are taken with next().
    void feed(std::span<const std::uint8_t> bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    // The next whole message (without its prefix), or nullopt while it is incomplete.
    std::optional<std::vector<std::uint8_t>> next();
    void clear() { buffer_.clear(); }
    // Bytes held that are not a whole message yet.
    std::size_t buffered() const { return buffer_.size(); }

  private:
    std::vector<std::uint8_t> buffer_;
};

}  // namespace meridan::messaging
