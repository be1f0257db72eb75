/*
 * Tests the HTTP codec without sockets. HttpParser is fed bytes in pieces, and its result, or its
 * failure, is reduced to an Outcome that can be compared whole. Each parameterized case is parsed
 * once unsplit, then cut at every single offset, then fed byte by byte, and every result must
 * equal the first, so the outcome cannot depend on how reads split the stream. The encoding tests
 * write messages through encodeHttpChunk into fixed-size chunks, check exact output and chunk
 * boundaries, and parse one written response back with the same helpers.
 */
#include "codec/http.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "messaging/context.h"
#include "test_support.h"

namespace {

using namespace meridan::messaging;
using messaging_test::TraceDir;
using namespace std::string_literals;

// Complete means feed reported completion. AtClose means a message came only from finish() at the
// end of the stream. Failed means feed failed, or finish() returned no message.
enum class End { Complete, AtClose, Failed };

// The defaulted == lets a whole parse result be compared in one assertion. The operator<< below
// prints it in failure messages.
struct Outcome {
    End end = End::Failed;
    std::string type;
    std::map<std::string, std::string> fields;  // every non-empty STRING field
    std::string content;
    char contentKind = 0;
    std::vector<std::string> notices;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "end " << static_cast<int>(o.end) << " type " << o.type << " content [" << o.content << "] fields";
    for (const auto& [k, v] : o.fields)
        out << " " << k << "=" << v;
    for (const auto& n : o.notices)
        out << " notice " << n;
    return out;
}

// Only STRING fields with non-empty text at index 1 are recorded. A header sent with an empty
// value is therefore absent from `fields`. The Content buffer's bytes and kind are kept
// separately.
void describe(const Message& m, Outcome& o) {
    o.type = m.type().name();
    for (const FieldDescriptor& f : m.type().fields()) {
        if (f.type() == FieldType::String) {
            const auto text = getText(m, f.name(), 1);
            if (text && !text->empty())
                o.fields[f.name()] = std::string(*text);
        }
    }
    if (auto content = getBufferView(m, "Content", 1)) {
        o.content = std::string(content->bytes());
        o.contentKind = static_cast<char>(content->kind);
    }
}

// Parses `wire` fed in the pieces that `cuts` (ascending offsets) make; the end of the stream follows.
Outcome parse(const Registry& registry, const DataConverter& converter, const std::string& wire,
              const std::vector<std::size_t>& cuts) {
    // The notice sink gets a pointer to `o`, so each notice the parser emits is appended to the
    // returned Outcome.
    Outcome o;
    HttpParser parser(registry, converter);
    parser.setNoticeSink(
        [](std::string_view text, void* user) { static_cast<Outcome*>(user)->notices.emplace_back(text); },
        &o);
    std::size_t from = 0;
    // The wire size is appended as the last end. For example, a 10-byte wire with cuts {3} is fed
    // as [0,3) and then [3,10).
    std::vector<std::size_t> ends = cuts;
    ends.push_back(wire.size());
    for (std::size_t to : ends) {
        HttpParser::Status status;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(wire.data()) + from;
        // feed must report every byte of each piece as consumed, including bytes after a completed
        // body, which are dropped.
        EXPECT_EQ(parser.feed({bytes, to - from}, status), to - from);
        from = to;
        if (status == HttpParser::Status::Failed) {
            o.end = End::Failed;
            return o;
        }
        // On completion the message is taken at once, and any remaining pieces are never fed.
        if (status == HttpParser::Status::Complete) {
            o.end = End::Complete;
            describe(*parser.take(), o);
            return o;
        }
    }
    // Once all pieces have been fed without completion, finish() marks the end of the stream. It
    // yields a message when the body runs to the close, and none when the header block is
    // incomplete.
    MessagePtr last = parser.finish();
    if (!last) {
        o.end = End::Failed;
        return o;
    }
    o.end = End::AtClose;
    describe(*last, o);
    return o;
}

struct ResponseCase {
    const char* label;
    std::string wire;
    Outcome expected;
    std::vector<std::string> reports;
};

// The built-in classes are declared so that the HTTP class and its Request and Response types
// exist for the parser and encoder.
class HttpResponses : public TraceDir, public testing::WithParamInterface<ResponseCase> {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        context.registry().declareBuiltInClasses();
    }
    MessagingContext context;
};

