/*
 * Tests the stream codec between raw bytes and messages whose type has a single Buffer field. In
 * NulTerminated framing, the decoder delivers each text up to and including its NUL as one
 * message; in PerUnit framing, each fed unit becomes one message. feed returns the number of bytes
 * it consumed, hands each complete message to a sink, and stops early when the sink returns false.
 * Going the other way, encodeStreamChunk writes the buffer data into one chunk per call until the
 * message reports complete, translating text kinds through the converter.
 */
#include "codec/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messaging/context.h"
#include "test_support.h"

namespace {

using namespace meridan::messaging;
using messaging_test::TraceDir;

using namespace std::string_literals;

struct Texts {
    std::vector<std::string> texts;
};

// Feeds units one by one; records the "Buffer" of every completed message and the count after each unit.
class StreamCodec : public TraceDir {
  protected:
    // Registers the built-in classes, so the MT, TCP and DG types used below can be found.
    void SetUp() override {
        TraceDir::SetUp();
        context.registry().declareBuiltInClasses();
    }
    // Looks up a class's "Stream" type; the class must exist, because the result is dereferenced
    // unchecked.
    const MessageType& type(const char* cls) {
        return *context.registry().findClass(cls)->findType("Stream");
    }

    // Because the sink always returns true, every unit must be consumed whole, and each delivered
    // message must be complete, with a Buffer of kind 0.
    static std::vector<std::string> feedAll(StreamDecoder& decoder, const std::vector<std::string>& units,
                                            std::vector<std::size_t>* countAfterUnit = nullptr) {
        std::vector<std::string> got;
        for (const std::string& unit : units) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(unit.data());
            const std::size_t used = decoder.feed({bytes, unit.size()}, [&](MessagePtr& m) {
                EXPECT_TRUE(m->isComplete());
                const auto buffer = getBufferView(*m, "Buffer", 1);
                EXPECT_TRUE(buffer.has_value());
                EXPECT_EQ(buffer->kind, 0);
                got.emplace_back(buffer->bytes());
                return true;
            });
            EXPECT_EQ(used, unit.size());
            if (countAfterUnit != nullptr)
                countAfterUnit->push_back(got.size());
        }
        return got;
    }

    MessagingContext context;
};

struct SplitCase {
    const char* label;
    std::vector<std::string> units;
    std::vector<std::string> texts;           // each with its NUL
    std::vector<std::size_t> countAfterUnit;  // texts delivered once each unit has been fed
    bool underwayAtEnd;
};

// A repeating alphabet, so letters(10000) begins with letters(4000) and the three units below join
// into exactly one text.
std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

class MtSplits : public StreamCodec, public testing::WithParamInterface<SplitCase> {};

