/*
 * Tests the command journal, the per-terminal log in which the panel model writes connections,
 * sent commands and refused terminal texts, each line stamped with local time to the millisecond.
 * A fixture pins the C library's zone to UTC, and it hands the journal a clock through
 * JournalOptions.now that the tests move forward by hand, so every timestamp is exact. The helpers
 * journalText, journalFileStem and journalTime are checked on their own. JournalFile is checked
 * for size-based rotation and for writing again once a blocked folder is cleared. Failures are
 * seen through failing(), lastWriteFailed() and the JournalOptions.report callback.
 */
#include "panel/journal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "panel/panel_model.h"
#include "recorders.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

using namespace meridan::panel;
using meridan::panel::testing_support::Recorder;
using meridan::testsupport::readFile;
using meridan::testsupport::TempDir;

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// 2026-12-14 09:41:07.254 UTC.
const system_clock::time_point kMorning = system_clock::from_time_t(1797241267) + milliseconds(254);

// Local time is read through the C library: the tests fix its zone.
class UtcZone : public testing::Test {
  protected:
    // Saves TZ before overwriting it so TearDown can put it back; tzset must follow setenv or the
    // C library keeps using the zone it read before.
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // The optional tells "TZ was unset" apart from "TZ was empty", so TearDown can restore
        // either state.
        savedZone_ = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    // Without this restore, later tests in the same process would keep running in UTC, or in
    // whatever zone a test switched to.
    void TearDown() override {
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> savedZone_;
};

// The panel's journal as a trader reads it: the model journals what it sends on behalf of any window, what it
// refused of the terminal, and the connection's comings and goings, each in the file of its own terminal.
class CommandJournalTest : public UtcZone {
  protected:
    // Every journal file of the fixture lives under this temporary folder.
    TempDir home{"journal"};
    // The second name holds a slash and a space, so it shows how a terminal's name is turned into
    // its file name.
    std::vector<TerminalEntry> table{{"EURUSD", 5001}, {"USD/JPY demo", 5002}};
    // The journal reads this member through options(); a test advances it to move the journal's
    // clock.
    system_clock::time_point now = kMorning;
    JournalOptions options() {
        JournalOptions o;
        // The lambda captures this, so each journal line reads the value now has at that moment,
        // not the value it had at construction.
        o.now = [this] { return now; };
        return o;
    }
    // Members are built in declaration order, so home and table exist before the journal, and the
    // journal exists before the model that is later pointed at it.
    CommandJournal journal{home / "journal", table, options()};
    MemoryTrace trace;
    Recorder log;
    PanelModel model{table, trace};