// Produces `count` unknown header lines, each of the form "X-Line-i: v\r\n".
std::string headerLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "X-Line-" + std::to_string(i) + ": v\r\n";
    return lines;
}

// A failed outcome has no type and content kind 0. Any other outcome is a Response whose Content
// has kind 't'.
Outcome expect(End end, std::map<std::string, std::string> fields, std::string content,
               std::vector<std::string> notices = {}) {
    Outcome o;
    o.end = end;
    o.type = end == End::Failed ? "" : "Response";
    o.fields = std::move(fields);
    o.content = std::move(content);
    o.contentKind = end == End::Failed ? 0 : 't';
    o.notices = std::move(notices);
    return o;
}

// Each unknown header yields one notice naming it, followed by a newline.
std::vector<std::string> unknownLines(int count) {
    std::vector<std::string> notices;
    for (int i = 0; i < count; ++i)
        notices.push_back("Unrecognized Tag : X-Line-" + std::to_string(i) + "\n");
    return notices;
}

TEST_P(HttpResponses, SameResultWhereverTheBytesAreCut) {
    const ResponseCase& c = GetParam();
    const Registry& registry = context.registry();
    const Outcome whole = parse(registry, context.converter(), c.wire, {});
    EXPECT_EQ(whole, c.expected);
    EXPECT_EQ(newReports(), c.reports);
    // Cuts run from 1 to size−1, so both pieces are always non-empty.
    for (std::size_t cut = 1; cut < c.wire.size(); ++cut) {
        const Outcome two = parse(registry, context.converter(), c.wire, {cut});
        ASSERT_EQ(two, whole) << "cut at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < c.wire.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(parse(registry, context.converter(), c.wire, everyByte), whole) << "byte by byte";
}

const std::string kOk = "HTTP/1.1 200 OK";

// Content-Length 0 is treated like a missing length, and the body runs to the close. A chunked
// body is kept raw with its chunk lines. After a colon, one character is skipped. The line limits
// count the status line: 1 + 48 + 1 = 50 lines pass, and 51 fail after 49 notices. "Server: " is 8
// characters, so 8 + 3491 = 3499 characters pass and 3500 fail. A header block cut short by the
// end of the stream fails without a report.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpResponses,
    testing::Values(
        ResponseCase{
            "content_length_body",
            kOk + "\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello",
            expect(End::Complete,
                   {{"Status-Line", kOk}, {"Content-Length", "5"}, {"Content-Type", "text/plain"}}, "hello"),
            {}},
        ResponseCase{"bytes_after_the_body_are_dropped",
                     kOk + "\r\nContent-Length: 2\r\n\r\nokEXTRA",
                     expect(End::Complete, {{"Status-Line", kOk}, {"Content-Length", "2"}}, "ok"),
                     {}},
        ResponseCase{"no_length_runs_to_end_of_stream",
                     "HTTP/1.0 200 OK\r\nServer: s\r\n\r\nall of it",
                     expect(End::AtClose, {{"Status-Line", "HTTP/1.0 200 OK"}, {"Server", "s"}}, "all of it"),
                     {}},
        ResponseCase{"zero_length_runs_to_end_of_stream",
                     kOk + "\r\nContent-Length: 0\r\n\r\nmore",
                     expect(End::AtClose, {{"Status-Line", kOk}, {"Content-Length", "0"}}, "more"),
                     {}},
        ResponseCase{"chunked_body_kept_with_its_chunk_lines",
                     kOk + "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
                     expect(End::AtClose, {{"Status-Line", kOk}, {"Transfer-Encoding", "chunked"}},
                            "2\r\nok\r\n0\r\n\r\n"),
                     {}},
        ResponseCase{
            "lower_case_names",
            kOk + "\r\ncontent-type: text/csv\r\ncontent-length: 3\r\n\r\na,b",
            expect(End::Complete,
                   {{"Status-Line", kOk}, {"Content-Type", "text/csv"}, {"Content-Length", "3"}}, "a,b"),
            {}},
        ResponseCase{
            "value_without_space_loses_its_first_character",
            kOk + "\r\nLocation:/next\r\nServer:\r\nContent-Length: 1\r\n\r\n!",
            expect(End::Complete, {{"Status-Line", kOk}, {"Location", "next"}, {"Content-Length", "1"}}, "!"),
            {}},
        ResponseCase{"unknown_header_is_printed_and_skipped",
                     kOk + "\r\nX-Thing: 42\r\nContent: no\r\nContent-Length: 2\r\n\r\nok",
                     expect(End::Complete, {{"Status-Line", kOk}, {"Content-Length", "2"}}, "ok",
                            {"Unrecognized Tag : X-Thing\n", "Unrecognized Tag : Content\n"}),
                     {}},
        ResponseCase{
            "bare_line_feeds",
            "HTTP/1.0 200 OK\nContent-Length: 2\n\nok",
            expect(End::Complete, {{"Status-Line", "HTTP/1.0 200 OK"}, {"Content-Length", "2"}}, "ok"),
            {}},
        ResponseCase{
            "fifty_lines_accepted",
            kOk + "\r\n" + headerLines(48) + "Content-Length: 2\r\n\r\nok",
            expect(End::Complete, {{"Status-Line", kOk}, {"Content-Length", "2"}}, "ok", unknownLines(48)),
            {}},
        ResponseCase{"fifty_one_lines_refused",
                     kOk + "\r\n" + headerLines(49) + "Content-Length: 2\r\n\r\nok",
                     expect(End::Failed, {}, "", unknownLines(49)),
                     {"    TEDAG037  (more than 50 lines) $"}},
        ResponseCase{
            "line_of_3499_accepted",
            kOk + "\r\nServer: " + std::string(3491, 's') + "\r\nContent-Length: 1\r\n\r\n.",
            expect(End::Complete,
                   {{"Status-Line", kOk}, {"Server", std::string(3491, 's')}, {"Content-Length", "1"}}, "."),
            {}},
        ResponseCase{"line_of_3500_refused",
                     kOk + "\r\nServer: " + std::string(3492, 's') + "\r\nContent-Length: 1\r\n\r\n.",
                     expect(End::Failed, {}, ""),
                     {"    TEDAG037  (line of 3500 characters or more) $"}},
        ResponseCase{"length_beyond_the_value_area_refused",
                     kOk + "\r\nContent-Length: 3000000\r\n\r\nbody",
                     expect(End::Failed, {}, ""),
                     {"    TEDAG004 $"}},
        ResponseCase{"header_block_cut_by_the_end_of_stream",
                     kOk + "\r\nContent-Len",
                     expect(End::Failed, {}, ""),
                     {}}),
    [](const auto& info) { return std::string(info.param.label); });

