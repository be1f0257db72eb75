/*
 * Tests the line codec shared by the text protocol clients: a splitter that turns received bytes
 * into lines, an assembler that gathers numeric replies spanning several lines, command-line
 * building, and POP3 line helpers. Each splitting case is fed in pieces of 1, 2 and 7 bytes and
 * then whole, so its lines must not depend on where a read ends. The last test runs a real context
 * against a plain listening socket to check that an overlong line closes the connection and leaves
 * exactly one report.
 */
#include "codec/linereply.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "messaging/context.h"
#include "peer_support.h"
#include "test_support.h"

namespace {

using namespace meridan::messaging;

// Views the characters as unsigned bytes without copying, so the span is valid only while the
// viewed text lives.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Feeds the stream in pieces of `piece` bytes; returns the lines, and "!" for a refused line.
std::vector<std::string> splitLines(std::string_view stream, std::size_t piece) {
    // One splitter serves the whole stream, so a line cut across two pieces must be joined from
    // bytes it kept between calls.
    LineSplitter splitter;
    std::vector<std::string> lines;
    // substr clamps the last piece: a 10-byte stream in pieces of 7 is fed as 7 bytes, then 3.
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        std::span<const std::uint8_t> bytes = bytesOf(stream.substr(at, piece));
        std::string line;
        // One piece can end several lines, so next is called on the same piece until it asks for
        // more.
        for (;;) {
            const LineSplitter::Status status = splitter.next(bytes, line);
            // A refusal stops the split at once, which is why every expected list that holds "!"
            // ends with it.
            if (status == LineSplitter::Status::TooLong) {
                lines.push_back("!");
                return lines;
            }
            // Bytes of an unfinished line are never returned when the stream runs out, as
            // unfinished_line_waits expects.
            if (status == LineSplitter::Status::NeedMore)
                break;
            lines.push_back(line);
        }
    }
    return lines;
}

struct SplitCase {
    const char* label;
    std::string stream;
    std::vector<std::string> lines;
};

class LineSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, GivesTheSameLinesHoweverTheBytesAreCut) {
    const SplitCase& c = GetParam();
    // The last size feeds the whole stream in one call.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, c.stream.size()})
        EXPECT_EQ(splitLines(c.stream, piece), c.lines) << "pieces of " << piece;
}

// These cases show that CRLF and a bare LF both end a line, that an empty line gives "", and that
// a lone CR stays in the text. A line of exactly kMaxReplyLine characters passes, while one more
// is refused even after a good line. With kMaxReplyLine + 2 bytes and no line end, the refusal
// comes without waiting for an end.
INSTANTIATE_TEST_SUITE_P(
    Streams, LineSplitting,
    testing::Values(
        SplitCase{"crlf_and_bare_lf", "220 ready\r\n250 ok\n\r\n", {"220 ready", "250 ok", ""}},
        SplitCase{"unfinished_line_waits", "+OK 1 2\r\n+OK part", {"+OK 1 2"}},
        SplitCase{"cr_inside_a_line_stays", "a\rb\r\n", {"a\rb"}},
        SplitCase{
            "longest_line", std::string(kMaxReplyLine, 'x') + "\r\n", {std::string(kMaxReplyLine, 'x')}},
        SplitCase{"one_byte_too_long", "ok\n" + std::string(kMaxReplyLine + 1, 'x') + "\r\n", {"ok", "!"}},
        SplitCase{"too_long_without_end", std::string(kMaxReplyLine + 2, 'x'), {"!"}}),
    [](const auto& info) { return std::string(info.param.label); });

struct ReplyCase {
    const char* label;
    std::vector<std::string> lines;
    std::vector<std::pair<int, std::string>> replies;
};

class NumericReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(NumericReplies, GatherTheLinesOfEachReply) {
    // The limit is four lines' worth, so nothing here is cut; the cut path is tested below with a
    // limit of 20.
    NumericReplyAssembler assembler(kMaxReplyLine * 4);
    std::vector<std::pair<int, std::string>> replies;
    for (const std::string& line : GetParam().lines) {
        // add returns a reply only on its closing line, and the expected texts show the lines
        // joined by CRLF with no trailing CRLF.
        if (auto reply = assembler.add(line))
            replies.emplace_back(reply->code, reply->text);
    }
    EXPECT_EQ(replies, GetParam().replies);
    EXPECT_FALSE(assembler.underway());
}

