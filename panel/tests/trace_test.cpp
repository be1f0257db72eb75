#include "panel/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/textfile.h"

namespace fs = std::filesystem;
using namespace meridan::panel;

namespace {

TEST(MemoryTrace, KeepsTheMostRecentLinesUpToItsCapacity) {
    MemoryTrace trace(2);
    trace.trace("one");
    trace.trace("two");
    trace.trace("three");
    EXPECT_EQ(trace.lines(), (std::deque<std::string>{"two", "three"}));
    EXPECT_TRUE(trace.contains("thr"));
    EXPECT_FALSE(trace.contains("one"));
}

TEST(FileTrace, AppendsTimeStampedLines) {
    const fs::path file = fs::temp_directory_path() / ("trace_test_" + std::to_string(::getpid()) + ".trace");
    fs::remove(file);
    {
        FileTrace trace(file);
        trace.trace("first");
        trace.trace("second");
    }
    const auto text = meridan::textfile::readBytes(file);
    fs::remove(file);
    ASSERT_TRUE(text);
    const std::regex lines(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d first\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d second\n)");
    EXPECT_TRUE(std::regex_match(*text, lines)) << *text;
}

TEST(TraceExcerpt, IsShortAndPrintable) {
    EXPECT_EQ(traceExcerpt("ab\r\ncd\x7f", 60), "ab??cd?");
    EXPECT_EQ(traceExcerpt(std::string(70, 'x'), 60), std::string(60, 'x') + "...");
}

}  // namespace
