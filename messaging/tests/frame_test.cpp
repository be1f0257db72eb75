/*
 * Exercises the frame codec end to end. Messages built through the messaging context are cut into
 * frames by encodeAll, encodeFrame or encodeChunk, then put back together by FrameDecoder.feed,
 * which returns null until the last frame of a message arrives. The Frames fixture registers the
 * built-in classes plus two extra DG types. Tests check header bytes at fixed offsets,
 * value-for-value round trips in both byte orders, character-table translation, reports for
 * malformed input, interleaving by sequence id, record recycling, and FILE content written to disk
 * through FrameDecoder::Options. Reports are read back through newReports, so each test asserts
 * the exact set it caused.
 */
#include "messaging/frame.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "test_support.h"

using namespace meridan::messaging;
using messaging_test::encodeAll;
using messaging_test::Frame;
using messaging_test::TraceDir;
namespace fs = std::filesystem;

namespace {

using messaging_test::PrintTo;

// Reads a header field at a byte offset in host order. memcpy avoids unaligned reads, which
// matters because fields such as the one at offset 15 sit on odd offsets.
template <typename T>
T hostAt(const Frame& frame, std::size_t offset) {
    T value;
    std::memcpy(&value, frame.data() + offset, sizeof value);
    return value;
}

// A frame as a peer would write it, in host order: header fields, then the payload.
Frame rawFrame(std::uint16_t id, std::uint32_t size, std::int16_t cls, std::int16_t type,
               std::uint16_t counter, bool first, const std::string& payload) {
    // Allocates the two-byte length plus either the first or the continuation header. Every field
    // written below also fits inside the shorter continuation header, so the flag only changes
    // where the payload starts.
    Frame frame(2 + (first ? kFirstHeaderSize : kNextHeaderSize));
    auto put = [&](std::size_t offset, auto value) {
        std::memcpy(frame.data() + offset, &value, sizeof value);
    };
    // The id, size, class, type and counter are written raw in host order, with no converter
    // involved, so these frames match what a host-order decoder expects.
    put(2, id);
    put(4, size);
    put(8, cls);
    put(10, type);
    put(12, counter);
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The length is written last, once the payload is in, so it counts the whole frame including
    // its own two bytes.
    put(0, static_cast<std::uint16_t>(frame.size()));
    return frame;
}

// Truncates the frame without touching its length field, so the frame claims more bytes than it
// actually carries.
Frame cut(Frame frame, std::size_t size) {
    frame.resize(size);
    return frame;
}

// The host-order bytes of a 32-bit or 16-bit value, matching what a decoder using the host
// converter reads back.
std::string le32(std::uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string le16(std::uint16_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 2);
}

// Every field occurrence rendered as text, to compare two messages value by value.
std::string describe(const Message& m) {
    std::ostringstream out;
    for (const FieldDescriptor& field : m.type().fields()) {
        // A CHAR field's count is its width, not a number of occurrences, so it is read once as a
        // whole. Other fields are read once per occurrence, from 1 to count.
        const int values = field.type() == FieldType::Char ? 1 : field.count();
        for (int i = 1; i <= values; ++i) {
            out << field.name() << "[" << i << "]=";
            std::optional<FieldValue> value = getField(m, field.name(), i);
            if (!value) {
                out << "<none>";
            } else {
                std::visit(
                    [&](const auto& v) {
                        using T = std::decay_t<decltype(v)>;
                        if constexpr (std::is_same_v<T, std::string_view>) {
                            out << '"' << v << '"';
                        } else if constexpr (std::is_same_v<T, Chars>) {
                            out << '\'' << v.bytes << '\'';
                        } else if constexpr (std::is_same_v<T, BufferValue>) {
                            // A buffer is rendered with its length and kind, so two buffers
                            // holding equal bytes but of different kinds still compare unequal.
                            out << "buf(" << v.length << "," << int(v.kind) << "," << v.bytes() << ")";
                        } else if constexpr (std::is_same_v<T, FileValue>) {
                            out << "file(" << v.source() << "," << v.destination() << "," << int(v.sourceKind)
                                << "," << int(v.destinationKind) << "," << int(v.fileType) << "," << v.size
                                << "," << v.status << ")";
                        } else {
                            // Unary plus promotes byte-sized integers to int, so they print as
                            // numbers rather than as characters.
                            out << +v;
                        }
                    },
                    *value);
            }
            out << "\n";
        }
    }
    return out.str();
}

class Frames : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        // The test types are added to the built-in DG class, so the built-ins must be declared
        // first. The assertion stops SetUp before findClass is used if declaring them failed.
        ASSERT_TRUE(context.registry().declareBuiltInClasses());
        MessageClass* dg = context.registry().findClass("DG");
        // Blob is DG type 50 with one BUFFER. The header checks below expect class number 30000
        // and type number 50 for it.
        blob = dg->declareType("Blob", 50, {{"BUFFER", 1, "Data"}});
        // All is type 51 with one field of each kind, including a STRING with two occurrences and
        // a CHAR three bytes wide, so a single message drives every value encoder.
        all = dg->declareType("All", 51,
                              {{"SHORT", 1, "s"},
                               {"LONG", 1, "l"},
                               {"WORD", 1, "w"},
                               {"DWORD", 1, "d"},
                               {"BYTE", 1, "b"},
                               {"STRING", 2, "t"},
                               {"CHAR", 3, "c"},
                               {"BUFFER", 1, "u"},
                               {"DOUBLE", 1, "x"}});
    }

    // Looks a type up by class and type name. A null result fails the test but is still returned
    // to the caller.
    MessagePtr make(const char* cls, const char* type) {
        MessagePtr m = createMessage(context, cls, type);
        EXPECT_NE(m, nullptr);
        return m;
    }

    // Builds a Blob whose single BUFFER holds data with the given kind byte. Kind 'B' is left
    // alone by character tables, as CharacterTablesTranslateTextOnly shows.
    MessagePtr blobOf(const std::string& data, char kind = 'B') {
        MessagePtr m = createMessage(*blob);
        setBuffer(*m, "Data", 1, BufferValue(data, static_cast<std::uint8_t>(kind)));
        return m;
    }

    // Feeds the frames in order; the message must complete with the last one and not before.
    MessagePtr decodeAll(FrameDecoder& decoder, const std::vector<Frame>& frames) {
        MessagePtr done;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            done = decoder.feed(frames[i]);
            // Only the last frame may return the message. A non-null result earlier means the
            // decoder judged the expected size reached too soon.
            if (i + 1 < frames.size()) {
                EXPECT_EQ(done, nullptr) << "completed early at frame " << i + 1;
            }
        }
        // Once the message is out, the decoder must hold no partial message for its id.
        EXPECT_EQ(decoder.pending(), 0u);
        return done;
    }

    // Owns the registry and the host converter used by most encoders and decoders here. blob and
    // all point to types declared in its registry.
    MessagingContext context;
    MessageType* blob = nullptr;
    MessageType* all = nullptr;
};

