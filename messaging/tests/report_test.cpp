/*
 * Tests how the reporter turns a catalog code and a detail into one trace line. Each case writes a
 * catalog of "code text" lines into the TraceDir directory, makes a report, and reads the result
 * back through the fixture's helpers: traceLines gives each line without its time stamp, and
 * lastReport gives the last line built, with the stamp. The parametrized suites cover line
 * building and the mapping from socket numbers and system errors to catalog codes. The fixture
 * tests cover a missing catalog, CR LF endings, repeat counting and rotation. The last test checks
 * that every code the library sources quote, and every code socketErrorCode yields, has exactly
 * one catalog entry.
 */
#include "messaging/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/platform.h"
#include "test_support.h"

using namespace meridan::messaging;
using messaging_test::TraceDir;
namespace fs = std::filesystem;

namespace {

using messaging_test::PrintTo;

// One case of the line-building suite: label names the generated test, catalog is the whole
// catalog file, and report makes the call under test.
struct LineCase {
    const char* label;
    std::string catalog;
    std::function<void()> report;
    std::string expected;  // the line after its time stamp
};

// Fixture for the single tests; it adds nothing to TraceDir's directory and helpers.
class Reporter : public TraceDir {};

class ReportLine : public TraceDir, public testing::WithParamInterface<LineCase> {};

// Only one line is expected, so a report that wrote a second line, or wrote nothing, fails the
// first check.
TEST_P(ReportLine, IsBuiltFromCatalogAndDetail) {
    const LineCase& c = GetParam();
    writeCatalog(c.catalog);
    c.report();
    EXPECT_EQ(traceLines(), std::vector<std::string>{c.expected});
    // lastReport keeps the time stamp, so its first 18 characters are cut off before comparing
    // with the same expected text that traceLines already gives without a stamp.
    EXPECT_EQ(lastReport().substr(18), c.expected);
}

// The expectations give the rules: the catalog text is indented by four spaces unless the code is
// unknown or the text starts with '*'. The detail follows after one space, and " $" ends the line
// unless the detail already ends in '$' (kept as is) or in a space (only '$' added). For example,
// "Unknown field" with " (Volume)" gives "    Unknown field  (Volume) $". Spaces after the code
// are skipped, the first entry wins, and '#' lines and CR are tolerated. A line feed in the detail
// becomes a space, and a catalog line continuing on the next line is not joined.
INSTANTIATE_TEST_SUITE_P(
    Reporter, ReportLine,
    testing::Values(
        LineCase{"detail_gets_space_and_dollar", "TEDAG013 Unknown field\n",
                 [] { reportMessage("TEDAG013", " (%s)", "Volume"); }, "    Unknown field  (Volume) $"},
        LineCase{"no_detail_is_a_dollar", "TEDAG003 Area full\n", [] { reportMessage("TEDAG003"); },
                 "    Area full $"},
        LineCase{"detail_ending_in_dollar_is_kept", "TEDAG013 Unknown field\n",
                 [] { reportMessage("TEDAG013", " (%s)$", "x"); }, "    Unknown field  (x)$"},
        LineCase{"detail_ending_in_space_gets_dollar_only", "TEDAG014 Index\n",
                 [] { reportMessage("TEDAG014", " (%d) ", 5); }, "    Index  (5) $"},
        LineCase{"unknown_code_is_not_indented", "TEDAG013 Unknown field\n",
                 [] { reportMessage("TEDAG099"); }, "*** Erreur ou message Inconnue TEDAG099 $"},
        LineCase{"long_code_matches_by_eight_characters", "TEOS0001 Definition file\n",
                 [] { reportMessage("TEOS0001LEX", "%s", "[File : a][line : 3] Erreur de syntaxe\n"); },
                 "    Definition file [File : a][line : 3] Erreur de syntaxe  $"},
        LineCase{"short_code_matches_a_whole_code", "TEXF0012 Other\nTEXF001 Missing table file\n",
                 [] { reportMessage("TEXF001"); }, "    Missing table file $"},
        LineCase{"first_entry_wins_crlf_and_comments",
                 "# codes\r\nTEDAG010   Unknown class\r\nTEDAG010 Later\r\n",
                 [] { reportMessage("TEDAG010", " (%s)", "XX"); }, "    Unknown class  (XX) $"},
        LineCase{"text_starting_with_star_is_not_indented", "TEDAG020 *Short frame\n",
                 [] { reportMessage("TEDAG020", " (%d)", 7); }, "*Short frame  (7) $"},
        LineCase{"line_feeds_become_spaces", "TEDAG028 Write\nfailed\n",
                 [] { reportMessage("TEDAG028", " (%s)", "a\nb"); }, "    Write  (a b) $"}),
    [](const auto& info) { return std::string(info.param.label); });

// With no catalog file, neither a known nor an unknown code writes anything, and the trace file is
// not even created.
TEST_F(Reporter, WithoutCatalogNothingIsWritten) {
    fs::remove(dir() / "kestr.cod");
    reportMessage("TEDAG013", " (%s)", "x");
    reportMessage("TEDAG099");
    EXPECT_FALSE(fs::exists(dir() / "netprog.trace"));
}

TEST_F(Reporter, TraceIsAppendedInTextMode) {
    writeCatalog("TEDAG003 Area\nTEDAG004 Value\n");
    reportMessage("TEDAG003");
    reportMessage("TEDAG004");
    // The raw bytes are read so that the CR of each CR LF ending is still there to check.
    const auto bytes = meridan::textfile::readBytes(dir() / "netprog.trace");
    ASSERT_TRUE(bytes.has_value());
    // Two lines, each ending CR LF as the text-mode trace of the other side.
    EXPECT_EQ(std::count(bytes->begin(), bytes->end(), '\n'), 2);
    EXPECT_NE(bytes->find("Area $\r\n"), std::string::npos);
    EXPECT_EQ(bytes->substr(bytes->size() - 2), "\r\n");
    EXPECT_EQ(traceLines().size(), 2u);
}

// Identical consecutive lines are written once. The next different line first writes a summary of
// how many were held back: 1000 reports of "(7)" give the line plus "999 more times". The last
// duplicate of TEDAG033 is only counted, because no later different line flushes the count.
TEST_F(Reporter, RepeatedReportsAreCountedNotWritten) {
    writeCatalog("TEDAG020 Short frame\nTEDAG033 Values\n");
    for (int i = 0; i < 1000; ++i)
        reportMessage("TEDAG020", " (%d)", 7);
    reportMessage("TEDAG020", " (%d)", 8);
    reportMessage("TEDAG033", " (%s)", "x");
    reportMessage("TEDAG033", " (%s)", "x");
    EXPECT_EQ(traceLines(),
              (std::vector<std::string>{"    Short frame  (7) $", "    the same report 999 more times",
                                        "    Short frame  (8) $", "    Values  (x) $"}));
    EXPECT_EQ(lastReport().substr(18), "    Values  (x) $") << "the last line built, written or not";
}

// With an 8192-byte limit, 2000 lines of about 50 bytes each overflow the trace many times. Each
// file must stay under the limit, and the newest line must be in the current file.
TEST_F(Reporter, TheTraceRotatesAtItsLimit) {
    setTraceLimit(8192);
    writeCatalog("TEDAG013 Unknown field\n");
    for (int i = 0; i < 2000; ++i)
        reportMessage("TEDAG013", " (field%d)", i);
    // The limit is restored before any ASSERT can end the test early, so the small limit does not
    // stay in force after this test.
    setTraceLimit(kDefaultTraceLimit);
    for (const char* part : {"netprog.trace", "netprog.trace.1"}) {
        ASSERT_TRUE(fs::exists(dir() / part)) << part;
        EXPECT_LE(fs::file_size(dir() / part), 8192u) << part;
    }
    EXPECT_EQ(traceLines().back(), "    Unknown field  (field1999) $");
}

// One socket-number case: the number passed to the mapper and the code it must give.
struct SocketErrorCase {
    const char* label;
    int winsock;
    const char* code;  // "" = nothing reported
};

class SocketErrors : public TraceDir, public testing::WithParamInterface<SocketErrorCase> {};

// Checks the mapping directly and again through reportSocketError. A number without a code writes
// nothing. Any other number writes one line that shows the code itself, indented and followed by "
// $".
TEST_P(SocketErrors, MapToTheirCode) {
    const auto& c = GetParam();
    EXPECT_EQ(socketErrorCode(c.winsock), c.code);
    reportSocketError(c.winsock);
    const auto lines = traceLines();
    if (std::string(c.code).empty()) {
        EXPECT_TRUE(lines.empty());
    } else {
        EXPECT_EQ(lines, std::vector<std::string>{"    " + std::string(c.code) + " $"});
    }
}

// 0, would_block and net_down map to no code; a number not in the table, whether inside the range
// or negative, falls to TETCP039.
INSTANTIATE_TEST_SUITE_P(
    Winsock, SocketErrors,
    testing::Values(
        SocketErrorCase{"none", 0, ""}, SocketErrorCase{"would_block", 10035, ""},
        SocketErrorCase{"net_down", 10050, ""}, SocketErrorCase{"too_many_files", 10024, "TETCP038"},
        SocketErrorCase{"in_progress", 10036, "TETCP003"}, SocketErrorCase{"not_socket", 10038, "TETCP001"},
        SocketErrorCase{"pf_not_supported", 10046, "TETCP026"}, SocketErrorCase{"reset", 10054, "TETCP018"},
        SocketErrorCase{"refused", 10061, "TETCP024"}, SocketErrorCase{"host_unreachable", 10065, "TETCP025"},
        SocketErrorCase{"remote", 10071, "TETCP037"}, SocketErrorCase{"unlisted", 10001, "TETCP039"},
        SocketErrorCase{"negative", -1, "TETCP039"}),
    [](const auto& info) { return std::string(info.param.label); });

struct ErrnoCase {
    const char* label;
    int systemError;
    int winsock;
    const char* code;
};

// No TraceDir is needed here, because these cases only map numbers and report nothing.
class SystemErrors : public testing::TestWithParam<ErrnoCase> {};

// The two steps are chained as the library chains them. EAGAIN and EINPROGRESS both become 10035,
// so they report nothing, and EPIPE shares ECONNRESET's 10054. An errno with no counterpart comes
// back unchanged (ENOENT), and socketErrorCode then gives the catch-all TETCP039.
TEST_P(SystemErrors, KeepTheWinsockCodes) {
    const auto& c = GetParam();
    EXPECT_EQ(platform::winsockError(c.systemError), c.winsock);
    EXPECT_EQ(socketErrorCode(platform::winsockError(c.systemError)), c.code);
}

INSTANTIATE_TEST_SUITE_P(Posix, SystemErrors,
                         testing::Values(ErrnoCase{"none", 0, 0, ""}, ErrnoCase{"again", EAGAIN, 10035, ""},
                                         ErrnoCase{"connect_under_way", EINPROGRESS, 10035, ""},
                                         ErrnoCase{"already", EALREADY, 10037, "TETCP031"},
                                         ErrnoCase{"refused", ECONNREFUSED, 10061, "TETCP024"},
                                         ErrnoCase{"reset", ECONNRESET, 10054, "TETCP018"},
                                         ErrnoCase{"broken_pipe", EPIPE, 10054, "TETCP018"},
                                         ErrnoCase{"address_in_use", EADDRINUSE, 10048, "TETCP012"},
                                         ErrnoCase{"not_socket", ENOTSOCK, 10038, "TETCP001"},
                                         ErrnoCase{"timed_out", ETIMEDOUT, 10060, "TETCP023"},
                                         ErrnoCase{"no_route", EHOSTUNREACH, 10065, "TETCP025"},
                                         ErrnoCase{"too_many_files", EMFILE, 10024, "TETCP038"},
                                         ErrnoCase{"net_down", ENETDOWN, 10050, ""},
                                         ErrnoCase{"no_counterpart", ENOENT, ENOENT, "TETCP039"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Every code the library can report has an entry in the shipped catalog, once.
// Every quoted code in a source text: a quote, "TE", a family, digits, optional capitals, a quote.
void collectCodes(const std::string& content, std::set<std::string>& used) {
    static constexpr std::string_view kFamilies[] = {"DAG", "BAS", "SYS", "TCP", "OS", "XF"};
    // The search resumes one character after each match, so a quote inside an invalid candidate
    // can still begin the next candidate.
    for (std::size_t at = content.find("\"TE"); at != std::string::npos; at = content.find("\"TE", at + 1)) {
        // i skips the quote and "TE" to reach the family.
        std::size_t i = at + 3;
        bool family = false;
        for (std::string_view f : kFamilies) {
            if (content.compare(i, f.size(), f) == 0) {
                i += f.size();
                family = true;
                break;
            }
        }
        // The digits start here; a candidate with a family but no digits is ignored.
        const std::size_t digits = i;
        while (family && i < content.size() && content[i] >= '0' && content[i] <= '9')
            ++i;
        if (!family || i == digits)
            continue;
        // Optional capitals follow the digits, as in "TEOS0001LEX".
        while (i < content.size() && content[i] >= 'A' && content[i] <= 'Z')
            ++i;
        // Only a candidate closed by a quote counts, and the stored code drops both quotes:
        // "\"TEOS0001LEX\"" stores TEOS0001LEX.
        if (i < content.size() && content[i] == '"')
            used.insert(content.substr(at + 1, i - at - 1));
    }
}

// The catalog is read from the working directory. Only lines starting with "TE" are entries, keyed
// by the text before the first space. Duplicates are then caught by a count above one.
TEST(MessageCatalog, HasOneEntryForEveryCodeTheLibraryReports) {
    std::ifstream in("kestr.cod");
    ASSERT_TRUE(in) << "kestr.cod is not installed beside the tests";
    std::map<std::string, int> entries;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("TE", 0) == 0)
            ++entries[line.substr(0, line.find(' '))];
    }
    for (const auto& [code, times] : entries)
        EXPECT_EQ(times, 1) << code;

    std::set<std::string> used;
    for (const auto& file : fs::recursive_directory_iterator(fs::path(MESSAGING_SOURCE_DIR) / "src")) {
        if (!file.is_regular_file())
            continue;
        std::ifstream source(file.path());
        std::stringstream text;
        text << source.rdbuf();
        const std::string content = text.str();
        collectCodes(content, used);
    }
    // If a known code is missing, the scan found nothing; this stops the test from passing with an
    // empty set.
    ASSERT_TRUE(used.count("TEDAG013")) << "the source scan found nothing";
    // Codes produced only through socketErrorCode are added by trying every number from 10000 to
    // 10099.
    for (int winsock = 10000; winsock < 10100; ++winsock) {
        const auto code = socketErrorCode(winsock);
        if (!code.empty())
            used.insert(std::string(code));
    }
    for (const std::string& code : used)
        EXPECT_TRUE(entries.count(code)) << code << " has no catalog entry";
}

}  // namespace
