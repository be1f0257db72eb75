/*
 * Checks parseCommand against the texts the panel's own formatters produce, comparing verb,
 * target, value and property pairs. Malformed texts must be refused with a reason, and a text may
 * lack its closing star. The strict number parsers and the value word splitter are tested too.
 */
#include "termsim/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "panel/panel_command.h"

namespace meridan::termsim {
namespace {

namespace pc = panel;
using Properties = std::vector<std::pair<std::string, std::string>>;

// Holds one formatter result and the command it must parse to. properties stays empty for verbs
// that carry no key list.
struct CommandCase {
    std::string name;
    std::string sent;  // a command text as the panel's own formatters write it
    Verb verb;
    std::string target;
    std::string value;
    Properties properties = {};
};

class ParseCommandTest : public ::testing::TestWithParam<CommandCase> {};

// The panel frames every command "*%s*"; what arrives must give back the formatter's arguments.
TEST_P(ParseCommandTest, ReadsWhatThePanelWrites) {
    const CommandCase& c = GetParam();
    // The formatters return the text without its frame, so the stars are added here.
    const ParsedCommand parsed = parseCommand("*" + c.sent + "*");
    ASSERT_TRUE(parsed.command) << parsed.error;
    EXPECT_EQ(parsed.command->verb, c.verb);
    // verbName must give back the first word of the sent text, the part before its first space.
    EXPECT_EQ(verbName(parsed.command->verb), c.sent.substr(0, c.sent.find(' ')));
    EXPECT_EQ(parsed.command->target, c.target);
    EXPECT_EQ(parsed.command->value, c.value);
    EXPECT_EQ(parsed.command->properties, c.properties);
}

// Some cases map across: a session Start switch parses to StartAEngine, and the BuySell engine
// switch parses to SuspendEngine with its value inverted. Commands that only carry settings parse
// to SetProperties with an empty target and value.
INSTANTIATE_TEST_SUITE_P(
    PanelFormatters, ParseCommandTest,
    ::testing::Values(
        CommandCase{"start_all_engines", pc::engineSwitchCommand(pc::Switch::Start, -1, true),
                    Verb::StartAEngine, "-1", "1"},
        CommandCase{"exit_engine", pc::engineSwitchCommand(pc::Switch::Exit, 2, false), Verb::ExitAEngine,
                    "2", "0"},
        CommandCase{"suspend_engine_is_inverted", pc::engineSwitchCommand(pc::Switch::BuySell, 0, true),
                    Verb::SuspendEngine, "0", "0"},
        CommandCase{"hedge_engine", pc::engineSwitchCommand(pc::Switch::Hedge, 1, true), Verb::HedgeAEngine,
                    "1", "1"},
        CommandCase{"dehedge_engine", pc::engineSwitchCommand(pc::Switch::DeHedge, 3, false),
                    Verb::DeHedgeAEngine, "3", "0"},
        CommandCase{"session_start_goes_to_engine", pc::sessionSwitchCommand(pc::Switch::Start, "4", true),
                    Verb::StartAEngine, "4", "1"},
        CommandCase{"exit_session_switch", pc::sessionSwitchCommand(pc::Switch::Exit, "17", false),
                    Verb::ExitASession, "17", "0"},
        CommandCase{"suspend_session", pc::suspendSessionCommand("17", true), Verb::SuspendSession, "17",
                    "1"},
        CommandCase{"hedge_session_switch", pc::sessionSwitchCommand(pc::Switch::Hedge, "17", true),
                    Verb::HedgeASession, "17", "1"},
        CommandCase{"dehedge_session_switch", pc::sessionSwitchCommand(pc::Switch::DeHedge, "17", true),
                    Verb::DeHedgeASession, "17", "1"},
        CommandCase{"end_session", pc::exitSessionCommand("9", pc::SessionExit::End), Verb::ExitSession, "9",
                    "-1"},
        CommandCase{"close_sell", pc::closeSessionCommand("9", pc::Side::Sell), Verb::CloseSession, "9", "1"},
        CommandCase{"keep_buy_sell", pc::keepBuySellCommand("9", true), Verb::KeepBuySell, "9", "1"},
        CommandCase{"hedge_sell", pc::hedgeSessionCommand("9", pc::Side::Sell, true), Verb::HedgeSession, "9",
                    "1 1"},
        CommandCase{"orders", pc::dataSessionCommand("9"), Verb::DataSession, "9", "-1"},
        CommandCase{"values", pc::valuesSessionCommand("9"), Verb::ValuesSession, "9", "1"},
        CommandCase{"hedge_magnitude", pc::hedgeMagnitudeCommand("9", "3"), Verb::HedgeMagnitude, "9", "3"},
        CommandCase{"set_flag", pc::setFlagCommand("9", "12 0.2 15 FORWARD "), Verb::SetFlag, "9",
                    "12 0.2 15 FORWARD "},
        CommandCase{"order_panel_buy", pc::orderCommand(pc::Side::Buy, "-1", "0.05", "20", "40"), Verb::Buy,
                    "-1", "0.05 20 40 "},
        CommandCase{"trade_dialog_sell", pc::orderCommand(pc::Side::Sell, "9", "4.000000", "0", "0"),
                    Verb::Sell, "9", "4.000000 0 0 "},
        CommandCase{"exit_all_sell_losses",
                    pc::exitAllCommand(pc::AllSides::Sell, pc::ProfitFilter::BelowZero), Verb::ExitAll, "1",
                    "-1"},
        CommandCase{"release_all", pc::hedgeAllCommand(pc::AllSides::Both, false), Verb::HedgeAll, "2", "0"},
        CommandCase{
            "suspend_all", pc::suspendAllCommand(), Verb::SetProperties, "", "", {{"SuspendAll", "true"}}},
        CommandCase{"properties_request", pc::propertiesRequestCommand(), Verb::SetProperties, "", ""},
        CommandCase{"chart_switch",
                    pc::chartSwitchCommand(pc::ChartSwitch::PivotsMN, false),
                    Verb::SetProperties,
                    "",
                    "",
                    {{"GraphicPivotM1", "false"}}},
        CommandCase{"sound_mask", pc::soundMaskCommand(9), Verb::SetProperties, "", "", {{"Sound", "9"}}},
        CommandCase{"news", pc::getNewsCommand(), Verb::GetNews, "", ""},
        CommandCase{"engines", pc::getEnginesCommand(), Verb::GetEngines, "", ""},
        CommandCase{"filters", pc::getSignalFiltersCommand(), Verb::GetSignalFilters, "", ""}),
    [](const auto& info) { return info.param.name; });

// error is a fragment that must appear somewhat inside the parser's reason.
struct RefusedCase {
    std::string name;
    std::string text;
    std::string error;  // a part of the reason
};

class RefusedCommandTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandTest, SaysWhy) {
    const ParsedCommand parsed = parseCommand(GetParam().text);
    EXPECT_FALSE(parsed.command);
    EXPECT_NE(parsed.error.find(GetParam().error), std::string::npos) << parsed.error;
}

// The reasons cover an empty text, a missing opening star, a verb without a following space, an
// unknown or lower-case verb, a missing "key = [value]" item and a value longer than 250
// characters.
INSTANTIATE_TEST_SUITE_P(
    BadTexts, RefusedCommandTest,
    ::testing::Values(RefusedCase{"empty", "", "empty"}, RefusedCase{"no_star", "GET_NEWS *", "start"},
                      RefusedCase{"verb_without_space", "*GET_NEWS*", "space"},
                      RefusedCase{"unknown_verb", "*LAUNCH x = [1] *", "unknown verb LAUNCH"},
                      RefusedCase{"lower_case_verb", "*get_news *", "unknown verb"},
                      RefusedCase{"no_item", "*STARTAENGINE *", "no \"key = [value]\""},
                      RefusedCase{"value_over_250", "*SETFLAG 1 = [" + std::string(251, '7') + "]*", "250"}),
    [](const auto& info) { return info.param.name; });

// The closing star is optional: the target and value are still read.
TEST(ParseCommand, TakesATextWithoutItsClosingStar) {
    const ParsedCommand parsed = parseCommand("*EXITSESSION 3 = [-1] ");
    ASSERT_TRUE(parsed.command);
    EXPECT_EQ(parsed.command->target, "3");
    EXPECT_EQ(parsed.command->value, "-1");
}

// parseInteger takes one optional sign and digits only. It refuses surrounding spaces, decimals,
// doubled signs and values out of range. parseDecimal refuses commas, trailing text, nan, inf and
// exponents.
TEST(Numbers, WholeTextsOnly) {
    EXPECT_EQ(parseInteger("-1"), -1);
    EXPECT_EQ(parseInteger("+7"), 7);
    for (const char* bad : {"", "1.0", " 1", "1 ", "+-1", "x", "99999999999999999999"})
        EXPECT_EQ(parseInteger(bad), std::nullopt) << bad;
    EXPECT_EQ(parseDecimal("0.05"), 0.05);
    EXPECT_EQ(parseDecimal("4.000000"), 4.0);
    EXPECT_EQ(parseDecimal("-1"), -1.0);
    for (const char* bad : {"", "1,5", "0.05x", "nan", "inf", "1e3", "--1"})
        EXPECT_EQ(parseDecimal(bad), std::nullopt) << bad;
}

// Each single space ends a word, so two spaces in a row give an empty word. One trailing space
// closes the list without adding an empty word, and an empty text has no words.
TEST(ValueWords, SingleSpacesSeparateAndATrailingOneEnds) {
    using W = std::vector<std::string_view>;
    EXPECT_EQ(valueWords("0.05 20 40 "), (W{"0.05", "20", "40"}));
    EXPECT_EQ(valueWords("12  15 X "), (W{"12", "", "15", "X"}));
    EXPECT_EQ(valueWords("-1"), (W{"-1"}));
    EXPECT_EQ(valueWords(""), W{});
}

}  // namespace
}  // namespace meridan::termsim