    // The base SetUp runs first so the zone is fixed before any line is stamped.
    void SetUp() override {
        UtcZone::SetUp();
        model.setLink(&log);
        model.setJournal(&journal);
    }
    std::string file(std::size_t page) { return readFile(journal.currentFile(page)).value_or("<none>"); }
};

// The clock steps from 07.254 by 1500 ms to 08.754, then by 1 ms to 08.755 and by 2 ms to 08.757,
// matching each line's stamp below.
TEST_F(CommandJournalTest, EachTerminalsFileTellsWhatWasSentAndRefusedAndWhen) {
    model.OnTerminalConnected(ConnectionHandle{7}, 5002);
    now += milliseconds(1500);
    model.sendToSelected(exitAllCommand(AllSides::Buy, ProfitFilter::All));
    now += milliseconds(1);
    // A return of 0 goes with a text that is refused and journalled; the embedded newline reaches
    // the file escaped as \x0A.
    EXPECT_EQ(model.DispatchTerminalText(ConnectionHandle{7}, std::string_view("*SESSION\n*")), 0);
    // Text without the star framing is refused too and journalled as it stands.
    EXPECT_EQ(model.DispatchTerminalText(ConnectionHandle{7}, std::string_view("no star")), 0);
    // Accepted texts are not journalled.
    EXPECT_EQ(model.DispatchTerminalText(ConnectionHandle{7}, std::string_view("*GET_NEWS *")), 1);
    now += milliseconds(2);
    // A dialog that kept the page's connection sends on it: the same terminal's journal.
    model.sendOn(ConnectionHandle{7}, orderCommand(Side::Sell, "12", "0.10", "0", "0"));
    // The disconnect takes the same stamp as the send before it, because the clock was not
    // advanced.
    model.OnTerminalDisconnected(ConnectionHandle{7}, 5002);

    // "USD/JPY demo" becomes the stem USD_JPY_demo, since both the slash and the space turn into
    // underscores.
    EXPECT_EQ(journal.currentFile(1), home / "journal" / "USD_JPY_demo.log");
    EXPECT_EQ(file(1),
              "2026-12-14 09:41:07.254 [USD/JPY demo] connected\n"
              "2026-12-14 09:41:08.754 [USD/JPY demo] sent *EXITALLENGINE 0 = [0] *\n"
              "2026-12-14 09:41:08.755 [USD/JPY demo] refused *SESSION\\x0A*\n"
              "2026-12-14 09:41:08.755 [USD/JPY demo] refused no star\n"
              "2026-12-14 09:41:08.757 [USD/JPY demo] sent *SELL 12 = [0.10 0 0 ]*\n"
              "2026-12-14 09:41:08.757 [USD/JPY demo] disconnected\n");
    // The other terminal said and was sent nothing: no file.
    EXPECT_EQ(file(0), "<none>");
    // failing() stays false because every line reached the file.
    EXPECT_FALSE(journal.failing());
}

// Nothing is journalled for a send that returns NoConnection or Refused; only the connect line is
// left.
TEST_F(CommandJournalTest, WhatIsNotSentIsNotJournalled) {
    // No connection, and a text too long to frame.
    EXPECT_EQ(model.sendToSelected(getNewsCommand()), SendResult::NoConnection);
    model.OnTerminalConnected(ConnectionHandle{3}, 5001);
    // 250 characters is one more than the framing allows, so the text is refused before anything
    // is sent or journalled.
    EXPECT_EQ(model.sendToSelected(std::string(250, 'A')), SendResult::Refused);
    EXPECT_EQ(file(0), "2026-12-14 09:41:07.254 [EURUSD] connected\n");
}

// Three names that all reduce to A_B get distinct files: the first keeps the plain stem and the
// later ones get -2 and -3.
TEST_F(CommandJournalTest, TerminalsWhoseNamesGiveOneFileNameKeepTheirOwnFiles) {
    const std::vector<TerminalEntry> twins{{"A/B", 1}, {"A:B", 2}, {"A_B", 3}, {"..", 4}};
    CommandJournal journal2(home.path(), twins, options());
    EXPECT_EQ(journal2.currentFile(0).filename(), "A_B.log");
    EXPECT_EQ(journal2.currentFile(1).filename(), "A_B-2.log");
    EXPECT_EQ(journal2.currentFile(2).filename(), "A_B-3.log");
    // A name of ".." cannot be a file name, so it falls back to the stem "terminal".
    EXPECT_EQ(journal2.currentFile(3).filename(), "terminal.log");
    // An index past the end of the table yields an empty path rather than a file.
    EXPECT_EQ(journal2.currentFile(4), std::filesystem::path());
}

// A plain file stands where the folder should be, so creating the folder fails and both the
// connect and the send lines are lost.
TEST_F(CommandJournalTest, LostLinesAreReportedOnceAndSoIsTheRecovery) {
    std::vector<std::string> reports;
    JournalOptions o = options();
    o.report = [&](const std::string& report) { reports.push_back(report); };
    const auto folder = home / "blocked";
    ASSERT_TRUE(meridan::testsupport::writeFile(folder, "a file where the folder should be"));
    CommandJournal blocked(folder, table, o);
    blocked.connected(0);
    blocked.sent(0, "*GET_NEWS *");
    // The two lost lines give one report, not two; the list below holds exactly one loss message
    // and one recovery message.
    EXPECT_TRUE(blocked.failing());
    std::filesystem::remove(folder);
    // With the blocking file removed, this write creates the folder, clears failing() and sends
    // the recovery report.
    blocked.disconnected(0);
    EXPECT_FALSE(blocked.failing());
    const std::string file = (folder / "EURUSD.log").string();
    EXPECT_EQ(reports, (std::vector<std::string>{"Cannot write the command journal " + file +
                                                     ": its lines are lost until it can be written again",
                                                 "The command journal " + file + " is written again"}));
    // Only the line written after recovery is in the file; the lost lines are not replayed.
    EXPECT_EQ(readFile(folder / "EURUSD.log"), "2026-12-14 09:41:07.254 [EURUSD] disconnected\n");
}

// journalText escapes control bytes, NUL and DEL as \x followed by two uppercase hex digits and
// doubles backslashes. Bytes above 0x7F, such as the UTF-8 in "caf\xC3\xA9", pass through
// unchanged.
TEST(JournalText, OutsideTextStaysOnePrintableLine) {
    struct Case {
        std::string_view in;
        std::string out;
    };
    using namespace std::string_view_literals;
    // The NUL case uses a string_view literal, so the embedded NUL is kept; a plain char pointer
    // would end the text at it.
    for (const auto& c :
         {Case{"BUY -1 = [0.05 20 40 ]", "BUY -1 = [0.05 20 40 ]"}, Case{"a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
          Case{"back\\slash", "back\\\\slash"}, Case{"nul\0x"sv, "nul\\x00x"}, Case{"del\x7F", "del\\x7F"},
          Case{"caf\xC3\xA9", "caf\xC3\xA9"}}) {
        EXPECT_EQ(journalText(c.in), c.out) << c.in;
    }
    // The second argument caps the bytes kept: 700 bytes with a cap of 600 keep 600 and add a note
    // giving the full length.
    EXPECT_EQ(journalText(std::string(700, 'x'), 600), std::string(600, 'x') + "... (700 bytes)");
}

// Slashes, backslashes and spaces become underscores while dots stay, so "../.." survives only as
// a harmless stem. Empty, "." and ".." become "terminal", and stems are cut to 64 bytes.
TEST(JournalFileStem, PlainNamesOnly) {
    struct Case {
        std::string name;
        std::string stem;
    };
    for (const auto& c :
         {Case{"EURUSD-ECN_2.live", "EURUSD-ECN_2.live"}, Case{"../../etc/passwd", ".._.._etc_passwd"},
          Case{"", "terminal"}, Case{".", "terminal"}, Case{"..", "terminal"}, Case{"a b\\c", "a_b_c"},
          Case{std::string(100, 'n'), std::string(64, 'n')}}) {
        EXPECT_EQ(journalFileStem(c.name), c.stem) << c.name;
    }
}

TEST_F(UtcZone, TimesCarryMillisecondsInLocalTime) {
    EXPECT_EQ(journalTime(kMorning), "2026-12-14 09:41:07.254");
    // One millisecond before the epoch gives the previous second with .999, so times before 1970
    // round down rather than toward zero.
    EXPECT_EQ(journalTime(system_clock::from_time_t(0) - milliseconds(1)), "1969-12-31 23:59:59.999");
    // In POSIX notation "CET-1" is one hour ahead of UTC, so the same instant reads an hour later;
    // TearDown restores the saved zone.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(journalTime(kMorning), "2026-12-14 10:41:07.254");
}

TEST(JournalFile, RotatesBySizeAndKeepsTheNewestParts) {
    TempDir dir{"journal-rotation"};
    JournalOptions options;
    options.maxBytes = 40;
    options.keptParts = 2;
    JournalFile file(dir / "T.log", options);
    // 10 lines of 11 bytes: 3 to a part.
    for (int i = 0; i < 10; ++i)
        file.append("line " + std::to_string(i) + "....");
    EXPECT_EQ(readFile(dir / "T.log"), "line 9....\n");
    EXPECT_EQ(readFile(dir / "T.log.1"), "line 6....\nline 7....\nline 8....\n");
    EXPECT_EQ(readFile(dir / "T.log.2"), "line 3....\nline 4....\nline 5....\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "T.log.3"));
    EXPECT_FALSE(file.lastWriteFailed());
}

// A failed append loses only its own line; the next append retries making the folder, succeeds and
// clears lastWriteFailed().
TEST(JournalFile, AFolderThatCannotBeMadeFailsTheLineAndRecovers) {
    TempDir dir{"journal-blocked"};
    ASSERT_TRUE(meridan::testsupport::writeFile(dir / "journal", "a file where the folder should be"));
    JournalFile file(dir / "journal" / "T.log", JournalOptions{});
    file.append("lost");
    EXPECT_TRUE(file.lastWriteFailed());
    std::filesystem::remove(dir / "journal");
    file.append("kept");
    EXPECT_FALSE(file.lastWriteFailed());
    EXPECT_EQ(readFile(dir / "journal" / "T.log"), "kept\n");
}

}  // namespace