TEST_F(Frames, NineThousandNineHundredNinetyFiveBytesTravelInThreeFrames) {
    // A BUFFER encodes as a 4-byte length, a kind byte and the bytes, so 9995 bytes give an
    // expected size of 4 + 1 + 9995 = 10000.
    const std::string data(9995, 'q');
    MessagePtr m = blobOf(data);
    m->setSequenceId(7);
    m->setFlags(1);
    m->stamps().notBefore = TimeStamp{1, 2};
    const std::vector<Frame> frames = encodeAll(*m, context.converter());

    ASSERT_EQ(frames.size(), 3u);
    // The first frame has 39 header bytes and 4057 payload bytes; each later frame has 14 header
    // bytes. That gives 4057 + 4082 + (1875 - 14) = 10000.
    const std::vector<std::size_t> sizes = {4096, 4096, 1875};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].size(), sizes[i]);
        EXPECT_EQ(hostAt<std::uint16_t>(frames[i], 0), sizes[i]);
        // Every frame repeats the sequence id, expected size, class and type numbers, and numbers
        // itself from 1 in the counter at offset 12.
        EXPECT_EQ(hostAt<std::uint16_t>(frames[i], 2), 7);
        EXPECT_EQ(hostAt<std::uint32_t>(frames[i], 4), 10000u);
        EXPECT_EQ(hostAt<std::int16_t>(frames[i], 8), 30000);
        EXPECT_EQ(hostAt<std::int16_t>(frames[i], 10), 50);
        EXPECT_EQ(hostAt<std::uint16_t>(frames[i], 12), i + 1);
    }
    // Only the first frame carries the flags byte and the time stamps that follow it.
    EXPECT_EQ(frames[0][14], 1);
    EXPECT_EQ(hostAt<std::uint32_t>(frames[0], 15), 1u);     // not-before date
    EXPECT_EQ(hostAt<std::uint32_t>(frames[0], 19), 2u);     // not-before time
    EXPECT_EQ(hostAt<std::uint32_t>(frames[0], 39), 9995u);  // the BUFFER's length starts the payload
    // After encodeAll the message is no longer mid-transfer, so a later transfer starts again from
    // its first frame.
    EXPECT_TRUE(m->isComplete());
    EXPECT_FALSE(m->inTransfer());

    FrameDecoder decoder(context.registry(), context.converter());
    MessagePtr received = decodeAll(decoder, frames);
    ASSERT_NE(received, nullptr);
    EXPECT_TRUE(received->isComplete());
    EXPECT_EQ(received->sequenceId(), 7);
    EXPECT_EQ(received->flags(), 1);
    EXPECT_EQ(received->expectedSize(), 10000u);
    EXPECT_EQ(received->stamps().notBefore, (TimeStamp{1, 2}));
    // The created and sent stamps come across unchanged. The sent stamp compared here is the one
    // the encoder set on the original.
    EXPECT_EQ(received->stamps().created, m->stamps().created);
    EXPECT_EQ(received->stamps().sent, m->stamps().sent);
    EXPECT_EQ(getBufferView(*received, "Data", 1)->bytes(), data);
    EXPECT_TRUE(newReports().empty());
}

TEST_F(Frames, AMessageWithoutFieldsIsOneFrameOfThirtyNineBytes) {
    MessagePtr m = make("DB", "CancelStatement");
    const std::vector<Frame> frames = encodeAll(*m, context.converter());
    ASSERT_EQ(frames.size(), 1u);
    // With no fields, the frame is just the 2-byte length plus the first header, and the expected
    // size at offset 4 is 0.
    EXPECT_EQ(frames[0].size(), 39u);
    EXPECT_EQ(hostAt<std::uint32_t>(frames[0], 4), 0u);
    FrameDecoder decoder(context.registry(), context.converter());
    MessagePtr received = decoder.feed(frames[0]);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->type().name(), "CancelStatement");
    EXPECT_TRUE(newReports().empty());
}

// One round-trip case: label names the instantiation, cls and type select the message type, and
// fill sets its fields.
struct RoundTrip {
    const char* label;
    const char* cls;
    const char* type;
    std::function<void(Message&)> fill;
};

