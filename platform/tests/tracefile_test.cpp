/*
 * Tests TraceFile, which writes one stamped line per report, collapses repeated reports into
 * summary lines, rotates to a .1 file at a byte limit, and recreates a file removed under it. The
 * fixture injects a clock that the test moves by hand and a stamp that counts its calls. The t1,
 * t2, ... prefixes therefore show which write or summary produced each line, and time-based
 * summaries depend on the test rather than the wall clock.
 */
#include "platform/tracefile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/tempdir.h"

namespace {

namespace fs = std::filesystem;
using meridan::testsupport::readFile;
using meridan::testsupport::TempDir;
using meridan::trace::TraceFile;
using meridan::trace::TraceFileOptions;

// Splits the file at lineEnd. A final piece without lineEnd is kept with an <unended> prefix so
// tests can spot a cut-off last line. A missing file reads as empty and yields no lines.
std::vector<std::string> lines(const fs::path& path, const std::string& lineEnd = "\n") {
    std::vector<std::string> out;
    const std::string text = readFile(path).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(lineEnd, start);
        if (end == std::string::npos) {
            out.push_back("<unended>" + text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + lineEnd.size();
    }
    return out;
}

// A steady clock the test moves by hand.
struct ManualClock {
    std::chrono::steady_clock::time_point at{};
    void advance(std::chrono::seconds by) { at += by; }
};

class TraceFileTest : public testing::Test {
  protected:
    TraceFileOptions options() {
        TraceFileOptions o;
        o.now = [this] { return clock.at; };
        o.stamp = [this] { return "t" + std::to_string(++stamps) + " "; };
        return o;
    }
    TempDir dir;
    fs::path path = dir / "panel.trace";
    ManualClock clock;
    int stamps = 0;
};

// Four ENGINE reports give the line itself plus a summary of 3 once SESSION arrives. The second
// SESSION is held as a pending run of 1 and is written only when the file closes.
TEST_F(TraceFileTest, RepeatsAreCountedUntilSomethingElseIsReported) {
    {
        TraceFile trace(path, options());
        for (int i = 0; i < 4; ++i)
            trace.write("refused: *ENGINE*");
        trace.write("refused: *SESSION*");
        trace.write("refused: *SESSION*");
        EXPECT_EQ(lines(path),
                  (std::vector<std::string>{"t1 refused: *ENGINE*", "t2 the same report 3 more times",
                                            "t3 refused: *SESSION*"}));
    }
    // The run still open is summed up as the file is closed.
    EXPECT_EQ(lines(path).back(), "t4 the same report 1 more times");
}

// 131 identical writes one second apart: the first is written, and each 60 seconds of repeats
// yields a summary of 60. The last 10 repeats stay pending until flushRepeats.
TEST_F(TraceFileTest, ALongRunIsSummedUpEveryIntervalWhileItLasts) {
    TraceFile trace(path, options());
    trace.write("    TEDAG020  (3) $");
    for (int second = 1; second <= 130; ++second) {
        clock.advance(std::chrono::seconds(1));
        trace.write("    TEDAG020  (3) $");
    }
    // The summary stands where its report's text stands.
    EXPECT_EQ(lines(path),
              (std::vector<std::string>{"t1     TEDAG020  (3) $", "t2     the same report 60 more times",
                                        "t3     the same report 60 more times"}));
    trace.flushRepeats();
    EXPECT_EQ(lines(path).back(), "t4     the same report 10 more times");
    trace.write("    TEDAG020  (3) $");
    // After a flush the run starts fresh, so the same text counts as a new report.
    EXPECT_EQ(lines(path).back(), "t5     TEDAG020  (3) $") << "after a flush the report is written again";
}

// With a 4096-byte limit and CRLF endings, 5000 writes overflow many times. Only one previous part
// is kept, and both parts must stay at or under the limit and hold whole lines. The previous part
// must exceed 4000 bytes, which shows it was nearly full before rotation.
TEST_F(TraceFileTest, TheLimitRotatesToAPreviousPartAndBoundsBoth) {
    TraceFileOptions o = options();
    o.maxBytes = 4096;
    o.lineEnd = "\r\n";
    TraceFile trace(path, o);
    std::string last;
    for (int i = 0; i < 5000; ++i) {
        last = "refused text number " + std::to_string(i);
        trace.write(last);
    }
    ASSERT_TRUE(fs::exists(trace.previousPath()));
    EXPECT_EQ(trace.previousPath(), dir / "panel.trace.1");
    for (const fs::path& part : {path, trace.previousPath()}) {
        EXPECT_LE(fs::file_size(part), 4096u) << part;
        const auto written = lines(part, "\r\n");
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.front().find("<unended>"), std::string::npos) << "whole lines only";
        EXPECT_EQ(written.back().find("<unended>"), std::string::npos) << "whole lines only";
    }
    EXPECT_GT(fs::file_size(trace.previousPath()), 4000u) << "filled before the next part starts";
    EXPECT_EQ(lines(path, "\r\n").back(), "t5000 " + last);
    // The parts follow each other without a gap.
    const auto previous = lines(trace.previousPath(), "\r\n");
    const auto current = lines(path, "\r\n");
    // The number after each line's last space is the write index. Consecutive indices across the
    // boundary show that no line was lost at rotation.
    const int lastOfPrevious = std::stoi(previous.back().substr(previous.back().rfind(' ') + 1));
    const int firstOfCurrent = std::stoi(current.front().substr(current.front().rfind(' ') + 1));
    EXPECT_EQ(firstOfCurrent, lastOfPrevious + 1);
}

TEST_F(TraceFileTest, ALineLongerThanTheLimitIsCutAndLineEndsInsideBecomeSpaces) {
    TraceFileOptions o = options();
    o.maxBytes = 1;  // raised to the smallest limit
    TraceFile trace(path, o);
    trace.write("two\nlines\r");
    trace.write(std::string(10000, 'x'));
    const auto written = lines(path);
    ASSERT_EQ(written.size(), 1u) << "the first part went to the previous file";
    // The 10000 x's are cut so that the stamped line, without its "\n", is kMinMaxBytes - 1 long.
    // With the "\n" it fills the limit exactly.
    EXPECT_EQ(written[0].size(), meridan::trace::kMinMaxBytes - 1);
    // The first line, with its LF and CR turned into spaces, was rotated out to make room for the
    // long one.
    EXPECT_EQ(lines(trace.previousPath()), std::vector<std::string>{"t1 two lines "});
}

TEST_F(TraceFileTest, AFileRemovedWhileOpenIsStartedAgain) {
    TraceFile trace(path, options());
    trace.write("first");
    ASSERT_TRUE(fs::remove(path));
    trace.write("second");
    // The write after the removal creates the file again, and it holds only the new line.
    EXPECT_EQ(lines(path), std::vector<std::string>{"t2 second"});
}

TEST_F(TraceFileTest, AFolderThatCannotHoldTheFileLosesTheLinesOnly) {
    TraceFile trace(dir / "missing" / "panel.trace", options());
    trace.write("lost");
    trace.write("lost");
    trace.flushRepeats();
    // Writes to a path whose folder is missing are dropped without error, and the folder is not
    // created.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