// encodeAll calls encodeHttpChunk repeatedly until the message reports it is complete, appending
// the first n bytes of the chunk each time. A negative n turns the whole result into "<failed>".
// The guard stops the loop after 1000 chunks.
class HttpCodec : public TraceDir {
  protected:
    void SetUp() override {
        TraceDir::SetUp();
        context.registry().declareBuiltInClasses();
    }
    std::string encodeAll(Message& m, std::size_t chunkSize, std::vector<int>* sizes = nullptr) {
        std::vector<std::uint8_t> chunk(chunkSize);
        std::string wire;
        for (int guard = 0; guard < 1000 && !m.isComplete(); ++guard) {
            const int n = encodeHttpChunk(m, context.converter(), chunk);
            if (n < 0)
                return "<failed>";
            if (sizes != nullptr)
                sizes->push_back(n);
            wire.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
        }
        return wire;
    }
    MessagingContext context;
};

TEST_F(HttpCodec, RequestWithLineAndHostIsWrittenExactly) {
    MessagePtr request = createMessage(context, "HTTP", "Request");
    setText(*request, "Request-Line", 1, "GET /news/today.csv HTTP/1.1");
    setText(*request, "Host", 1, "news.example");
    EXPECT_EQ(encodeAll(*request, kMaxChunk), "GET /news/today.csv HTTP/1.1\r\nHost: news.example\r\n\r\n");
}

// With 24-byte chunks, "HTTP/1.1 200 OK\r\n" takes 17 bytes, and the 14-byte "Server: unit\r\n"
// would make 31. The first chunk therefore ends after the status line, and the 100-byte body then
// spreads over further chunks.
TEST_F(HttpCodec, LinesNeverStraddleChunksAndTheBodyContinues) {
    MessagePtr response = createMessage(context, "HTTP", "Response");
    setText(*response, "Status-Line", 1, "HTTP/1.1 200 OK");
    setText(*response, "Server", 1, "unit");
    const std::string body(100, 'b');
    setBuffer(*response, "Content", 1, BufferValue(body, 't'));
    std::vector<int> sizes;
    const std::string wire = encodeAll(*response, 24, &sizes);
    EXPECT_EQ(wire, "HTTP/1.1 200 OK\r\nServer: unit\r\n\r\n" + body);
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 17) << "the status line alone: the Server line does not fit behind it";
}

