/*
 * Checks the DNS codec against messages assembled byte by byte. The Wire builder lays out headers,
 * names, compression pointers and records in network byte order. Parameterized suites hand these
 * messages to parseDnsAnswer and compare either each record's text form or the exact refusal
 * reason. Every prefix of each malformed message is also parsed, so that a read past the span's
 * end can surface. Further tests pin how many records are kept against the header counts, check
 * the exact bytes encodeDnsQuery writes and its refusals, and check how DnsStream splits
 * length-prefixed messages however the input is cut into reads.
 */
#include "codec/dns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace meridan::messaging;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds DNS messages by hand, the way a server lays them out.
struct Wire {
    // The message so far; every helper appends to it and returns *this, so chained calls write
    // fields in wire order.
    Bytes bytes;
    Wire& u8(int v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // High byte first, so u16(0x1234) appends 0x12 then 0x34.
    Wire& u16(int v) { return u8(v >> 8).u8(v & 0xFF); }
    // Two big-endian halves, so u32(3600) appends 00 00 0E 10.
    Wire& u32(std::uint32_t v) { return u16(static_cast<int>(v >> 16)).u16(static_cast<int>(v & 0xFFFF)); }
    Wire& raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Labels of a dotted name, ended by the root.
    Wire& name(std::string_view dotted) {
        // Each pass writes one length-prefixed label; a trailing dot leaves an empty view and ends
        // the loop, so "example.com." and "example.com" give the same bytes.
        while (!dotted.empty()) {
            const std::size_t dot = dotted.find('.');
            const std::string_view label = dotted.substr(0, dot);
            u8(static_cast<int>(label.size())).raw(label);
            // npos means the last label has just been written; otherwise continue after the dot.
            dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
        }
        // An empty dotted string writes only this zero byte, the root name.
        return u8(0);
    }
    // The top two bits mark a pointer and the rest is the offset, so pointer(12) writes C0 0C.
    Wire& pointer(int offset) { return u16(0xC000 | offset); }
    // A response header: id 0x1234, opcode 0, recursion desired and available, the counts.
    Wire& header(int questions, int answers, int authority = 0, int additional = 0, int code = 0) {
        // code fills the low four bits of the flags word, so code 3 gives 0x8183; the six 16-bit
        // fields make the 12-byte header, which is why the question name starts at offset 12.
        return u16(0x1234).u16(0x8180 | code).u16(questions).u16(answers).u16(authority).u16(additional);
    }
    // The question for "example.com" (its name at offset 12), type A, class IN.
    Wire& question() { return name("example.com").u16(1).u16(1); }
    // A record owned by "example.com" (a pointer to the question) with the given data.
    Wire& record(int type, const Bytes& data) {
        // The data length is taken from data itself, so the length field always matches the bytes
        // appended after it; the class is 1 and the TTL 3600.
        pointer(12).u16(type).u16(1).u32(3600).u16(static_cast<int>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
};

// Narrows each int to a byte, so tables can mix character literals with numbers.
Bytes data(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// The wire encoding of a dotted name, for use as record data.
Bytes nameData(std::string_view dotted) {
    return Wire().name(dotted).bytes;
}

// One record-type case: the data placed in a single answer and the text parseDnsAnswer must
// produce for it.
struct ValueCase {
    const char* label;
    int type;
    Bytes rdata;
    std::string value;
};

class DnsValues : public testing::TestWithParam<ValueCase> {};

TEST_P(DnsValues, AreWrittenAsText) {
    const ValueCase& c = GetParam();
    // The owner of the answer is a pointer to the question's name, so the expected name
    // "example.com" only comes out if the pointer is followed.
    const Bytes message = Wire().header(1, 1).question().record(c.type, c.rdata).bytes;
    std::string why;
    const std::optional<DnsAnswer> answer = parseDnsAnswer(message, why);
    ASSERT_TRUE(answer) << why;
    ASSERT_EQ(answer->records.size(), 1u);
    EXPECT_EQ(answer->records[0].name, "example.com");
    EXPECT_EQ(answer->records[0].type, c.type);
    // Answers carry section 1; in KeepsSixtyRecords authority records carry 2.
    EXPECT_EQ(answer->records[0].section, 1);
    EXPECT_EQ(answer->records[0].value, c.value);
}

// Takes a by value so it can append to it and return it without changing the caller's vector.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// AAAA text keeps the longest run of zero groups as "::": in 1:0:0:1:0:0:0:1 the three-group run
// wins over the two-group one, and a single zero group is written as 0. MX and SRV numbers are
// big-endian, so 0x13C4 is port 5060. TXT pieces are joined with nothing between them, byte 0
// becomes \000 and a backslash is doubled. A dot inside a label is escaped, and unknown types use
// the \# form with a length and lowercase hex.
INSTANTIATE_TEST_SUITE_P(
    Types, DnsValues,
    testing::Values(
        ValueCase{"a", 1, data({192, 0, 2, 1}), "192.0.2.1"},
        ValueCase{"aaaa_compressed", 28, data({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                  "2001:db8::1"},
        ValueCase{"aaaa_all_zero", 28, Bytes(16, 0), "::"},
        ValueCase{"aaaa_longest_run_wins", 28, data({0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}),
                  "1:0:0:1::1"},
        ValueCase{"aaaa_single_zero_stays", 28,
                  data({0x20, 1, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}), "2001:db8:0:1:1:1:1:1"},
        ValueCase{"cname", 5, nameData("web.example.org"), "web.example.org"},
        ValueCase{"cname_by_pointer", 5, data({3, 'w', 'w', 'w', 0xC0, 12}), "www.example.com"},
        ValueCase{"ns_root", 2, data({0}), "."},
        ValueCase{"mx", 15, concat(data({0, 10}), nameData("mail.example.com")), "10 mail.example.com"},
        ValueCase{"txt_joined", 16, data({6, 'v', '=', 's', 'p', 'f', '1', 5, ' ', '-', 'a', 'l', 'l'}),
                  "v=spf1 -all"},
        ValueCase{"txt_escapes", 16, data({3, 'a', 0, '\\'}), "a\\000\\\\"},
        ValueCase{"soa", 6,
                  concat(concat(nameData("ns.example.com"), nameData("admin.example.com")),
                         Wire().u32(2024010101).u32(7200).u32(900).u32(1209600).u32(300).bytes),
                  "ns.example.com admin.example.com 2024010101 7200 900 1209600 300"},
        ValueCase{"srv", 33, concat(data({0, 1, 0, 5, 0x13, 0xC4}), nameData("sip.example.com")),
                  "1 5 5060 sip.example.com"},
        ValueCase{"name_with_dot_in_label", 12, data({3, 'a', '.', 'b', 0}), "a\\.b"},
        ValueCase{"unknown_type", 99, data({1, 2, 0xAB}), "\\# 3 0102ab"},
        ValueCase{"unknown_type_empty", 99, Bytes{}, "\\# 0"}),
    [](const auto& info) { return std::string(info.param.label); });

// A message parseDnsAnswer must refuse, together with the exact reason it must write into why.
struct MalformedCase {
    const char* label;
    Bytes message;
    std::string why;
};

class MalformedAnswers : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedAnswers, AreRefusedWithTheirReason) {
    const MalformedCase& c = GetParam();
    std::string why;
    EXPECT_FALSE(parseDnsAnswer(c.message, why));
    // The reason is compared word for word, so rewording a parser message breaks these cases.
    EXPECT_EQ(why, c.why);
    // Every shorter cut of it is refused too, without reading past the end.
    for (std::size_t n = 0; n < c.message.size(); ++n) {
        std::string cut;
        // Nothing about the outcome is asserted: the result and reason are discarded, and n = 0
        // passes an empty span.
        parseDnsAnswer(std::span<const std::uint8_t>(c.message.data(), n), cut);
    }
}

Bytes nameOfLength(std::size_t wire) {
    // Labels of 63 bytes, then one that makes the name exactly `wire` bytes long with its root byte.
    Wire w;
    // One byte is kept for the root, and each label costs its length plus one. For 256: 255 left,
    // three 63-byte labels leave 63, then a 62-byte label leaves 0, giving 3·64 + 63 + 1 = 256.
    std::size_t left = wire - 1;
    while (left > 0) {
        const std::size_t label = std::min<std::size_t>(63, left - 1);
        w.u8(static_cast<int>(label)).raw(std::string(label, 'x'));
        left -= label + 1;
    }
    return w.u8(0).bytes;
}

// Offsets in these messages start after the 12-byte header. In pointers_in_a_loop the question
// spans 12 to 28 and the owner label "a" sits at 29–30, so pointer(31) is at offset 31 and targets
// itself. In name_of_256_through_a_pointer, the second name's six bytes for "abcde" lead to the
// first question's 250-byte name, giving 256 once expanded. more_records_than_sent declares two
// answers but carries only one, so reading the second owner name runs out.
INSTANTIATE_TEST_SUITE_P(
    Answers, MalformedAnswers,
    testing::Values(
        MalformedCase{"short_header", data({0x12, 0x34, 0x81}), "shorter than a header"},
        MalformedCase{"a_query", Wire().u16(1).u16(0x0100).u16(0).u16(0).u16(0).u16(0).bytes,
                      "not a response"},
        MalformedCase{"pointer_forward", Wire().header(1, 0).pointer(14).name("x").u16(1).u16(1).bytes,
                      "compression pointer that does not point backwards"},
        MalformedCase{"pointer_to_itself", Wire().header(1, 0).pointer(12).u16(1).u16(1).bytes,
                      "compression pointer that does not point backwards"},
        // Two names that point at each other: the second jump would land after the first landing.
        MalformedCase{
            "pointers_in_a_loop",
            Wire().header(1, 1).question().u8(1).raw("a").pointer(31).u16(1).u16(1).u32(0).u16(0).bytes,
            "compression pointer that does not point backwards"},
        MalformedCase{"label_of_64",
                      Wire().header(1, 0).u8(64).raw(std::string(64, 'a')).u8(0).u16(1).u16(1).bytes,
                      "label longer than 63 bytes"},
        MalformedCase{"name_of_256",
                      concat(Wire().header(1, 0).bytes, concat(nameOfLength(256), data({0, 1, 0, 1}))),
                      "name longer than 255 bytes"},
        MalformedCase{"name_of_256_through_a_pointer",
                      concat(concat(Wire().header(2, 0).bytes, concat(nameOfLength(250), data({0, 1, 0, 1}))),
                             Wire().u8(5).raw("abcde").pointer(12).u16(1).u16(1).bytes),
                      "name longer than 255 bytes"},
        MalformedCase{"label_past_the_end", Wire().header(1, 0).u8(10).raw("abc").bytes,
                      "label runs past its data"},
        MalformedCase{"question_cut", Wire().header(1, 0).name("example.com").u16(1).bytes,
                      "question runs past the message"},
        MalformedCase{"record_cut", Wire().header(1, 1).question().pointer(12).u16(1).bytes,
                      "record runs past the message"},
        MalformedCase{"record_longer_than_message",
                      Wire().header(1, 1).question().pointer(12).u16(1).u16(1).u32(0).u16(9).u8(1).bytes,
                      "record data run past the message"},
        MalformedCase{"a_of_5_bytes", Wire().header(1, 1).question().record(1, data({1, 2, 3, 4, 5})).bytes,
                      "record data that do not fit their type"},
        MalformedCase{"cname_shorter_than_its_data",
                      Wire().header(1, 1).question().record(5, concat(nameData("a.b"), data({7}))).bytes,
                      "record data that do not fit their type"},
        MalformedCase{"txt_piece_past_its_data",
                      Wire().header(1, 1).question().record(16, data({5, 'a', 'b'})).bytes,
                      "record data that do not fit their type"},
        MalformedCase{"more_records_than_sent",
                      Wire().header(1, 2).question().record(1, data({1, 2, 3, 4})).bytes,
                      "name runs past its data"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DnsAnswer, KeepsSixtyRecordsAndTheCountsOfAll) {
    Wire w;
    // Ten authority and ten additional records are claimed on top of the 50 answers, and 70
    // records follow; code 3 should come back as answer->code.
    w.header(1, 50, 10, 10, 3).question();
    for (int i = 0; i < 70; ++i)
        w.record(1, data({10, 0, 0, i}));
    std::string why;
    const std::optional<DnsAnswer> answer = parseDnsAnswer(w.bytes, why);
    ASSERT_TRUE(answer) << why;
    EXPECT_EQ(answer->code, 3);
    EXPECT_EQ(answer->counts, (std::array<std::uint16_t, 4>{1, 50, 10, 10}));
    // Only the first kMaxDnsRecords records are kept, in message order, while counts still reports
    // the header's figures; the records[59] check below relies on at least 60 being kept.
    ASSERT_EQ(answer->records.size(), kMaxDnsRecords);
    // Index 49 is the last of the 50 answers and index 50 the first authority record, so section
    // follows the header counts.
    EXPECT_EQ(answer->records[49].section, 1);
    EXPECT_EQ(answer->records[50].section, 2);
    EXPECT_EQ(answer->records[59].value, "10.0.0.59");
}

TEST(DnsQuery, IsWrittenWithItsLengthAndRecursionDesired) {
    DnsQuestion q;
    q.id = 0xBEEF;
    q.operation = 0;
    q.qclass = 1;
    q.qtype = 15;
    // A trailing dot is accepted and encodes exactly like "example.com".
    q.domain = "example.com.";
    std::string why;
    const std::optional<Bytes> wire = encodeDnsQuery(q, {}, why);
    ASSERT_TRUE(wire) << why;
    // The leading 29 is the two-byte length prefix: a 12-byte header, the 13-byte name, and 4
    // bytes of type and class; flags 0x0100 set only recursion desired.
    const Bytes expected = Wire()
                               .u16(29)
                               .u16(0xBEEF)
                               .u16(0x0100)
                               .u16(1)
                               .u16(0)
                               .u16(0)
                               .u16(0)
                               .name("example.com")
                               .u16(15)
                               .u16(1)
                               .bytes;
    EXPECT_EQ(*wire, expected);

    // An OPT record in the additional section, and the opcode in its bits.
    q.operation = 2;
    // An OPT pseudo-record with a root owner, type 41, 1232 in the class field, zero TTL and no
    // data; the size check below shows all of its bytes are added.
    const Bytes opt = Wire().u8(0).u16(41).u16(1232).u32(0).u16(0).bytes;
    const std::optional<Bytes> withOpt = encodeDnsQuery(q, opt, why);
    ASSERT_TRUE(withOpt) << why;
    // Byte 4 is the high flags byte after the prefix and the id: opcode 2 shifted left by 3 is
    // 0x10, plus 0x01 for recursion desired.
    EXPECT_EQ((*withOpt)[4], 0x11) << "opcode 2 and recursion desired";
    // Byte 13 is the low byte of the additional count, which occupies bytes 12–13 after the 2-byte
    // prefix.
    EXPECT_EQ((*withOpt)[13], 1) << "one additional record";
    EXPECT_EQ(withOpt->size(), expected.size() + opt.size());
}

struct BadQuery {
    const char* label;
    std::string domain;
    std::uint16_t operation;
    Bytes recordData;
    std::string why;
};

class RefusedQueries : public testing::TestWithParam<BadQuery> {};

TEST_P(RefusedQueries, AreNeverWritten) {
    const BadQuery& c = GetParam();
    DnsQuestion q;
    // Only the domain and the operation are set; every other field keeps its DnsQuestion default.
    q.domain = c.domain;
    q.operation = c.operation;
    std::string why;
    EXPECT_FALSE(encodeDnsQuery(q, c.recordData, why));
    EXPECT_EQ(why, c.why);
}

// name_of_256 has 254 dotted characters; on the wire each dot becomes a length byte, and a leading
// length and the root are added, so it needs 256 bytes. record_data_cut has five bytes, fewer than
// a root owner plus ten fixed bytes. record_data_longer declares five data bytes that never
// follow.
INSTANTIATE_TEST_SUITE_P(
    Queries, RefusedQueries,
    testing::Values(BadQuery{"empty", "", 0, {}, "bad domain"},
                    BadQuery{"empty_label", "a..b", 0, {}, "bad domain"},
                    BadQuery{"leading_dot", ".a", 0, {}, "bad domain"},
                    BadQuery{"label_of_64", std::string(64, 'a') + ".com", 0, {}, "bad domain"},
                    BadQuery{"name_of_256",
                             std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') +
                                 "." + std::string(62, 'd'),
                             0,
                             {},
                             "bad domain"},
                    BadQuery{"operation_16", "example.com", 16, {}, "operation beyond 15"},
                    BadQuery{"record_data_cut", "example.com", 0, data({0, 0, 41, 4, 0}),
                             "record data that are not whole records"},
                    BadQuery{"record_data_longer", "example.com", 0,
                             Wire().u8(0).u16(1).u16(1).u32(0).u16(5).bytes,
                             "record data that are not whole records"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DnsStream, CutsMessagesByTheirPrefixWhateverTheReads) {
    // Three messages of lengths 3, 0 and 2; the zero-length one must come out as an empty vector
    // rather than being skipped.
    const Bytes stream = Wire().u16(3).raw("abc").u16(0).u16(2).raw("de").bytes;
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        DnsStream s;
        std::vector<Bytes> got;
        // Each piece size from 1 byte up to the whole stream, so every split of a length prefix
        // and of a body is exercised.
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            s.feed(std::span<const std::uint8_t>(stream.data() + at, std::min(piece, stream.size() - at)));
            // Draining after each feed matters because one feed can complete several messages.
            while (std::optional<Bytes> m = s.next())
                got.push_back(*m);
        }
        EXPECT_EQ(got, (std::vector<Bytes>{data({'a', 'b', 'c'}), Bytes{}, data({'d', 'e'})})) << piece;
    }
}

}  // namespace
