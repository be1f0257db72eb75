/*
 * Tests how PanelModel binds terminal connections to pages by port and keeps the selected page,
 * and that its senders use that page's connection. It also checks what a tab change and a click on
 * a sound box do. A single Recorder acts as link, panel view and, through a PageRecorder for each
 * page, page view, so the order of effects across all of them shows up in one event list. The
 * standalone tests cover a table larger than the page limit, an empty table and the default date
 * formatter.
 */
#include "panel/panel_model.h"

#include <gtest/gtest.h>

#include <string>

#include "recorders.h"

using namespace meridan::panel;
using meridan::panel::testing_support::PageRecorder;
using meridan::panel::testing_support::Recorder;

namespace {

// T2 and T3 share port 5002, so the fixture shows which of the two entries gets a connection on
// that port.
class TerminalLink : public testing::Test {
  protected:
    std::vector<TerminalEntry> table{{"T1", 5001}, {"T2", 5002}, {"T3", 5002}};
    MemoryTrace trace;
    Recorder log;
    PanelModel model{table, trace};
    // unique_ptr keeps each PageRecorder at a fixed address while the vector grows, since the
    // model keeps the raw pointers.
    std::vector<std::unique_ptr<PageRecorder>> pageViews;

    void SetUp() override {
        model.setLink(&log);
        model.setPanelView(&log);
        // One page view per page the model made, each tagged with its page index.
        for (std::size_t i = 0; i < model.pageCount(); ++i) {
            pageViews.push_back(std::make_unique<PageRecorder>(log, i));
            model.setPageView(i, pageViews.back().get());
        }
    }
};

TEST_F(TerminalLink, AConnectionOnAnEntrysPortBindsAndShowsItsPage) {
    EXPECT_EQ(model.selectedPage(), 0u);
    // The connection binds to the first entry on port 5002, page 1; the model sets the status and
    // then shows the page, which selects it.
    EXPECT_EQ(model.OnTerminalConnected(ConnectionHandle{11}, 5002), 1u);
    EXPECT_EQ(log.events, (std::vector<std::string>{"p1 status T2 Connected", "showPage 1"}));
    EXPECT_EQ(model.page(1).info.connection, ConnectionHandle{11});
    EXPECT_EQ(model.selectedPage(), 1u);
    // The third entry shares the port and never receives the connection.
    EXPECT_FALSE(model.page(2).info.connection);
}

TEST_F(TerminalLink, ClosingTheConnectionLeavesThePageVisibleAndNotConnected) {
    model.OnTerminalConnected(ConnectionHandle{11}, 5002);
    log.events.clear();
    // Closing the bound connection returns true and clears the page's status to "Not Connected"
    // without the terminal's name, but leaves the selection on page 1.
    EXPECT_TRUE(model.OnTerminalDisconnected(ConnectionHandle{11}, 5002));
    EXPECT_EQ(log.events, (std::vector<std::string>{"p1 status Not Connected"}));
    EXPECT_FALSE(model.page(1).info.connection);
    EXPECT_EQ(model.selectedPage(), 1u);
    // Senders of the page send nothing now.
    EXPECT_EQ(model.sendToSelected(getNewsCommand()), SendResult::NoConnection);
    EXPECT_TRUE(log.with("send").empty());
}

// No port, a port in no entry and an empty handle all bind nothing and emit no events.
TEST_F(TerminalLink, ConnectionsThatMatchNoEntryAreNotBound) {
    EXPECT_FALSE(model.OnTerminalConnected(ConnectionHandle{11}, std::nullopt));
    EXPECT_FALSE(model.OnTerminalConnected(ConnectionHandle{11}, 6000));
    EXPECT_FALSE(model.OnTerminalConnected(ConnectionHandle{}, 5001));
    EXPECT_FALSE(model.OnTerminalDisconnected(ConnectionHandle{11}, 6000));
    EXPECT_FALSE(model.OnTerminalDisconnected(ConnectionHandle{11}, std::nullopt));
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(model.PageForConnection(std::nullopt));
    // A port maps to the first entry that uses it, here page 1 of the two on 5002.
    EXPECT_EQ(model.PageForConnection(5002), 1u);
}

TEST_F(TerminalLink, ANewConnectionReplacesTheOldOneWhichThenClosesQuietly) {
    model.OnTerminalConnected(ConnectionHandle{11}, 5002);
    // The second connection on the same port replaces the first on page 1.
    model.OnTerminalConnected(ConnectionHandle{12}, 5002);
    EXPECT_EQ(model.page(1).info.connection, ConnectionHandle{12});
    log.events.clear();
    // The replaced connection closing must not cut off the terminal that is connected now.
    EXPECT_FALSE(model.OnTerminalDisconnected(ConnectionHandle{11}, 5002));
    EXPECT_EQ(model.page(1).info.connection, ConnectionHandle{12});
    EXPECT_EQ(model.page(1).status, "T2 Connected");
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(trace.contains("older connection of T2"));
}

// The last connection went to page 0 and selected it, so sendToSelected uses handle 21, while
// sendOn uses the handle it is given whatever the selection is.
TEST_F(TerminalLink, SendersUseTheSelectedPagesConnection) {
    model.OnTerminalConnected(ConnectionHandle{11}, 5002);
    model.OnTerminalConnected(ConnectionHandle{21}, 5001);
    EXPECT_EQ(model.sendToSelected(exitAllCommand(AllSides::Buy, ProfitFilter::All)), SendResult::Sent);
    EXPECT_EQ(model.sendOn(ConnectionHandle{11}, getNewsCommand()), SendResult::Sent);
    EXPECT_EQ(log.with("send"),
              (std::vector<std::string>{"send 21 *EXITALLENGINE 0 = [0] *" + std::string(1, '\0'),
                                        "send 11 *GET_NEWS *" + std::string(1, '\0')}));
}

// Page 1 gets an identity from its INIT text, then page 0's connection moves the selection away.
// Switching back must send the properties request before the engines load.
TEST_F(TerminalLink, TabChangeAsksAConnectedTerminalForItsSettingsBeforeReadingItsFiles) {
    model.setOrderPanel(&log);
    model.setAutoSwitchPanel(&log);
    model.OnTerminalConnected(ConnectionHandle{11}, 5002);
    model.DispatchTerminalText(ConnectionHandle{11},
                               "*INIT AccountName = [Jane Roe] AccountNumber = [880123] *");
    model.OnTerminalConnected(ConnectionHandle{21}, 5001);
    model.page(1).ask = "1.0850";
    log.events.clear();

    model.TabChanged(1);
    ASSERT_GE(log.events.size(), 3u);
    EXPECT_EQ(log.events[0], "showPage 1");
    EXPECT_EQ(log.events[1], "send 11 *SET_PROPERTIES *" + std::string(1, '\0'));
    EXPECT_EQ(log.events[2], "engines 0") << "the engines load follows the request";
    // The identity holds the INIT name and number and an empty date field, since the text had no
    // date.
    EXPECT_EQ(log.with("identity"), std::vector<std::string>{"identity Jane Roe|880123|"});
    EXPECT_EQ(log.with("account").size(), 6u);
    // Ask comes from the page; the bid is empty because nothing set it.
    EXPECT_EQ(log.with("prices"), std::vector<std::string>{"prices 1.0850|"});
    EXPECT_EQ(model.selectedPage(), 1u);

    // A page without a terminal: nothing is sent or read; the switch panel shows its engines as last loaded.
    model.page(2).info.engines.resize(3);
    log.events.clear();
    model.TabChanged(2);
    EXPECT_TRUE(log.with("send").empty());
    EXPECT_TRUE(log.with("fileError").empty());
    EXPECT_EQ(log.with("engines"), std::vector<std::string>{"engines 3"});
    EXPECT_EQ(log.with("identity"), std::vector<std::string>{"identity ||"});
}

// Connecting on 5001 selects page 0. Setting news gives mask 1, adding system gives 9, and
// clearing news gives 8, followed by a stop of sounds.
TEST_F(TerminalLink, SoundBoxesSetTheSelectedPagesSwitchesSendItsMaskAndStopSoundsWhenCleared) {
    model.setAnnouncer(&log);
    model.OnTerminalConnected(ConnectionHandle{21}, 5001);
    log.events.clear();
    model.SoundBoxClicked(SoundKind::News, true);
    model.SoundBoxClicked(SoundKind::System, true);
    model.SoundBoxClicked(SoundKind::News, false);
    const std::string nul(1, '\0');
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"send 21 *SET_PROPERTIES Sound = [1] *" + nul,
                                        "send 21 *SET_PROPERTIES Sound = [9] *" + nul,
                                        "send 21 *SET_PROPERTIES Sound = [8] *" + nul, "stop sounds"}));
    EXPECT_EQ(model.page(0).sounds, (SoundSwitches{false, false, false, true}));
    EXPECT_EQ(model.page(1).sounds, SoundSwitches{}) << "only the selected page's switches";
}