// The same bytes are fed in three ways: as the case's cuts, byte by byte, and whole. Each must
// give the same texts. The per-unit counts and the underway flag are checked only for the case's
// own cuts.
TEST_P(MtSplits, DeliversEachTextOnceWhateverTheCuts) {
    const SplitCase& c = GetParam();
    {
        StreamDecoder decoder(type("MT"), StreamDecoder::Framing::NulTerminated);
        std::vector<std::size_t> counts;
        EXPECT_EQ(feedAll(decoder, c.units, &counts), c.texts);
        EXPECT_EQ(counts, c.countAfterUnit);
        EXPECT_EQ(decoder.underway(), c.underwayAtEnd);
    }
    std::string joined;
    for (const auto& u : c.units)
        joined += u;
    std::vector<std::string> bytes;
    for (char ch : joined)
        bytes.emplace_back(1, ch);
    StreamDecoder byByte(type("MT"), StreamDecoder::Framing::NulTerminated);
    EXPECT_EQ(feedAll(byByte, bytes), c.texts) << "fed byte by byte";
    StreamDecoder whole(type("MT"), StreamDecoder::Framing::NulTerminated);
    EXPECT_EQ(feedAll(whole, {joined}), c.texts) << "fed whole";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MtSplits,
    testing::Values(
        SplitCase{"second_text_completes_in_next_unit",
                  {"first\0sec"s, "ond\0"s},
                  {"first\0"s, "second\0"s},
                  {1, 2},
                  false},
        SplitCase{"several_texts_in_one_unit", {"a\0bb\0ccc\0"s}, {"a\0"s, "bb\0"s, "ccc\0"s}, {3}, false},
        SplitCase{"lone_nul", {"\0"s}, {"\0"s}, {1}, false},
        SplitCase{"empty_texts_back_to_back", {"\0\0x\0"s}, {"\0"s, "\0"s, "x\0"s}, {3}, false},
        SplitCase{"ten_thousand_bytes_in_three_units",
                  {letters(4000), letters(10000).substr(4000, 4000), letters(10000).substr(8000) + "\0"s},
                  {letters(10000) + "\0"s},
                  {0, 0, 1},
                  false},
        SplitCase{"shorter_text_after_longer_one", {"abcdefgh\0x\0"s}, {"abcdefgh\0"s, "x\0"s}, {2}, false},
        SplitCase{"text_without_end_waits", {"done\0no end yet"s}, {"done\0"s}, {1}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The sink returns false after "one\0", so feed stops after 4 bytes. The remaining 4 are fed again
// and give "two\0".
TEST_F(StreamCodec, SinkThatStopsLeavesTheRestUnconsumed) {
    StreamDecoder decoder(type("MT"), StreamDecoder::Framing::NulTerminated);
    const std::string unit = "one\0two\0"s;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(unit.data());
    std::vector<std::string> got;
    auto keep = [&](MessagePtr& m) {
        got.emplace_back(getBufferView(*m, "Buffer", 1)->bytes());
        return false;
    };
    const std::size_t used = decoder.feed({bytes, unit.size()}, keep);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(decoder.feed({bytes + used, unit.size() - used}, keep), 4u);
    EXPECT_EQ(got, (std::vector<std::string>{"one\0"s, "two\0"s}));
}

// The sink moves each message out, so the decoder must start a new message for the next text; both
// kept messages hold their own bytes.
TEST_F(StreamCodec, MessageTakenBySinkIsNotReused) {
    StreamDecoder decoder(type("MT"), StreamDecoder::Framing::NulTerminated);
    const std::string unit = "kept\0other\0"s;
    std::vector<MessagePtr> kept;
    decoder.feed({reinterpret_cast<const std::uint8_t*>(unit.data()), unit.size()}, [&](MessagePtr& m) {
        kept.push_back(std::move(m));
        return true;
    });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(getBufferView(*kept[0], "Buffer", 1)->bytes(), "kept\0"s);
    EXPECT_EQ(getBufferView(*kept[1], "Buffer", 1)->bytes(), "other\0"s);
}

TEST_F(StreamCodec, OverlongTextIsDroppedUpToItsNulAndTheStreamGoesOn) {
    StreamDecoder decoder(type("MT"), StreamDecoder::Framing::NulTerminated);
    // kMaxStreamText - 1 letters plus the NUL fed as a separate unit make a text of exactly the
    // limit, and it is kept. The following text, kMaxStreamText letters plus "zz" and a NUL, is
    // over the limit. It is dropped up to its NUL, TEDAG004 is reported once, and "after" still
    // decodes.
    const std::string atLimit(kMaxStreamText - 1, 'q');
    const std::vector<std::string> got =
        feedAll(decoder, {atLimit, "\0"s, std::string(kMaxStreamText, 'z'), "zz\0after\0"s});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), kMaxStreamText) << "a text of the limit, NUL included, is kept";
    EXPECT_EQ(got[1], "after\0"s);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG004 $"});
}

// With PerUnit framing, each unit becomes its own message, a NUL inside a unit is kept as data,
// and nothing is left underway.
TEST_F(StreamCodec, TcpMakesOneMessagePerUnitWithoutLookingForNul) {
    StreamDecoder decoder(type("TCP"), StreamDecoder::Framing::PerUnit);
    EXPECT_EQ(feedAll(decoder, {"ab"s, "c\0d"s}), (std::vector<std::string>{"ab"s, "c\0d"s}));
    EXPECT_FALSE(decoder.underway());
}

// FileReply has no single Buffer field. The constructor reports TEDAG032 with the type name, and
// the decoder then delivers nothing.
TEST_F(StreamCodec, TypeWithoutSingleBufferIsRefused) {
    const MessageType& dg = *context.registry().findClass("DG")->findType("FileReply");
    StreamDecoder decoder(dg, StreamDecoder::Framing::NulTerminated);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG032  (FileReply) $"});
    EXPECT_TRUE(feedAll(decoder, {"text\0"s}).empty());
}

// Encoding: the data bytes of the BUFFER values only, cut into chunks.
TEST_F(StreamCodec, EncoderWritesBufferDataInChunks) {
    MessagePtr m = createMessage(context, "MT", "Stream");
    const std::string text = letters(10000) + "\0"s;
    ASSERT_GT(setBuffer(*m, "Buffer", 1, BufferValue(text, 'T')), 0);
    std::vector<std::uint8_t> chunk(kMaxChunk);
    std::string wire;
    std::vector<int> sizes;
    while (!m->isComplete()) {
        const int n = encodeStreamChunk(*m, context.converter(), chunk);
        ASSERT_GE(n, 0);
        sizes.push_back(n);
        wire.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(wire, text);
    EXPECT_EQ(sizes, (std::vector<int>{4094, 4094, 1813}));
}

// The table uppercases letters. Kinds 'T' and 't' are translated through it, while 'B' passes the
// bytes through unchanged.
TEST_F(StreamCodec, EncoderTranslatesTextKindsOnly) {
    ByteMap upper{};
    for (int i = 0; i < 256; ++i)
        upper[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
    const DataConverter converter(0, 0, CodeTablePair{&upper, nullptr});
    std::vector<std::uint8_t> chunk(kMaxChunk);
    for (const auto& [kind, expected] :
         {std::pair{'T', "ABC"s}, std::pair{'t', "ABC"s}, std::pair{'B', "abc"s}}) {
        MessagePtr m = createMessage(context, "MT", "Stream");
        setBuffer(*m, "Buffer", 1, BufferValue("abc", static_cast<std::uint8_t>(kind)));
        const int n = encodeStreamChunk(*m, converter, chunk);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n)),
                  expected)
            << "kind " << kind;
    }
}

// A FileReply is not a stream message: the encoder returns -1 and reports TEDAG035 naming its
// Command field.
TEST_F(StreamCodec, EncoderRefusesOtherFieldTypes) {
    MessagePtr m = createMessage(context, "DG", "FileReply");
    std::vector<std::uint8_t> chunk(kMaxChunk);
    EXPECT_EQ(encodeStreamChunk(*m, context.converter(), chunk), -1);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG035  (Command) $"});
}

}  // namespace
