/*
 * Tests the text builders for panel commands, the chart and sound switch tables, and the framing
 * and sending of a command. Each builder's output is compared byte for byte through a
 * parameterised suite. framePanelCommand wraps a text as "*text*" plus a trailing NUL.
 * SendPanelCommand frames and sends over a PanelLink, or refuses with a trace line and sends
 * nothing at all.
 */
#include "panel/panel_command.h"

#include <gtest/gtest.h>

#include <string>

#include "recorders.h"

using namespace meridan::panel;
using meridan::panel::testing_support::Recorder;

namespace {

// label names the generated test, text is built by the command builder under test, and expected is
// the exact string it must equal.
struct CommandCase {
    const char* label;
    std::string text;
    std::string_view expected;
};

class OutgoingCommands : public testing::TestWithParam<CommandCase> {};

// The builders run when the suite is instantiated, so a test only compares two strings already
// made.
TEST_P(OutgoingCommands, AreWrittenByteForByte) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

// Some mappings are not one to one: a session Start builds the engine command STARTAENGINE,
// BuySell gives SUSPEND with [0] even when auto is true, and MN pivots set the GraphicPivotM1
// property. The last lambda uses each label as the test name, so labels must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Texts, OutgoingCommands,
    testing::Values(
        CommandCase{"engine_start_auto", engineSwitchCommand(Switch::Start, 3, true),
                    "STARTAENGINE 3 = [1] "},
        CommandCase{"engine_exit_manual", engineSwitchCommand(Switch::Exit, 0, false),
                    "EXITAENGINE 0 = [0] "},
        CommandCase{"all_engines_buysell_auto", engineSwitchCommand(Switch::BuySell, -1, true),
                    "SUSPENDENGINE -1 = [0] "},
        CommandCase{"engine_hedge_auto", engineSwitchCommand(Switch::Hedge, 1, true),
                    "HEDGEAENGINE 1 = [1] "},
        CommandCase{"engine_dehedge_manual", engineSwitchCommand(Switch::DeHedge, 2, false),
                    "DEHEDGEAENGINE 2 = [0] "},
        CommandCase{"session_start_goes_to_engine", sessionSwitchCommand(Switch::Start, "4", true),
                    "STARTAENGINE 4 = [1] "},
        CommandCase{"session_exit_auto", sessionSwitchCommand(Switch::Exit, "7", true),
                    "EXITASESSION 7 = [1] "},
        CommandCase{"session_buysell_auto", sessionSwitchCommand(Switch::BuySell, "7", true),
                    "SUSPENDSESSION 7 = [0] "},
        CommandCase{"session_hedge_manual", sessionSwitchCommand(Switch::Hedge, "7", false),
                    "HEDGEASESSION 7 = [0] "},
        CommandCase{"session_dehedge_auto", sessionSwitchCommand(Switch::DeHedge, "7", true),
                    "DEHEDGEASESSION 7 = [1] "},
        CommandCase{"suspend", suspendSessionCommand("7", true), "SUSPENDSESSION 7 = [1] "},
        CommandCase{"restart", suspendSessionCommand("7", false), "SUSPENDSESSION 7 = [0] "},
        CommandCase{"end", exitSessionCommand("7", SessionExit::End), "EXITSESSION 7 = [-1] "},
        CommandCase{"exit_buy", exitSessionCommand("7", SessionExit::ExitBuy), "EXITSESSION 7 = [0] "},
        CommandCase{"exit_sell", exitSessionCommand("7", SessionExit::ExitSell), "EXITSESSION 7 = [1] "},
        CommandCase{"close_buy", closeSessionCommand("7", Side::Buy), "CLOSESESSION 7 = [0] "},
        CommandCase{"close_sell", closeSessionCommand("7", Side::Sell), "CLOSESESSION 7 = [1] "},
        CommandCase{"keep_buy_sell", keepBuySellCommand("7", true), "KBSSESSION 7 = [1] "},
        CommandCase{"release", keepBuySellCommand("7", false), "KBSSESSION 7 = [0] "},
        CommandCase{"hedge_sell", hedgeSessionCommand("7", Side::Sell, true), "HEDGESESSION 7 = [1 1] "},
        CommandCase{"dehedge_buy", hedgeSessionCommand("7", Side::Buy, false), "HEDGESESSION 7 = [0 0] "},
        CommandCase{"orders", dataSessionCommand("7"), "DATASESSION 7 = [-1] "},
        CommandCase{"values", valuesSessionCommand("7"), "VALUESSESSION 7 = [1] "},
        CommandCase{"hedge_magnitude", hedgeMagnitudeCommand("7", "3"), "HMSESSION 7 = [3] "},
        CommandCase{"setflag_has_no_trailing_space", setFlagCommand("7", "12 0.2 15 FORWARD "),
                    "SETFLAG 7 = [12 0.2 15 FORWARD ]"},
        CommandCase{"order_panel_buy", orderCommand(Side::Buy, "-1", "0.05", "20", "40"),
                    "BUY -1 = [0.05 20 40 ]"},
        CommandCase{"trade_dialog_sell", orderCommand(Side::Sell, "7", "4.000000", "0", "0"),
                    "SELL 7 = [4.000000 0 0 ]"},
        CommandCase{"exit_all_buy", exitAllCommand(AllSides::Buy, ProfitFilter::All),
                    "EXITALLENGINE 0 = [0] "},
        CommandCase{"exit_all_sell_losing", exitAllCommand(AllSides::Sell, ProfitFilter::BelowZero),
                    "EXITALLENGINE 1 = [-1] "},
        CommandCase{"exit_all_winning", exitAllCommand(AllSides::Both, ProfitFilter::AboveZero),
                    "EXITALLENGINE 2 = [1] "},
        CommandCase{"hedge_all", hedgeAllCommand(AllSides::Both, true), "HEDGEALLENGINE 2 = [1] "},
        CommandCase{"release_all_sell", hedgeAllCommand(AllSides::Sell, false), "HEDGEALLENGINE 1 = [0] "},
        CommandCase{"suspend_all", suspendAllCommand(), "SET_PROPERTIES SuspendAll = [true] "},
        CommandCase{"resume_all", resumeAllCommand(), "SET_PROPERTIES ResumeAll = [true] "},
        CommandCase{"properties_request", propertiesRequestCommand(), "SET_PROPERTIES "},
        CommandCase{"mn_pivots_on", chartSwitchCommand(ChartSwitch::PivotsMN, true),
                    "SET_PROPERTIES GraphicPivotM1 = [true] "},
        CommandCase{"mn_pivots_off", chartSwitchCommand(ChartSwitch::PivotsMN, false),
                    "SET_PROPERTIES GraphicPivotM1 = [false] "},
        CommandCase{"res_sup", chartSwitchCommand(ChartSwitch::SupportResistance, true),
                    "SET_PROPERTIES GraphicSR = [true] "},
        CommandCase{"sound_news_and_system", soundMaskCommand(SoundSwitches{true, false, false, true}.mask()),
                    "SET_PROPERTIES Sound = [9] "},
        CommandCase{"next_news", getNewsCommand(), "GET_NEWS "},
        CommandCase{"reread_engines", getEnginesCommand(), "GET_ENGINES "},
        CommandCase{"reread_filters", getSignalFiltersCommand(), "GET_SIGNALFILTERS "}),
    [](const auto& info) { return std::string(info.param.label); });

