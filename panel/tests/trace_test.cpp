/*
 * Tests the two trace sinks and the excerpt helper. MemoryTrace keeps a bounded list of recent
 * lines in memory, and FileTrace appends time-stamped lines to a file. traceExcerpt shortens text
 * and makes it printable for a trace line.
 */
#include "panel/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/textfile.h"

namespace fs = std::filesystem;
using namespace meridan::panel;

namespace {

// With capacity 2 the oldest line goes first. contains matches substrings of the kept lines only.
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
    // "YYYY-MM-DD HH:MM:SS " then the line, per line.
    const auto stampedLine = [](std::string_view line, std::string_view text) {
        if (line.size() != 20 + text.size() || !line.ends_with(text))
            return false;
        for (std::size_t i = 0; i < 19; ++i) {
            const bool digit = line[i] >= '0' && line[i] <= '9';
            const char separator = i == 4 || i == 7 ? '-' : (i == 10 ? ' ' : ':');
            if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16 ? line[i] != separator : !digit)
                return false;
        }
        return line[19] == ' ';
    };
    const std::size_t end = text->find('\n');
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(stampedLine(std::string_view(*text).substr(0, end), "first")) << *text;
    // The second line runs from after the first newline to just before the final one.
    EXPECT_TRUE(stampedLine(std::string_view(*text).substr(end + 1, text->size() - end - 2), "second"))
        << *text;
    EXPECT_TRUE(text->ends_with("second\n"));
}

TEST(TraceExcerpt, IsShortAndPrintable) {
    // Each control character and DEL becomes ?. Text over the limit is cut to 60 characters and
    // followed by ...
    EXPECT_EQ(traceExcerpt("ab\r\ncd\x7f", 60), "ab??cd?");
    EXPECT_EQ(traceExcerpt(std::string(70, 'x'), 60), std::string(60, 'x') + "...");
}

}  // namespace