// Twelve entries are cut to kMaxTerminals pages, so port 5011 of the twelfth entry binds nothing.
TEST(PanelModelTable, UsesAtMostTenEntriesAndCopesWithNone) {
    MemoryTrace trace;
    std::vector<TerminalEntry> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({"T" + std::to_string(i), 5000 + i});
    PanelModel full(twelve, trace);
    EXPECT_EQ(full.pageCount(), kMaxTerminals);
    EXPECT_FALSE(full.OnTerminalConnected(ConnectionHandle{1}, 5011));

    // With no entries there is no selected page; connecting, dispatching text and sending all do
    // nothing.
    PanelModel empty({}, trace);
    EXPECT_EQ(empty.pageCount(), 0u);
    EXPECT_FALSE(empty.selectedPage());
    EXPECT_FALSE(empty.OnTerminalConnected(ConnectionHandle{1}, 5001));
    EXPECT_EQ(empty.DispatchTerminalText(ConnectionHandle{1}, std::string_view("*NEWS Description = [x] *")),
              0);
    EXPECT_EQ(empty.sendToSelected(getNewsCommand()), SendResult::NoConnection);
}

TEST(PanelModelDates, DefaultFormatterKeepsNumbersItCannotConvert) {
    EXPECT_FALSE(PanelModel::defaultDateFormatter(0).empty());
    // INT64_MAX cannot be turned into a date, so the number comes back as its decimal digits.
    EXPECT_EQ(PanelModel::defaultDateFormatter(INT64_MAX), std::to_string(INT64_MAX));
}

}  // namespace