// chartSwitches() lists the switches with positions rising by one from 2, so FiboMN at position 10
// is the ninth entry.
TEST(ChartSwitches, CaptionPropertyAndPositionAgree) {
    const auto& mn = chartSwitchInfo(ChartSwitch::FiboMN);
    EXPECT_EQ(mn.caption, "MN Fibo");
    EXPECT_EQ(mn.property, "GraphicFiboM1");
    EXPECT_EQ(mn.position, 10);
    int position = 2;
    for (const auto& info : chartSwitches())
        EXPECT_EQ(info.position, position++) << info.caption;
    EXPECT_EQ(chartSwitchInfo(ChartSwitch::CandlePatterns).property, "GraphicCS");
}

// The bits are news 1, signals 2, operations 4 and system 8: 5 is news plus operations, 10 is
// signals plus system, and signals plus operations give 6.
TEST(SoundMask, BitsAreNewsSignalsOperationsSystem) {
    EXPECT_EQ(SoundSwitches::fromMask(5), (SoundSwitches{true, false, true, false}));
    EXPECT_EQ(SoundSwitches::fromMask(10), (SoundSwitches{false, true, false, true}));
    EXPECT_EQ((SoundSwitches{false, true, true, false}).mask(), 6);
}

// "GET_NEWS " has 9 characters; two stars and a NUL make 12 bytes, so the expected string is built
// with an explicit length to keep the NUL.
TEST(Framing, WrapsInStarsAndEndsWithNul) {
    const auto data = framePanelCommand("GET_NEWS ");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), 12u);
    EXPECT_EQ(*data, std::string("*GET_NEWS *\0", 12));
    // An empty text still frames, as two stars and a NUL.
    EXPECT_EQ(framePanelCommand(""), std::string("**\0", 3));
}

// 249 characters is the limit: the sent frame is 249 plus two stars plus the NUL, 252 bytes, and a
// successful send writes no trace line.
TEST(SendPanelCommand, SendsUpTo249CharactersAndRefusesLongerOnesWhole) {
    Recorder link;
    meridan::panel::MemoryTrace trace;
    const ConnectionHandle connection{7};
    const std::string longest(249, 'x');
    EXPECT_EQ(SendPanelCommand(link, connection, longest, trace), SendResult::Sent);
    ASSERT_EQ(link.events.size(), 1u);
    EXPECT_EQ(link.events[0], "send 7 *" + longest + "*" + std::string(1, '\0'));
    EXPECT_TRUE(trace.lines().empty());

    // 250 characters is refused whole; nothing partial goes out, and the trace gives the length
    // and the limit.
    EXPECT_EQ(SendPanelCommand(link, connection, longest + "y", trace), SendResult::Refused);
    // A text holding a NUL is refused, so the only NUL on the wire is the one that ends the frame.
    EXPECT_EQ(SendPanelCommand(link, connection, std::string("A\0B", 3), trace), SendResult::Refused);
    // Still the single event from the first send: neither refused text reached the link.
    EXPECT_EQ(link.events.size(), 1u);
    ASSERT_EQ(trace.lines().size(), 2u);
    EXPECT_NE(trace.lines()[0].find("250 characters, at most 249"), std::string::npos);
    EXPECT_NE(trace.lines()[1].find("NUL"), std::string::npos);
}

// A default ConnectionHandle counts as no connection: the result is NoConnection, with no send and
// no trace line.
TEST(SendPanelCommand, NothingGoesOutWithoutAConnection) {
    Recorder link;
    meridan::panel::MemoryTrace trace;
    EXPECT_EQ(SendPanelCommand(link, ConnectionHandle{}, getNewsCommand(), trace), SendResult::NoConnection);
    EXPECT_TRUE(link.events.empty());
    EXPECT_TRUE(trace.lines().empty());
}

}  // namespace