class RoundTrips : public Frames, public testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTrips, ComeBackValueForValueInEitherByteOrder) {
    // Two different order flags make this converter reverse numbers. Each case runs once with the
    // host converter and once with this one.
    const DataConverter swapped(0, 1);
    const DataConverter* host = &context.converter();
    for (const DataConverter* converter : {host, &swapped}) {
        SCOPED_TRACE(converter->swapsNumbers() ? "swapped" : "host order");
        MessagePtr m = make(GetParam().cls, GetParam().type);
        GetParam().fill(*m);
        const std::vector<Frame> frames = encodeAll(*m, *converter);
        ASSERT_FALSE(frames.empty());
        for (const Frame& frame : frames)
            EXPECT_LE(frame.size(), kMaxFrame);
        FrameDecoder decoder(context.registry(), *converter);
        MessagePtr received = decodeAll(decoder, frames);
        ASSERT_NE(received, nullptr);
        // Comparing rendered text checks every occurrence, unset ones included, so a value that
        // lands in the wrong field or occurrence shows up.
        EXPECT_EQ(describe(*received), describe(*m));
        // The decoder must report the same expected size that the encoder computed.
        EXPECT_EQ(received->expectedSize(), m->expectedSize());
    }
    EXPECT_TRUE(newReports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RoundTrips,
    testing::Values(RoundTrip{"dg_file_reply", "DG", "FileReply",
                              [](Message& m) {
                                  setText(m, "Command", 1, "GET");
                                  setNumber(m, "Identity", 1, 42);
                                  setText(m, "FileName", 1, "x.txt");
                                  setNumber(m, "NbFiles", 1, 3);
                                  setNumber(m, "NbFile", 1, 2);
                                  setNumber(m, "Error", 1, -5);
                              }},
                    RoundTrip{"dg_get_files_chars", "DG", "GetFiles",
                              [](Message& m) {
                                  setText(m, "FileNames", 1, "*.csv");
                                  setText(m, "FileType", 1, "T");
                                  setText(m, "LocalFileLoc", 1, "L");
                              }},
                    RoundTrip{"every_type", "DG", "All",
                              [](Message& m) {
                                  setNumber(m, "s", 1, -300);
                                  setNumber(m, "l", 1, -70000);
                                  setNumber(m, "w", 1, 65000);
                                  // 4000000000 does not fit a signed 32-bit value but fits the
                                  // unsigned DWORD.
                                  setNumber(m, "d", 1, 4000000000LL);
                                  // 0xC8 = 200 needs the full unsigned range of a BYTE.
                                  setNumber(m, "b", 1, 0xC8);
                                  // Only the second STRING occurrence is set, so the first must
                                  // come back empty.
                                  setText(m, "t", 2, "second");
                                  setText(m, "c", 1, "xyz");
                                  // The explicit length 4 keeps the embedded zero bytes that a
                                  // NUL-terminated copy would lose.
                                  setBuffer(m, "u", 1, BufferValue{4, 'B', "\0\1\2\3"});
                                  setDouble(m, "x", 1, -1.25e300);
                              }},
                    RoundTrip{"pop_list_reply", "POP", "List_Reply",
                              [](Message& m) {
                                  // Sixty occurrences each of Number and Size check repeated
                                  // numeric fields in order.
                                  for (int i = 1; i <= 60; ++i) {
                                      setNumber(m, "Number", i, i * 7);
                                      setNumber(m, "Size", i, i * 1000);
                                  }
                                  setNumber(m, "TotalSize", 1, 1830000);
                              }},
                    RoundTrip{"http_request_with_body", "HTTP", "Request",
                              [](Message& m) {
                                  setText(m, "Request-Line", 1, "GET /news.csv HTTP/1.1");
                                  setText(m, "Host", 1, "example.org");
                                  const std::string body(10000, 'b');
                                  // A 10000-byte body of kind 't' makes the request span more than
                                  // one frame.
                                  setBuffer(m, "Content", 1, BufferValue{10000, 't', body.data()});
                              }},
                    RoundTrip{"pop_retr_reply_strings_over_frames", "POP", "Retr_Reply",
                              [](Message& m) {
                                  // 200 strings of 40 characters plus a NUL each come to 8200
                                  // bytes. Together with the 3000-character body, the strings must
                                  // carry on across frame boundaries.
                                  for (int i = 1; i <= 200; ++i) {
                                      setText(m, "To", i, std::string(40, static_cast<char>('a' + i % 26)));
                                  }
                                  setText(m, "Body", 1, std::string(3000, 'y'));
                                  setNumber(m, "Size", 1, 11000);
                              }},
                    RoundTrip{"mt_stream", "MT", "Stream",
                              [](Message& m) {
                                  // A six-byte buffer of kind 'T' makes the smallest case, one
                                  // short value in a single frame.
                                  setBuffer(m, "Buffer", 1, BufferValue{6, 'T', "*PING*"});
                              }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Frames, NumbersAreReversedWhenTheOrderFlagsDiffer) {
    MessagePtr m = make("DG", "AckMessage");
    setNumber(*m, "Identity", 1, 0x01020304);
    setNumber(*m, "Date", 1, 0x0A0B0C0D);
    const DataConverter swapped(0, 1);
    const std::vector<Frame> frames = encodeAll(*m, swapped);
    ASSERT_EQ(frames.size(), 1u);
    const Frame& frame = frames[0];
    EXPECT_EQ(hostAt<std::uint16_t>(frame, 0), frame.size());  // the length belongs to the transport
    // On the little-endian host these tests assume, a swapped 16 puts 0 at the lowest byte of the
    // size field and 16 at the highest.
    EXPECT_EQ(frame[4], 0);                                    // encoded size 16, most significant byte first
    EXPECT_EQ(frame[7], 16);
    // The class number 30000 is swapped too, so its high byte comes first.
    EXPECT_EQ(frame[8], 30000 >> 8);
    // Both 4-byte values open the payload at offset 39, each with its most significant byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 39, frame.begin() + 47),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D}));

    // A decoder with the same converter swaps the numbers back.
    FrameDecoder same(context.registry(), swapped);
    MessagePtr back = same.feed(frame);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getNumber(*back, "Identity", 1), 0x01020304);

    // A peer that does not convert sees the bytes as they are (and a header it cannot place).
    Frame hostHeader = frame;
    const Frame reference = encodeAll(*m, context.converter())[0];
    // Copying the host-order header over the first 39 bytes lets the plain decoder find the type
    // while the payload stays swapped, so Identity reads reversed.
    std::copy(reference.begin(), reference.begin() + 39, hostHeader.begin());
    FrameDecoder plain(context.registry(), context.converter());
    MessagePtr raw = plain.feed(hostHeader);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(getNumber(*raw, "Identity", 1), 0x04030201);
}

TEST_F(Frames, CharacterTablesTranslateTextOnly) {
    ByteMap upper{};
    ByteMap lower{};
    for (int i = 0; i < 256; ++i) {
        // upper maps a-z to A-Z and lower maps them back; every other byte maps to itself.
        // Encoding produced uppercase, so upper is applied going out and lower coming in.
        upper[i] = static_cast<std::uint8_t>((i >= 'a' && i <= 'z') ? i - 32 : i);
        lower[i] = static_cast<std::uint8_t>((i >= 'A' && i <= 'Z') ? i + 32 : i);
    }
    const DataConverter translating(0, 0, CodeTablePair{&upper, &lower});

    MessagePtr m = createMessage(*all);
    setText(*m, "t", 1, "abc");
    setText(*m, "c", 1, "abc");
    // 0x61616161 is four 'a' bytes in either byte order, so the wire shows whether numbers went
    // through the table.
    setNumber(*m, "l", 1, 0x61616161);
    setBuffer(*m, "u", 1, BufferValue{3, 'T', "abc"});
    const std::vector<Frame> frames = encodeAll(*m, translating);
    ASSERT_EQ(frames.size(), 1u);
    // The payload starts after the 39-byte first header.
    const std::string wire(frames[0].begin() + 39, frames[0].end());
    // STRING "abc", STRING "", CHAR "abc"
    EXPECT_NE(wire.find(std::string("ABC\0\0ABC", 8)), std::string::npos);
    EXPECT_NE(wire.find("aaaa"), std::string::npos);        // LONG untouched
    EXPECT_EQ(wire.substr(wire.size() - 8 - 3, 3), "ABC");  // BUFFER of kind 'T'

    // Decoding with the same converter applies the inbound table and restores lowercase in all
    // three text kinds.
    FrameDecoder decoder(context.registry(), translating);
    MessagePtr back = decoder.feed(frames[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getText(*back, "t", 1), "abc");
    EXPECT_EQ(getText(*back, "c", 1), "abc");
    EXPECT_EQ(getBufferView(*back, "u", 1)->bytes(), "abc");

    // Kind 'B' buffers are not translated, so their bytes end the frame exactly as given; Blob has
    // no field after its buffer.
    MessagePtr binary = blobOf("abc", 'B');
    const std::vector<Frame> binaryFrames = encodeAll(*binary, translating);
    EXPECT_EQ(std::string(binaryFrames[0].end() - 3, binaryFrames[0].end()), "abc");
}

// frames are fed in order. reports lists the exact lines expected from newReports, completes says
// whether the last feed returned a message, and pendingAfter is the number of partial messages
// left.
struct RejectCase {
    const char* label;
    std::vector<Frame> frames;
    std::vector<std::string> reports;
    bool completes;
    std::size_t pendingAfter;
};

class Rejects : public Frames, public testing::WithParamInterface<RejectCase> {};

TEST_P(Rejects, AreReportedAndDropped) {
    const RejectCase& c = GetParam();
    FrameDecoder decoder(context.registry(), context.converter());
    MessagePtr last;
    for (const Frame& frame : c.frames)
        last = decoder.feed(frame);
    EXPECT_EQ(last != nullptr, c.completes);
    EXPECT_EQ(decoder.pending(), c.pendingAfter);
    EXPECT_EQ(newReports(), c.reports);
}

// "DG"/"FileReply" (30000, 6): Command STRING, Identity LONG, FileName STRING, NbFiles SHORT, NbFile SHORT,
// Error LONG; 17 bytes with an empty file name.
const std::string kFileReply =
    std::string("GET\0", 4) + le32(42) + std::string("\0", 1) + le16(1) + le16(1) + le32(0);

// Frame{2, 0} is a two-byte frame holding 2 and 0, while Frame(13, 0) is thirteen zero bytes; both
// are too short and are reported with their length. A continuation for an id with nothing pending
// is dropped without a report. When the values end before the expected size, or the size ends
// before the values, the message is still returned with a TEDAG033 report. Bytes past the size are
// ignored silently. A first frame holding fewer bytes than the size stays pending. A buffer length
// of 3000000 exceeds 2 MiB (2097152) and drops the message.
INSTANTIATE_TEST_SUITE_P(
    Frames, Rejects,
    testing::Values(
        RejectCase{"two_bytes", {Frame{2, 0}}, {"    TEDAG020  (2) $"}, false, 0},
        RejectCase{"thirteen_bytes", {Frame(13, 0)}, {"    TEDAG020  (13) $"}, false, 0},
        RejectCase{"first_frame_shorter_than_its_header",
                   {cut(rawFrame(1, 17, 30000, 6, 1, true, ""), 30)},
                   {"    TEDAG020  (30) $"},
                   false,
                   0},
        RejectCase{"continuation_of_unknown_id", {rawFrame(9, 17, 30000, 6, 2, false, "xx")}, {}, false, 0},
        RejectCase{"unknown_numbers",
                   {rawFrame(1, 0, 12345, 7, 1, true, "")},
                   {"    TEDAG018  (12345, 7) $"},
                   false,
                   0},
        RejectCase{"string_without_nul",
                   {rawFrame(1, 100, 30000, 6, 1, true, "GET")},
                   {"    TEDAG033  (FileReply) $"},
                   false,
                   0},
        RejectCase{"long_cut_by_frame_end",
                   {rawFrame(1, 100, 30000, 6, 1, true, std::string("GET\0", 4) + "\1\2")},
                   {"    TEDAG033  (FileReply) $"},
                   false,
                   0},
        RejectCase{"values_end_before_the_bytes",
                   {rawFrame(1, 20, 30000, 6, 1, true, kFileReply + "xyz")},
                   {"    TEDAG033  (FileReply) $"},
                   true,
                   0},
        RejectCase{"size_runs_out_before_the_values",
                   {rawFrame(1, 8, 30000, 6, 1, true, kFileReply.substr(0, 8))},
                   {"    TEDAG033  (FileReply) $"},
                   true,
                   0},
        RejectCase{"bytes_beyond_the_size_are_ignored",
                   {rawFrame(1, 17, 30000, 6, 1, true, kFileReply + "xyz")},
                   {},
                   true,
                   0},
        RejectCase{"header_only_first_frame_then_values",
                   {rawFrame(1, 17, 30000, 6, 1, true, ""), rawFrame(1, 17, 30000, 6, 2, false, kFileReply)},
                   {},
                   true,
                   0},
        RejectCase{"first_frame_waits_for_the_rest",
                   {rawFrame(1, 17, 30000, 6, 1, true, kFileReply.substr(0, 8))},
                   {},
                   false,
                   1},
        RejectCase{"values_end_while_bytes_are_expected",
                   {rawFrame(1, 18, 30000, 6, 1, true, kFileReply)},
                   {"    TEDAG033  (FileReply) $"},
                   true,
                   0},
        RejectCase{"buffer_beyond_two_mib",
                   {rawFrame(1, 4000000, 30000, 50, 1, true, le32(3000000) + "B" + "data")},
                   {"    TEDAG004 $"},
                   false,
                   0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Frames, RejectedMessagesKeepTheirPresetsWhenCutShort) {
    FrameDecoder decoder(context.registry(), context.converter());
    // With an expected size of 8, only Command and Identity arrive. The returned message keeps
    // defaults in every field the decoder never reached.
    MessagePtr m = decoder.feed(rawFrame(1, 8, 30000, 6, 1, true, kFileReply.substr(0, 8)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(getText(*m, "Command", 1), "GET");
    EXPECT_EQ(getNumber(*m, "Identity", 1), 42);
    EXPECT_EQ(getText(*m, "FileName", 1), "");
    EXPECT_EQ(getNumber(*m, "Error", 1), 0);
}

TEST_F(Frames, InterleavedMessagesAreKeptApartByTheirIds) {
    const std::string first(9995, 'a');
    const std::string second(5000, 'b');
    MessagePtr a = blobOf(first);
    a->setSequenceId(1);
    MessagePtr b = blobOf(second);
    b->setSequenceId(2);
    // Blob a takes three frames and b takes two, as the 10000-byte arithmetic in the first test
    // shows.
    const std::vector<Frame> fa = encodeAll(*a, context.converter());
    const std::vector<Frame> fb = encodeAll(*b, context.converter());
    ASSERT_EQ(fa.size(), 3u);
    ASSERT_EQ(fb.size(), 2u);

    FrameDecoder decoder(context.registry(), context.converter());
    // Frames from two ids alternate. The decoder keeps one partial message per id, which makes two
    // at the peak.
    EXPECT_EQ(decoder.feed(fa[0]), nullptr);
    EXPECT_EQ(decoder.feed(fb[0]), nullptr);
    EXPECT_EQ(decoder.feed(fa[1]), nullptr);
    EXPECT_EQ(decoder.pending(), 2u);
    // b completes first although a started earlier, so completion follows the ids and not the
    // arrival order.
    MessagePtr gotB = decoder.feed(fb[1]);
    MessagePtr gotA = decoder.feed(fa[2]);
    ASSERT_NE(gotA, nullptr);
    ASSERT_NE(gotB, nullptr);
    EXPECT_EQ(getBufferView(*gotA, "Data", 1)->bytes(), first);
    EXPECT_EQ(getBufferView(*gotB, "Data", 1)->bytes(), second);
    // clear drops the partial message that this feed has just started.
    decoder.feed(fa[0]);
    decoder.clear();
    EXPECT_EQ(decoder.pending(), 0u);
}

TEST_F(Frames, ARecycledMessageKeepsNothingOfThePreviousOne) {
    MessagePtr first = make("DG", "All");
    setText(*first, "t", 1, "a long first text");
    setText(*first, "t", 2, "second occurrence");
    setNumber(*first, "l", 1, 4711);
    setBuffer(*first, "u", 1, BufferValue(std::string(3000, 'u'), 'B'));
    first->setFlags(1);
    first->setSequenceId(7);
    MessagePtr second = make("DG", "All");
    setText(*second, "t", 1, "x");
    second->setSequenceId(8);

    FrameDecoder decoder(context.registry(), context.converter());
    MessagePtr got = decodeAll(decoder, encodeAll(*first, context.converter()));
    ASSERT_NE(got, nullptr);
    const Message* record = got.get();
    // recycle hands the record back, and the next message of the same type is decoded into it.
    // Every field, the flags and the stamps must therefore be reset, not just overwritten where
    // the new message sets them.
    decoder.recycle(std::move(got));
    got = decodeAll(decoder, encodeAll(*second, context.converter()));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got.get(), record) << "decoded into the recycled record";
    EXPECT_EQ(getText(*got, "t", 1), "x");
    EXPECT_EQ(getText(*got, "t", 2), "");
    EXPECT_EQ(getNumber(*got, "l", 1), 0);
    // The recycled 3000-byte buffer must shrink to length 0, not keep its old bytes.
    EXPECT_EQ(getBufferView(*got, "u", 1)->length, 0u);
    EXPECT_EQ(got->flags(), 0);
    EXPECT_EQ(got->sequenceId(), 8);
    EXPECT_TRUE(got->isComplete());
    EXPECT_EQ(got->expectedSize(), second->expectedSize());

    // A message of another type is made afresh.
    decoder.recycle(std::move(got));
    // The recycled record is of type All, so a Blob cannot reuse it.
    MessagePtr other = decodeAll(decoder, encodeAll(*blobOf("blob"), context.converter()));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other.get(), record);
    EXPECT_EQ(getBufferView(*other, "Data", 1)->bytes(), "blob");
}

TEST_F(Frames, AValueThatCanNeverFitAFrameIsRefusedUpFront) {
    MessagePtr m = make("DG", "DirReply");
    // 5000 characters plus a NUL exceed what any single frame can carry, and this string has to
    // fit within one frame, so the whole message is refused.
    setText(*m, "Command", 1, std::string(5000, 'c'));
    EXPECT_FALSE(fitsInFrames(*m));
    Frame frame(kMaxFrame);
    // encodeFrame signals the refusal with -1 and leaves no transfer open.
    EXPECT_EQ(encodeFrame(*m, context.converter(), frame, FileContent::Included), -1);
    EXPECT_FALSE(m->inTransfer());
    // Both refusals are reported; the trace counts the second until another report comes.
    EXPECT_EQ(newReports(), (std::vector<std::string>{"    TEDAG034  (DirReply) $"}));
}

TEST_F(Frames, TheLargestValueThatFitsTravelsAloneInAFrame) {
    MessagePtr m = make("DG", "DirReply");
    // kMaxChunk - kNextHeaderSize - 1 characters plus the NUL fill one continuation frame's
    // payload, so the frame ends exactly at kMaxFrame.
    setText(*m, "Command", 1, std::string(kMaxChunk - kNextHeaderSize - 1, 'c'));
    setNumber(*m, "Error", 1, 3);
    EXPECT_TRUE(fitsInFrames(*m));
    const std::vector<Frame> frames = encodeAll(*m, context.converter());
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 39u);  // the value needs a whole later frame
    EXPECT_EQ(frames[1].size(), kMaxFrame);
    // The last frame holds the remaining values after its 14-byte header.
    EXPECT_EQ(frames[2].size(), 2 + kNextHeaderSize + 4 + 1 + 4);
    FrameDecoder decoder(context.registry(), context.converter());
    MessagePtr back = decodeAll(decoder, frames);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describe(*back), describe(*m));
    EXPECT_TRUE(newReports().empty());
}

TEST_F(Frames, AChunkTooSmallForTheHeaderIsRefused) {
    MessagePtr m = make("DG", "FileReply");
    // The chunk is one byte short of the first header, so encodeChunk refuses before any transfer
    // starts.
    std::vector<std::uint8_t> chunk(kFirstHeaderSize - 1);
    EXPECT_EQ(encodeChunk(*m, context.converter(), chunk, FileContent::Included), -1);
    EXPECT_FALSE(m->inTransfer());
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG034  (FileReply) $"});
}

TEST_F(Frames, AMessageCanBeEncodedAgain) {
    MessagePtr m = blobOf(std::string(6000, 'z'));
    // 6000 bytes plus 5 of buffer framing make 6005, split as 4057 in the first frame and 1948 in
    // the second.
    std::vector<Frame> once = encodeAll(*m, context.converter());
    std::vector<Frame> twice = encodeAll(*m, context.converter());
    ASSERT_EQ(once.size(), 2u);
    ASSERT_EQ(twice.size(), 2u);
    // Only the sent stamp may differ.
    std::fill(once[0].begin() + 31, once[0].begin() + 39, 0);
    std::fill(twice[0].begin() + 31, twice[0].begin() + 39, 0);
    EXPECT_EQ(once, twice);
}

TEST_F(Frames, SettingAFieldDuringATransferDoesNotDisturbIt) {
    const std::string data(9995, 'q');
    MessagePtr m = blobOf(data);
    Frame first(kMaxFrame);
    // encodeFrame returns the length of the frame it wrote, 4096, and leaves the message
    // mid-transfer.
    ASSERT_EQ(encodeFrame(*m, context.converter(), first, FileContent::Included), 4096);
    // Changing the field now must not alter the bytes still to be sent.
    setBuffer(*m, "Data", 1, BufferValue("short", 'B'));
    std::vector<Frame> frames = {first};
    // encodeAll carries on with the open transfer from frame 2 rather than starting over, which
    // gives two more frames.
    for (const Frame& rest : encodeAll(*m, context.converter()))
        frames.push_back(rest);
    ASSERT_EQ(frames.size(), 3u);
    FrameDecoder decoder(context.registry(), context.converter());
    MessagePtr back = decodeAll(decoder, frames);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getBufferView(*back, "Data", 1)->bytes(), data);
    // The next transfer sends the new value.
    const std::vector<Frame> again = encodeAll(*m, context.converter());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(getBufferView(*decoder.feed(again[0]), "Data", 1)->bytes(), "short");
}

struct FrameSizeCase {
    const char* label;
    std::vector<std::uint8_t> buffered;
    std::size_t size;
};

class CompleteFrames : public testing::TestWithParam<FrameSizeCase> {};

TEST_P(CompleteFrames, AreFoundByTheirLength) {
    EXPECT_EQ(completeFrameSize(GetParam().buffered), GetParam().size);
}

// The first two bytes are a host-order length, and 0 is returned until that many bytes are
// buffered. Lengths 0 and 1 count as 2, so a frame is never shorter than its own length field.
// 0x2710 is 10000, and with only two bytes present the result is 0.
INSTANTIATE_TEST_SUITE_P(Frames, CompleteFrames,
                         testing::Values(FrameSizeCase{"empty", {}, 0}, FrameSizeCase{"one_byte", {5}, 0},
                                         FrameSizeCase{"partial", {5, 0, 1, 2}, 0},
                                         FrameSizeCase{"whole", {5, 0, 1, 2, 3}, 5},
                                         FrameSizeCase{"whole_and_more", {5, 0, 1, 2, 3, 9, 9}, 5},
                                         FrameSizeCase{"zero_counts_as_two", {0, 0, 7}, 2},
                                         FrameSizeCase{"one_counts_as_two", {1, 0}, 2},
                                         FrameSizeCase{"large", std::vector<std::uint8_t>{0x10, 0x27}, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// FILE values with their content.
class FileFrames : public Frames {
  protected:
    void SetUp() override {
        Frames::SetUp();
        // Decoded files go to a received subdirectory of the trace directory, which tests count
        // and inspect.
        fs::create_directories(dir() / "received");
    }

    // fileDestination maps each FILE value's destination name to a path under received. content
    // must match the mode the encoder used.
    FrameDecoder::Options toReceived(FileContent content = FileContent::Included) {
        FrameDecoder::Options options;
        options.content = content;
        const fs::path received = dir() / "received";
        options.fileDestination = [received](const FileValue& f) {
            return FileTarget{(received / std::string(f.destination())).string()};
        };
        return options;
    }

    // Builds a SendFile with one FILE value from a local source to a remote destination. type is
    // passed through unchanged as the file type.
    MessagePtr sendFile(const std::string& source, const std::string& destination, char type) {
        MessagePtr m = make("DG", "SendFile");
        setText(*m, "Command", 1, "PUT");
        setNumber(*m, "NbFiles", 1, 1);
        FileValue f;
        f.setSource(source);
        f.setDestination(destination);
        f.fileType = type;
        f.sourceKind = 'L';
        f.destinationKind = 'R';
        setFile(*m, "File", 1, f);
        return m;
    }

    MessagePtr transfer(Message& m, FrameDecoder::Options options,
                        FileContent content = FileContent::Included) {
        // Encodes in the given content mode and decodes with a fresh decoder holding options.
        // decodeAll checks that completion comes only with the last frame.
        const std::vector<Frame> frames = encodeAll(m, context.converter(), content);
        EXPECT_FALSE(frames.empty());
        FrameDecoder decoder(context.registry(), context.converter(), std::move(options));
        return decodeAll(decoder, frames);
    }
};

TEST_F(FileFrames, BinaryContentArrivesWhole) {
    std::string content(10000, '\0');
    // A fixed seed makes the content repeatable. Random bytes include zeros and CR and LF, which
    // any text conversion would alter.
    std::mt19937 random(12345);
    for (char& c : content)
        c = static_cast<char>(random());
    ASSERT_TRUE(meridan::textfile::replaceBytes(dir() / "src.bin", content));

    MessagePtr m = sendFile("src.bin", "copy.bin", 'B');
    MessagePtr back = transfer(*m, toReceived());
    ASSERT_NE(back, nullptr);
    // In Included mode, the expected size counts all 10000 content bytes on top of the message's
    // other encoded bytes.
    EXPECT_EQ(m->expectedSize(), 4u + 4 + 2 + 2 + 251 + 10000);
    EXPECT_EQ(meridan::textfile::readBytes(dir() / "received" / "copy.bin"), content);
    const FileValue file = *getFile(*back, "File", 1);
    EXPECT_EQ(file.size, 10000u);
    EXPECT_EQ(file.status, 0u);
    EXPECT_EQ(file.source(), "src.bin");
    EXPECT_EQ(getNumber(*back, "NbFiles", 1), 1);
    EXPECT_TRUE(newReports().empty());
}

TEST_F(FileFrames, TextContentTravelsWithLineFeedsAndLandsInTextMode) {
    // The CR LF straddles the 64 KiB pieces in which files are read.
    const std::string onDisk = std::string(65535, 'x') + "\r\nline\r\nend";
    ASSERT_TRUE(meridan::textfile::replaceBytes(dir() / "big.txt", onDisk));
    MessagePtr m = sendFile("big.txt", "big.txt", 'T');
    MessagePtr back = transfer(*m, toReceived());
    ASSERT_NE(back, nullptr);
    // On the wire each CR LF became LF: the 65535 x's are followed by "\n", "line\n" and "end", 9
    // bytes in all.
    EXPECT_EQ(getFile(*back, "File", 1)->size, 65535u + 1 + 5 + 3);
    // The receiver writes in text mode, so the file on disk matches the original CR LF bytes.
    EXPECT_EQ(meridan::textfile::readBytes(dir() / "received" / "big.txt"), onDisk);
    EXPECT_TRUE(newReports().empty());
}

TEST_F(FileFrames, WithoutContentOnlyTheDescriptorTravels) {
    ASSERT_TRUE(meridan::textfile::replaceBytes(dir() / "src.bin", std::string(3000, 'k')));
    MessagePtr m = sendFile("src.bin", "copy.bin", 'B');
    MessagePtr back = transfer(*m, toReceived(FileContent::Omitted), FileContent::Omitted);
    ASSERT_NE(back, nullptr);
    // Without content, the expected size drops the 3000 file bytes, and no destination file is
    // created.
    EXPECT_EQ(m->expectedSize(), 4u + 4 + 2 + 2 + 251);
    EXPECT_EQ(getFile(*back, "File", 1)->source(), "src.bin");
    EXPECT_FALSE(fs::exists(dir() / "received" / "copy.bin"));
}

TEST_F(FileFrames, AMissingSourceSendsItsStatusAndLeavesTheDestinationAlone) {
    ASSERT_TRUE(meridan::textfile::replaceBytes(dir() / "received" / "old.bin", "old content"));
    MessagePtr m = sendFile("absent.bin", "old.bin", 'B');
    MessagePtr back = transfer(*m, toReceived());
    ASSERT_NE(back, nullptr);
    const FileValue file = *getFile(*back, "File", 1);
    EXPECT_EQ(file.size, 0u);
    // The sender's errno travels in status, with size 0.
    EXPECT_EQ(file.status, static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(meridan::textfile::readBytes(dir() / "received" / "old.bin"), "old content");
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG030  (absent.bin, b, L) $"});
}

TEST_F(FileFrames, ADestinationThatCannotBeOpenedIsReportedAndSkipped) {
    ASSERT_TRUE(meridan::textfile::replaceBytes(dir() / "src.txt", "hello\n"));
    MessagePtr m = sendFile("src.txt", "no/such/dir/x.txt", 't');
    MessagePtr back = transfer(*m, toReceived());
    ASSERT_NE(back, nullptr);
    // The receiver could not create the path and sets status from its own failure. The report
    // names the full path it tried.
    EXPECT_EQ(getFile(*back, "File", 1)->status, static_cast<std::uint32_t>(ENOENT));
    const std::string path = (dir() / "received" / "no/such/dir/x.txt").string();
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG027  (" + path + ", t, R) $"});
}

// Content goes to a file beside the destination and replaces it only when it is all there.
TEST_F(FileFrames, ATransferCutShortOrRefusedLeavesTheDestinationAsItWas) {
    ASSERT_TRUE(meridan::textfile::replaceBytes(dir() / "src.bin", std::string(10000, 'n')));
    ASSERT_TRUE(meridan::textfile::replaceBytes(dir() / "received" / "copy.bin", "old content"));
    MessagePtr m = sendFile("src.bin", "copy.bin", 'B');
    const std::vector<Frame> frames = encodeAll(*m, context.converter());
    ASSERT_EQ(frames.size(), 3u);
    {
        // Two of the three frames arrive, so the content so far sits in a second file in received.
        FrameDecoder decoder(context.registry(), context.converter(), toReceived());
        EXPECT_EQ(decoder.feed(frames[0]), nullptr);
        EXPECT_EQ(decoder.feed(frames[1]), nullptr);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir() / "received"), fs::directory_iterator()), 2)
            << "the content so far sits beside the destination";
    }  // the connection closes here
    EXPECT_EQ(meridan::textfile::readBytes(dir() / "received" / "copy.bin"), "old content");
    // Destroying the decoder removed the partial file and left copy.bin untouched.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir() / "received"), fs::directory_iterator()), 1);

    FrameDecoder::Options refusing;
    // A FileTarget with no path and EACCES refuses the content. The decoder puts that code in
    // status and writes nothing.
    refusing.fileDestination = [](const FileValue&) { return FileTarget{{}, EACCES}; };
    FrameDecoder decoder(context.registry(), context.converter(), refusing);
    MessagePtr back = decodeAll(decoder, frames);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getFile(*back, "File", 1)->status, static_cast<std::uint32_t>(EACCES));
    EXPECT_EQ(meridan::textfile::readBytes(dir() / "received" / "copy.bin"), "old content");
}

TEST_F(FileFrames, AnUnboundConnectionSkipsTheContent) {
    ASSERT_TRUE(meridan::textfile::replaceBytes(dir() / "src.bin", std::string(5000, 'k')));
    MessagePtr m = sendFile("src.bin", "copy.bin", 'B');
    // Default options have no fileDestination, so the content is read past and dropped while size
    // still reports 5000.
    MessagePtr back = transfer(*m, FrameDecoder::Options{});
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getFile(*back, "File", 1)->size, 5000u);
    EXPECT_TRUE(fs::is_empty(dir() / "received"));
}

}  // namespace
