/*
 * Checks the NUL framing of panel texts: frameText appends one NUL and refuses a text that already
 * holds one, while TextSplitter turns a byte stream back into texts. The splitter cases are fed
 * both whole and one byte at a time, so the result must not depend on where reads break.
 */
#include "termsim/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace meridan::termsim {
namespace {

using namespace std::string_literals;

TEST(FrameText, AddsOneNulAndRefusesAnInnerOne) {
    EXPECT_EQ(frameText("*GET_NEWS *"), "*GET_NEWS *\0"s);
    EXPECT_EQ(frameText(""), "\0"s);
    EXPECT_EQ(frameText("a\0b"s), std::nullopt);
}

// pending is the count of bytes held with no NUL after them yet, and overlong is the count of
// texts dropped for passing the splitter's limit.
struct SplitCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> texts;
    std::size_t pending;
    std::size_t overlong = 0;
};

class TextSplitterTest : public ::testing::TestWithParam<SplitCase> {};

// Each stream is fed whole, then byte by byte: where the pieces break must not matter.
TEST_P(TextSplitterTest, CutsAtEveryNulWhateverThePieces) {
    const SplitCase& c = GetParam();
    for (const bool bytewise : {false, true}) {
        // A fresh splitter with a 16-byte limit is built for each pass, so the pending and
        // overlong counts checked below come from that pass alone. "exactly_the_limit" shows 16
        // bytes before the NUL still pass, while 19 bytes are dropped.
        TextSplitter splitter(16);
        std::vector<std::string> texts;
        if (bytewise) {
            for (char b : c.bytes) {
                for (auto& t : splitter.feed(std::string(1, b)))
                    texts.push_back(std::move(t));
            }
        } else {
            texts = splitter.feed(c.bytes);
        }
        EXPECT_EQ(texts, c.texts) << (bytewise ? "byte by byte" : "whole");
        EXPECT_EQ(splitter.pendingBytes(), c.pending);
        EXPECT_EQ(splitter.overlongTexts(), c.overlong);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TextSplitterTest,
    ::testing::Values(SplitCase{"one_text", "*GET_NEWS *\0"s, {"*GET_NEWS *"}, 0},
                      SplitCase{"two_texts_and_a_start", "*A *\0*B *\0*C"s, {"*A *", "*B *"}, 2},
                      SplitCase{"lone_nul", "\0"s, {""}, 0},
                      SplitCase{"no_nul_yet", "*SET_PROPERTIES"s, {}, 15},
                      // Longer than 16 bytes before its NUL: dropped whole, the next text still arrives.
                      SplitCase{"overlong_dropped", "0123456789abcdefXYZ\0*OK *\0"s, {"*OK *"}, 0, 1},
                      SplitCase{"exactly_the_limit", "0123456789abcdef\0"s, {"0123456789abcdef"}, 0}),
    [](const auto& info) { return info.param.name; });

// The default-built splitter is used here, and reset discards the held "*HALF", so " *" arrives as
// a text of its own.
TEST(TextSplitter, ResetDropsAPartialText) {
    TextSplitter splitter;
    splitter.feed("*HALF");
    splitter.reset();
    EXPECT_EQ(splitter.feed(" *\0"s), std::vector<std::string>{" *"});
}

}  // namespace
}  // namespace meridan::termsim