// A code followed by "-" opens a reply, and a line with the same code and no "-" closes it, even a
// bare "226". Lines without a code, or with another code such as "150 b", stay inside the reply.
// Lines that are not numeric stand alone with code 0, even the two-digit "25".
INSTANTIATE_TEST_SUITE_P(
    Lines, NumericReplies,
    testing::Values(ReplyCase{"single_lines", {"220 ready", "250 ok"}, {{220, "220 ready"}, {250, "250 ok"}}},
                    ReplyCase{"several_lines",
                              {"250-host", "250-SIZE 100", "250 HELP"},
                              {{250, "250-host\r\n250-SIZE 100\r\n250 HELP"}}},
                    ReplyCase{"inner_lines_without_code",
                              {"211-Features:", " MDTM", "211 End"},
                              {{211, "211-Features:\r\n MDTM\r\n211 End"}}},
                    ReplyCase{
                        "other_code_inside", {"226-a", "150 b", "226"}, {{226, "226-a\r\n150 b\r\n226"}}},
                    ReplyCase{"not_numeric", {"hello", "25"}, {{0, "hello"}, {0, "25"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NumericReplies, KeepTheFirstLinesOfAnOverlongReply) {
    NumericReplyAssembler assembler(20);
    // With a limit of 20, "250-first line" (14 bytes) fits, but CRLF plus "250-second line" would
    // make 31. So only the first line is kept, cut is set, and the reply still ends at "250 end"
    // with code 250.
    EXPECT_FALSE(assembler.add("250-first line"));
    EXPECT_FALSE(assembler.add("250-second line"));
    const auto reply = assembler.add("250 end");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 250);
    EXPECT_EQ(reply->text, "250-first line");
    EXPECT_TRUE(reply->cut);
}

TEST(CommandLines, JoinTheirNonEmptyTextsAndRefuseLineBreaks) {
    // A space is put between verb and text only when both are non-empty, and CRLF is always added.
    // An empty verb sends the text as it is.
    EXPECT_EQ(commandLine("USER", "anna"), "USER anna\r\n");
    EXPECT_EQ(commandLine("QUIT", ""), "QUIT\r\n");
    EXPECT_EQ(commandLine("", "a data line"), "a data line\r\n");
    EXPECT_EQ(commandLine("", ""), "\r\n");
    // The NUL case is built with an explicit length of 3, since a plain literal would end at the
    // NUL.
    for (const std::string& text : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)})
        EXPECT_TRUE(hasLineBreakOrNul(text)) << messaging_test::hexOf(text);
    EXPECT_FALSE(hasLineBreakOrNul("RETR file name.txt"));
}

TEST(Pop3Lines, UnstuffDataAndReadNumbers) {
    // One leading dot is removed and inner or trailing dots stay. The lone "." that ends a
    // multi-line answer gives nullopt.
    EXPECT_EQ(pop3DataLine(".."), ".");
    EXPECT_EQ(pop3DataLine("..text"), ".text");
    EXPECT_EQ(pop3DataLine("text."), "text.");
    EXPECT_EQ(pop3DataLine("."), std::nullopt);

    const auto stat = numberPair("+OK 3 1024");
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->first, 3);
    EXPECT_EQ(stat->second, 1024);
    const auto entry = numberPair("12 345678");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->first, 12);
    EXPECT_EQ(entry->second, 345678);
    // The second word must be a number as well, so "2 messages:" is refused.
    EXPECT_FALSE(numberPair("+OK 2 messages:"));
    EXPECT_FALSE(numberPair("-ERR"));
    EXPECT_TRUE(isPop3Ok("+OK Dovecot ready."));
    EXPECT_FALSE(isPop3Ok("-ERR no"));
}

class ReplyStream : public messaging_test::TraceDir {};

// A peer that is not speaking the protocol: a line beyond the bound ends the connection instead of growing.
TEST_F(ReplyStream, OverlongLineClosesTheConnection) {
    // Starts at 0 and is filled in by listenPlain; the client then connects to it.
    std::uint16_t port = 0;
    const int listening = messaging_test::listenPlain(port);
    MessagingContext context;
    ASSERT_EQ(context.initialize(false), 1);
    Connection* c = context.connect("127.0.0.1", port, 25, true);
    ASSERT_NE(c, nullptr);
    // The kernel has already queued the client's connection, so accept returns it at once.
    const int peer = ::accept(listening, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // "220 " plus kMaxReplyLine characters puts the line four bytes past the bound before its
    // CRLF.
    const std::string line = "220 " + std::string(kMaxReplyLine, 'x') + "\r\n";
    ASSERT_TRUE(messaging_test::sendAll(peer, line.data(), line.size()));
    // No message comes out, and the connection is closed instead of keeping the bytes.
    EXPECT_EQ(context.receive(*c), nullptr);
    EXPECT_TRUE(c->isClosed());
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEDAG071  (4096) $"});
    ::close(peer);
    ::close(listening);
}

}  // namespace