// Writing a response and parsing it back must reproduce its STRING fields and its body, and
// complete through Content-Length.
TEST_F(HttpCodec, WrittenResponseParsesBackToTheSameFields) {
    MessagePtr response = createMessage(context, "HTTP", "Response");
    setText(*response, "Status-Line", 1, "HTTP/1.1 404 Not Found");
    setText(*response, "Content-Type", 1, "text/html");
    setText(*response, "Content-Length", 1, "9");
    setBuffer(*response, "Content", 1, BufferValue("not here.", 't'));
    const Outcome back = parse(context.registry(), context.converter(), encodeAll(*response, kMaxChunk), {});
    EXPECT_EQ(back, expect(End::Complete,
                           {{"Status-Line", "HTTP/1.1 404 Not Found"},
                            {"Content-Type", "text/html"},
                            {"Content-Length", "9"}},
                           "not here."));
}

// A Cookie value of kMaxChunk characters, plus its name and line end, cannot fit in any chunk.
// Encoding fails with a report naming the field.
TEST_F(HttpCodec, LineLongerThanAChunkIsRefused) {
    MessagePtr request = createMessage(context, "HTTP", "Request");
    setText(*request, "Request-Line", 1, "GET / HTTP/1.1");
    setText(*request, "Cookie", 1, std::string(kMaxChunk, 'c'));
    EXPECT_EQ(encodeAll(*request, kMaxChunk), "<failed>");
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG034  (Cookie) $"});
}

// Type "Odd" gets a LONG field next to a STRING one. Encoding fails on the LONG field, and the
// report names Size.
TEST_F(HttpCodec, FieldOfAnotherTypeIsRefused) {
    context.registry().findClass("HTTP")->declareType("Odd", 3,
                                                      {{"STRING", 1, "Request-Line"}, {"LONG", 1, "Size"}});
    MessagePtr odd = createMessage(context, "HTTP", "Odd");
    EXPECT_EQ(encodeAll(*odd, kMaxChunk), "<failed>");
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG035  (Size) $"});
}

// A request without Content-Length completes with the rest of the fed bytes as its body, and the
// parser emits one notice about the missing length.
TEST_F(HttpCodec, RequestWithUnannouncedBodyTakesTheRestOfTheUnit) {
    Outcome o;
    HttpParser parser(context.registry(), context.converter());
    parser.setNoticeSink(
        [](std::string_view text, void* user) { static_cast<Outcome*>(user)->notices.emplace_back(text); },
        &o);
    const std::string wire = "POST /form HTTP/1.1\r\nHost: h\r\n\r\nname=value";
    HttpParser::Status status;
    parser.feed({reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()}, status);
    ASSERT_EQ(status, HttpParser::Status::Complete);
    MessagePtr request = parser.take();
    EXPECT_EQ(request->type().name(), "Request");
    EXPECT_EQ(getText(*request, "Request-Line", 1), "POST /form HTTP/1.1");
    EXPECT_EQ(getBufferView(*request, "Content", 1)->bytes(), "name=value");
    EXPECT_EQ(o.notices, std::vector<std::string>{"Header Having Content With No Content Length !!!\n"});
}

// After take(), the same parser accepts a new message. wire.substr(0, 15) is the request line
// itself, for example "GET /a HTTP/1.1".
TEST_F(HttpCodec, ParserTakesTheNextMessageAfterOneCompletes) {
    HttpParser parser(context.registry(), context.converter());
    HttpParser::Status status;
    for (const std::string& wire : {"GET /a HTTP/1.1\r\n\r\n"s, "GET /b HTTP/1.1\r\n\r\n"s}) {
        parser.feed({reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()}, status);
        ASSERT_EQ(status, HttpParser::Status::Complete);
        EXPECT_EQ(getText(*parser.take(), "Request-Line", 1), wire.substr(0, 15));
    }
}

}  // namespace
