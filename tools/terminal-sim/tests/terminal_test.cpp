/*
 * Checks the simulated trading terminal from the panel's side. The fixture writes an engines file
 * into a temporary folder and builds a Terminal from a seed, a rules library and the start time
 * kT0, collecting its notes. Tests then drive it in two ways: apply() for panel commands, always
 * sent at kQuiet, and tick(time) for the market and the rules. They check the verbs and items of
 * the reply texts, and the sessions, orders, account and files. A parameterized table runs each
 * command against three sessions opened on the first tick. Later tests cover rereading files,
 * trading by scripted rules, snapshot consistency under the real rules library, and
 * reproducibility by seed.
 */
#include "termsim/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/text_util.h"
#include "panel/terminal_text.h"
#include "panel_recorder.h"
#include "platform/textfile.h"
#include "test_support.h"

namespace meridan::termsim {
namespace {

using designer::EngineRecord;
using Texts = std::vector<std::string>;

// Times whose last digit tells the scripted rules what to fire (tests/fake_rules.cpp): 1 starts every
// engine, 2 BUY and SELL, 3 the side exits, 4 EXIT, 5 the hedges, 6 the dehedges, 0 nothing.
constexpr std::int64_t kT0 = 1700000000;
// Used as the first tick in most tests so that sessions open; the "orders" case expects this value
// as the open time of session 3's orders.
constexpr std::int64_t kStart = kT0 + 1;
// Ends in 0, so a command applied at this time fires no rule, and its replies come from the
// command alone.
constexpr std::int64_t kQuiet = kT0 + 10;

// Tests compare replies by their first word as splitTerminalText splits it; the arguments are
// dropped here.
std::string verbOf(const std::string& text) {
    return std::string(panel::splitTerminalText(text).verb);
}

// Keeps the order of the texts, so a whole reply can be compared against an expected verb sequence
// at once.
Texts verbs(const Texts& texts) {
    Texts out;
    for (const auto& t : texts)
        out.push_back(verbOf(t));
    return out;
}

// Returns a pointer into texts for the first text with that verb, or nullptr when none has it;
// texts must still exist while the pointer is used.
const std::string* find(const Texts& texts, std::string_view verb) {
    for (const auto& t : texts) {
        if (verbOf(t) == verb)
            return &t;
    }
    return nullptr;
}

// The value of the first item with that key.
std::string itemOf(const std::string& text, std::string_view key) {
    // Items are scanned from the arguments only, after the verb has been split off.
    for (const auto& item : panel::scanItems(panel::splitTerminalText(text).arguments)) {
        if (item.key == key)
            return std::string(item.value);
    }
    // The key was not found among the items.
    return "<none>";
}

// Collects the flag tokens from every item in argument order; the tests index the result by engine
// row, so tokens[2] belongs to engine row 2.
std::vector<panel::EngineFlagToken> engineFlagTokens(const std::string& text) {
    std::vector<panel::EngineFlagToken> tokens;
    for (const auto& item : panel::scanItems(panel::splitTerminalText(text).arguments)) {
        for (const auto& token : panel::parseEngineFlagTokens(item.value))
            tokens.push_back(token);
    }
    return tokens;
}

// Counts only orders still open on that side; with the default hedge=false, hedge orders are left
// out, so ordinary and hedge orders are counted apart.
int openOrders(const Session& s, Side side, bool hedge = false) {
    return static_cast<int>(std::count_if(s.orders.begin(), s.orders.end(), [&](const Order& o) {
        return !o.closed && o.side == side && o.hedge == hedge;
    }));
}

// Fixture shared by every test below. Each test gets a fresh temporary folder, a fresh terminal
// and an empty notes list.
class TerminalTest : public ::testing::Test {
  protected:
    // Folder that receives the engines file and the other files the terminal reads and writes.
    test::TempDir dir;
    // Every note the terminal passes to its note callback, in order.
    std::vector<std::string> notes;
    std::unique_ptr<Terminal> terminal;

    // Writes the engine records first, because the terminal reads the engines file while it is
    // built. The defaults are the scripted rules and seed 1.
    void start(const std::vector<EngineRecord>& engines, const char* library = TERMSIM_SCRIPTED_RULES,
               std::uint64_t seed = 1) {
        test::writeEngines(dir.path(), engines);
        terminal = makeTerminal(library, seed);
    }

    // Also used directly to build extra terminals over the same folder, or one with a different
    // library. Those share the fixture's engines file and notes list.
    std::unique_ptr<Terminal> makeTerminal(const char* library, std::uint64_t seed = 1) {
        TerminalSetup setup;
        // Setting folder, seed and start time fully defines the run; the last test depends on this
        // to compare two terminals tick by tick.
        setup.folder = dir.path();
        setup.seed = seed;
        setup.startTime = kT0;
        // A null library gives an empty RulesHost, meaning a terminal without any rules.
        auto t =
            std::make_unique<Terminal>(setup, library != nullptr ? RulesHost::load(library) : RulesHost{});
        // The callback captures the fixture, so every terminal built here must not outlive it; the
        // callback is set before loadFiles so anything loading reports is captured.
        t->setNotes([this](std::string_view note) { notes.emplace_back(note); });
        t->loadFiles();
        return t;
    }

    // B BUY, B SELL and D BUYSELL, one session each after the first tick: sessions 1, 2 and 3.
    void startThreeSessions() {
        start({test::engine("B", "BUY"), test::engine("B", "SELL"), test::engine("D", "BUYSELL")});
        // kStart ends in 1, so this tick fires the start rule of every engine.
        terminal->tick(kStart);
        // An ASSERT inside a void helper returns from the helper only; the test body still runs
        // after it.
        ASSERT_EQ(terminal->sessions().size(), 3u);
    }

    // Every command is applied at kQuiet, so no rule fires alongside it.
    Texts send(std::string_view text) { return terminal->apply(test::command(text), kQuiet); }

    // Throws rather than returning null, so tests can chain member access; gtest reports the
    // exception as a failure of the test.
    const Session& session(int number) {
        const Session* s = terminal->session(number);
        if (s == nullptr)
            throw std::runtime_error("no session " + std::to_string(number));
        return *s;
    }
};

// ---- Commands ------------------------------------------------------------------------------------------

struct CommandCase {
    // Used as the gtest parameter name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    Texts before;  // commands carried out first
    std::string command;
    Texts replies;  // verbs of the answer, in order
    // May be null, in which case only the reply verbs are checked; it receives the terminal and
    // every reply text.
    std::function<void(const Terminal&, const Texts&)> check;
};

class CommandTest : public TerminalTest, public ::testing::WithParamInterface<CommandCase> {};

// Every case starts from the same three sessions: 1 is B BUY on engine row 0, 2 is B SELL on row
// 1, and 3 is D BUYSELL on row 2.
TEST_P(CommandTest, ChangesTheTerminalAndAnswers) {
    startThreeSessions();
    const CommandCase& c = GetParam();
    // Replies to the setup commands are ignored; only their effect on the terminal matters.
    for (const auto& text : c.before)
        send(text);
    const Texts replies = send(c.command);
    // On a mismatch, the first reply is printed so that a refusal's code is visible.
    EXPECT_EQ(verbs(replies), c.replies) << (replies.empty() ? "" : replies.front());
    if (c.check)
        c.check(*terminal, replies);
}

// Same lookup as the fixture's session(), for check lambdas that only get a const Terminal.
const Session& at(const Terminal& t, int number) {
    const Session* s = t.session(number);
    if (s == nullptr)
        throw std::runtime_error("no session " + std::to_string(number));
    return *s;
}

// A refusal is read from the Code item of the last reply. rfind at position 0 tests that the code
// starts with "Refused ", and part must appear anywhere in it.
void refusedWith(const Texts& replies, std::string_view part) {
    // ASSERT here ends only this helper, so a test with an empty reply still runs its remaining
    // checks.
    ASSERT_FALSE(replies.empty());
    const std::string code = itemOf(replies.back(), "Code");
    EXPECT_EQ(code.rfind("Refused ", 0), 0u) << code;
    EXPECT_NE(code.find(part), std::string::npos) << code;
}

// Each refused command answers with exactly one SYSTEM text.
const Texts kRefused = {"SYSTEM"};

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    ::testing::
        Values(
            CommandCase{"start_switch_of_one_engine",
                        {},
                        "STARTAENGINE 1 = [0] ",
                        {"ENGINEFLAGS"},
                        [](const Terminal& t, const Texts& r) {
                            // Only engine row 1 loses its start switch; row 0 keeps it.
                            EXPECT_FALSE(t.engines()[1].start);
                            EXPECT_TRUE(t.engines()[0].start);
                            const auto tokens = engineFlagTokens(r[0]);
                            ASSERT_EQ(tokens.size(), 3u);
                            // The low five bits of each token are switch bits. Row 0 has its
                            // defaults 1|2|4, and row 1 has 2|4, so bit 1 is the start switch.
                            EXPECT_EQ(tokens[1].mask() & 31, 2u | 4u);
                            EXPECT_EQ(tokens[0].mask() & 31, 1u | 2u | 4u);
                            // Above the five switch bits, row 0 reports exactly kFollowEngineBits.
                            EXPECT_EQ(tokens[0].mask() & ~std::uint64_t{31}, kFollowEngineBits);
                        }},
            CommandCase{"suspend_every_engine",
                        {},
                        "SUSPENDENGINE -1 = [1] ",
                        {"ENGINEFLAGS"},
                        [](const Terminal& t, const Texts&) {
                            // Row -1 addresses every engine, and suspending an engine also clears
                            // buySellAuto on each of its sessions.
                            for (const auto& e : t.engines())
                                EXPECT_FALSE(e.buySell);
                            for (const auto& s : t.sessions())
                                EXPECT_FALSE(s.buySellAuto);
                        }},
            CommandCase{"engine_switch_reaches_its_sessions",
                        {},
                        "EXITAENGINE 2 = [0] ",
                        {"ENGINEFLAGS"},
                        [](const Terminal& t, const Texts&) {
                            // Engine row 2 owns only session 3, so session 3 follows that engine's
                            // exit switch and session 1 keeps its own.
                            EXPECT_FALSE(t.engines()[2].exit);
                            EXPECT_FALSE(at(t, 3).exitAuto);
                            EXPECT_TRUE(at(t, 1).exitAuto);
                        }},
            CommandCase{"hedge_switch_of_every_engine",
                        {},
                        "HEDGEAENGINE -1 = [1] ",
                        {"ENGINEFLAGS"},
                        [](const Terminal& t, const Texts&) {
                            for (const auto& s : t.sessions())
                                EXPECT_TRUE(s.hedgeAuto);
                        }},
            CommandCase{"unknown_engine_row",
                        {},
                        "STARTAENGINE 3 = [1] ",
                        kRefused,
                        [](const Terminal&, const Texts& r) { refusedWith(r, "no engine row 3"); }},
            CommandCase{"switch_value_not_a_flag",
                        {},
                        "DEHEDGEAENGINE 0 = [yes] ",
                        kRefused,
                        [](const Terminal&, const Texts& r) { refusedWith(r, "1 or 0"); }},
            CommandCase{"session_exit_switch",
                        {},
                        "EXITASESSION 3 = [0] ",
                        {},
                        [](const Terminal& t, const Texts&) {
                            // Switching a session does not reach back to its engine; row 2 keeps
                            // exit on.
                            EXPECT_FALSE(at(t, 3).exitAuto);
                            EXPECT_TRUE(t.engines()[2].exit);
                        }},
            CommandCase{"session_suspend",
                        {},
                        "SUSPENDSESSION 3 = [1] ",
                        {},
                        [](const Terminal& t, const Texts&) { EXPECT_FALSE(at(t, 3).buySellAuto); }},
            CommandCase{"session_restart",
                        {"SUSPENDSESSION 3 = [1] "},
                        "SUSPENDSESSION 3 = [0] ",
                        {},
                        [](const Terminal& t, const Texts&) { EXPECT_TRUE(at(t, 3).buySellAuto); }},
            CommandCase{"session_dehedge_switch",
                        {},
                        "DEHEDGEASESSION 2 = [1] ",
                        {},
                        [](const Terminal& t, const Texts&) { EXPECT_TRUE(at(t, 2).deHedgeAuto); }},
            CommandCase{"end_session",
                        {},
                        "EXITSESSION 3 = [-1] ",
                        {"OPERATION", "SOUND"},
                        [](const Terminal& t, const Texts& r) {
                            // Value -1 ends both sides at once; the session is gone and the
                            // operation is named after it.
                            EXPECT_EQ(t.session(3), nullptr);
                            EXPECT_EQ(itemOf(r[0], "Code"), "EXIT session 3");
                            // Spread and commission: ending at once costs money, booked to the balance.
                            EXPECT_LT(t.account().balance, 10000.0);
                            EXPECT_NEAR(t.account().equity, t.account().balance + t.account().profit, 1e-9);
                        }},
            CommandCase{"exit_buy_side",
                        {},
                        "EXITSESSION 3 = [0] ",
                        {"OPERATION"},
                        [](const Terminal& t, const Texts& r) {
                            // Value 0 exits the buy side only: its order closes and the side is
                            // marked exited, while the sell order stays open.
                            const Session& s = at(t, 3);
                            EXPECT_TRUE(s.exitedBuy);
                            EXPECT_FALSE(s.exitedSell);
                            EXPECT_EQ(openOrders(s, Side::Buy), 0);
                            EXPECT_EQ(openOrders(s, Side::Sell), 1);
                            // A side exit names the side in its code.
                            EXPECT_EQ(itemOf(r[0], "Code"), "EXIT BUY session 3");
                        }},
            CommandCase{"exiting_the_last_side_ends",
                        {"EXITSESSION 3 = [0] "},
                        "EXITSESSION 3 = [1] ",
                        {"OPERATION", "OPERATION", "SOUND"},
                        [](const Terminal& t, const Texts&) { EXPECT_EQ(t.session(3), nullptr); }},
            CommandCase{"exit_a_side_the_session_lacks",
                        {},
                        "EXITSESSION 1 = [1] ",
                        kRefused,
                        [](const Terminal& t, const Texts& r) {
                            // Session 1 comes from a BUY engine, so it has no sell side to exit,
                            // and the session stays.
                            refusedWith(r, "no SELL side");
                            EXPECT_NE(t.session(1), nullptr);
                        }},
            CommandCase{"close_sell_side_keeps_it",
                        {},
                        "CLOSESESSION 3 = [1] ",
                        {"OPERATION"},
                        [](const Terminal& t, const Texts&) {
                            // Closing differs from exiting: the side's orders close, but the side
                            // stays active and is not marked exited, so it can trade again.
                            const Session& s = at(t, 3);
                            EXPECT_EQ(openOrders(s, Side::Sell), 0);
                            EXPECT_FALSE(s.exitedSell);
                            EXPECT_TRUE(s.sideActive(Side::Sell));
                        }},
            CommandCase{"unknown_session",
                        {},
                        "CLOSESESSION 99 = [0] ",
                        kRefused,
                        [](const Terminal&, const Texts& r) { refusedWith(r, "no running session 99"); }},
            CommandCase{"keep_buy_sell",
                        {},
                        "KBSSESSION 3 = [1] ",
                        {},
                        [](const Terminal& t, const Texts&) {
                            // The switch is stored as a session override of property 22 and reads
                            // back as TRUE.
                            EXPECT_EQ(at(t, 3).property(22), "TRUE");
                            EXPECT_EQ(at(t, 3).overrides.count(22), 1u);
                        }},
            CommandCase{"hedge_buy_side",
                        {},
                        "HEDGESESSION 1 = [0 1] ",
                        {"OPERATION"},
                        [](const Terminal& t, const Texts&) {
                            // The first number picks the side (0 buy) and the second hedges (1) or
                            // releases (0). A buy side is hedged by a sell order marked hedge that
                            // covers Buy with the same lots as the first order.
                            const Session& s = at(t, 1);
                            ASSERT_EQ(openOrders(s, Side::Sell, true), 1);
                            const Order& hedge = s.orders.back();
                            EXPECT_EQ(hedge.covers, Side::Buy);
                            EXPECT_EQ(hedge.lots, s.orders.front().lots);
                            // Snapshot rows name the session as text; only session "1" is checked
                            // for hedge type 1.
                            for (const auto& f : t.snapshot().sessions) {
                                if (f.session == "1") {
                                    EXPECT_EQ(f.hedgeType, 1);
                                }
                            }
                        }},
            CommandCase{"dehedge_buy_side",
                        {"HEDGESESSION 1 = [0 1] "},
                        "HEDGESESSION 1 = [0 0] ",
                        {"OPERATION"},
                        [](const Terminal& t, const Texts&) {
                            // Releasing closes the hedge order, so no open sell hedge is left.
                            EXPECT_EQ(openOrders(at(t, 1), Side::Sell, true), 0);
                        }},
            CommandCase{"dehedge_what_is_not_hedged",
                        {},
                        "HEDGESESSION 1 = [0 0] ",
                        {"SYSTEM"},
                        [](const Terminal& t, const Texts& r) {
                            // Releasing an unhedged side is answered with a SYSTEM text that
                            // carries "not hedged", and it adds no order.
                            EXPECT_NE(itemOf(r[0], "Code").find("not hedged"), std::string::npos);
                            EXPECT_EQ(at(t, 1).orders.size(), 1u);
                        }},
            CommandCase{"hedge_value_malformed", {}, "HEDGESESSION 1 = [0] ", kRefused, nullptr},
            CommandCase{"hedge_magnitude",
                        {},
                        "HMSESSION 3 = [3] ",
                        {},
                        [](const Terminal& t, const Texts&) { EXPECT_EQ(at(t, 3).property(26), "3"); }},
            CommandCase{"hedge_magnitude_out_of_range",
                        {},
                        "HMSESSION 3 = [9] ",
                        kRefused,
                        [](const Terminal& t, const Texts&) { EXPECT_EQ(at(t, 3).property(26), "1"); }},
            CommandCase{"orders",
                        {},
                        "DATASESSION 3 = [-1] ",
                        {"DATA"},
                        [](const Terminal& t, const Texts& r) {
                            // Session 3 holds one buy and one sell order, giving two records of
                            // positional fields. Field 0 is the session number, 3 the ticket, 4
                            // the open time, 6 the lots, 7 the symbol and 8 the open price to 5
                            // digits; field 5 is 0 for the buy and 1 for the sell.
                            const auto records =
                                panel::parseDataRecords(panel::splitTerminalText(r[0]).arguments);
                            ASSERT_EQ(records.size(), 2u);
                            const Order& buy = at(t, 3).orders[0];
                            EXPECT_EQ(records[0][0], "3");
                            EXPECT_EQ(records[0][1], "0");
                            EXPECT_EQ(records[0][2], "67");
                            EXPECT_EQ(records[0][3], std::to_string(buy.ticket));
                            EXPECT_EQ(records[0][4], std::to_string(kStart));
                            EXPECT_EQ(records[0][5], "0");
                            EXPECT_EQ(records[0][6], "0.10");
                            EXPECT_EQ(records[0][7], "EURUSD");
                            EXPECT_EQ(records[0][8], fixed(buy.openPrice, 5));
                            EXPECT_EQ(records[0][12], "-0.70");
                            EXPECT_EQ(records[1][5], "1");
                        }},
            CommandCase{"values_answer",
                        {"SETFLAG 3 = [12 0.2 15 FORWARD ]"},
                        "VALUESSESSION 3 = [1] ",
                        {"ENGINEFLAGS", "SESSION"},
                        [](const Terminal& t, const Texts& r) {
                            // The answer holds one flags text for every engine row, followed by
                            // the session's values.
                            const auto tokens = engineFlagTokens(r[0]);
                            ASSERT_EQ(tokens.size(), 3u);
                            // Row 2 is the session's engine: its own values clear their bits.
                            const std::uint64_t cleared = (std::uint64_t{1} << 12) | (std::uint64_t{1} << 15);
                            EXPECT_EQ(tokens[2].mask(), t.engineMask(2) & ~cleared);
                            // Rows of other engines are reported unchanged.
                            EXPECT_EQ(tokens[1].mask(), t.engineMask(1));
                            EXPECT_EQ(itemOf(r[1], "Session"), "3");
                            EXPECT_EQ(itemOf(r[1], "5"), "2");  // BUYSELL
                            EXPECT_EQ(itemOf(r[1], "6"), "3");  // D
                            EXPECT_EQ(itemOf(r[1], "7"), "3");  // buy rule D
                            EXPECT_EQ(itemOf(r[1], "12"), "0.2");
                            EXPECT_EQ(itemOf(r[1], "15"), "1");  // FORWARD
                            EXPECT_EQ(itemOf(r[1], "23"), "2");  // EXITANY
                            EXPECT_EQ(itemOf(r[1], "25"), "-1");
                            EXPECT_EQ(itemOf(r[1], "49"), "2");
                        }},
            CommandCase{"set_flag",
                        {},
                        "SETFLAG 3 = [12 0.2 15 FORWARD ]",
                        {"SYSTEM"},
                        [](const Terminal& t, const Texts&) {
                            // Values are read back as given, including names such as FORWARD.
                            EXPECT_EQ(at(t, 3).property(12), "0.2");
                            EXPECT_EQ(at(t, 3).property(15), "FORWARD");
                            EXPECT_EQ(at(t, 3).property(13), "3.2");
                        }},
            CommandCase{"set_flag_takes_codes",
                        {},
                        "SETFLAG 3 = [15 1 7 -1 23 0 ]",
                        {"SYSTEM"},
                        [](const Terminal& t, const Texts&) {
                            // Numeric codes are accepted in place of names and read back as names:
                            // 15 = 1 gives FORWARD and 23 = 0 gives EXITBUYFIRST.
                            EXPECT_EQ(at(t, 3).property(15), "FORWARD");
                            EXPECT_EQ(at(t, 3).property(7), "-1");
                            EXPECT_EQ(at(t, 3).property(23), "EXITBUYFIRST");
                        }},
            CommandCase{"set_flag_again_replaces",
                        {"SETFLAG 3 = [12 0.2 ]"},
                        "SETFLAG 3 = [14 9 ]",
                        {"SYSTEM"},
                        [](const Terminal& t, const Texts&) {
                            // A second SETFLAG replaces the whole set of overrides rather than
                            // adding to it, so property 12 drops back to the engine's 0.1.
                            EXPECT_EQ(at(t, 3).property(12), "0.1");  // follows the engine again
                            EXPECT_EQ(at(t, 3).property(14), "9");
                        }},
            CommandCase{"set_flag_bad_name_keeps_the_old_values",
                        {"SETFLAG 3 = [12 0.2 ]"},
                        "SETFLAG 3 = [12 0.3 15 SIDEWAYS ]",
                        kRefused,
                        [](const Terminal& t, const Texts& r) {
                            // The refusal names the bad property, and the whole command is
                            // rejected: property 12 keeps 0.2 and never takes 0.3.
                            refusedWith(r, "15");
                            EXPECT_EQ(at(t, 3).property(12), "0.2");
                        }},
            CommandCase{"set_flag_start_rule_is_fixed", {}, "SETFLAG 3 = [6 A ]", kRefused, nullptr},
            // 2^32 + 1 would read as code 1 if it were cut to 32 bits.
            CommandCase{"set_flag_code_out_of_range", {}, "SETFLAG 3 = [15 4294967297 ]", kRefused, nullptr},
            CommandCase{"set_flag_rule_S_is_no_entry_rule", {}, "SETFLAG 3 = [7 S ]", kRefused, nullptr},
            CommandCase{"set_flag_empty_value", {}, "SETFLAG 3 = [12  15 ANY ]", kRefused, nullptr},
            CommandCase{"set_flag_number_expected", {}, "SETFLAG 3 = [19 ten ]", kRefused, nullptr},
            CommandCase{"buy_from_the_order_panel",
                        {},
                        "BUY -1 = [0.05 20 40 ]",
                        {"SOUND", "OPERATION"},
                        [](const Terminal& t, const Texts&) {
                            // BUY on row -1 opens a new session, number 4, with no engine and the
                            // manual start rule.
                            const Session& s = at(t, 4);
                            EXPECT_FALSE(s.engine);
                            EXPECT_EQ(s.startRule, kManualStartRule);
                            EXPECT_EQ(s.operation, 0);
                            ASSERT_EQ(s.orders.size(), 1u);
                            const Order& o = s.orders[0];
                            EXPECT_EQ(o.lots, 0.05);
                            EXPECT_EQ(o.openPrice, t.quote().ask);
                            // Stops are given in pips and measured from the ask: 20 pips gives
                            // 0.0020 below and 40 pips gives 0.0040 above, so a pip is 0.0001
                            // here.
                            EXPECT_NEAR(o.stopLoss, o.openPrice - 0.0020, 1e-9);
                            EXPECT_NEAR(o.takeProfit, o.openPrice + 0.0040, 1e-9);
                        }},
            CommandCase{"sell_from_the_order_panel",
                        {},
                        "SELL -1 = [1.00 0 0 ]",
                        {"SOUND", "OPERATION"},
                        [](const Terminal& t, const Texts&) {
                            // A sell opens at the bid, and a stop of 0 means no stop loss is set.
                            const Order& o = at(t, 4).orders.at(0);
                            EXPECT_EQ(o.side, Side::Sell);
                            EXPECT_EQ(o.openPrice, t.quote().bid);
                            EXPECT_EQ(o.stopLoss, 0.0);
                        }},
            CommandCase{"trade_dialog_buy_adds_to_its_session",
                        {},
                        "BUY 3 = [0.300000 0 0 ]",
                        {"OPERATION"},
                        [](const Terminal& t, const Texts&) {
                            // A BUY on an existing session adds to it. The 0.3 lots from
                            // "0.300000" make a second open buy order.
                            EXPECT_EQ(openOrders(at(t, 3), Side::Buy), 2);
                            EXPECT_EQ(at(t, 3).orders.back().lots, 0.3);
                        }},
            CommandCase{"sell_on_a_buy_session",
                        {},
                        "SELL 1 = [0.1 0 0 ]",
                        kRefused,
                        [](const Terminal& t, const Texts&) { EXPECT_EQ(at(t, 1).orders.size(), 1u); }},
            CommandCase{"volume_zero",
                        {},
                        "BUY -1 = [0 0 0 ]",
                        kRefused,
                        [](const Terminal& t, const Texts&) { EXPECT_EQ(t.sessions().size(), 3u); }},
            CommandCase{"volume_not_a_number", {}, "BUY -1 = [abc 0 0 ]", kRefused, nullptr},
            CommandCase{"negative_stop_loss", {}, "BUY -1 = [0.1 -5 0 ]", kRefused, nullptr},
            CommandCase{"exit_all_buy",
                        {},
                        "EXITALLENGINE 0 = [0] ",
                        {"OPERATION", "OPERATION", "OPERATION", "SOUND"},
                        [](const Terminal& t, const Texts&) {
                            // Row 0 exits the buy side of every session: session 1 (BUY only)
                            // ends, session 2 (SELL only) is untouched, and session 3 loses its
                            // buy side.
                            EXPECT_EQ(t.session(1), nullptr);
                            EXPECT_NE(t.session(2), nullptr);
                            EXPECT_TRUE(at(t, 3).exitedBuy);
                        }},
            CommandCase{"exit_all",
                        {},
                        "EXITALLENGINE 2 = [0] ",
                        {"OPERATION", "OPERATION", "OPERATION", "OPERATION", "OPERATION", "SOUND",
                         "OPERATION", "SOUND", "OPERATION", "SOUND"},
                        [](const Terminal& t, const Texts&) { EXPECT_TRUE(t.sessions().empty()); }},
            // Just opened, every position has lost its spread and commission.
            CommandCase{"exit_all_only_winners",
                        {},
                        "EXITALLENGINE 2 = [1] ",
                        {},
                        [](const Terminal& t, const Texts&) {
                            // Filter 1 closes only winners; since every order is still losing,
                            // nothing closes.
                            for (const auto& s : t.sessions())
                                EXPECT_TRUE(std::none_of(s.orders.begin(), s.orders.end(),
                                                         [](const Order& o) { return o.closed; }));
                        }},
            CommandCase{"exit_all_only_losers",
                        {},
                        "EXITALLENGINE 2 = [-1] ",
                        {},
                        [](const Terminal& t, const Texts&) {
                            // Filter -1 closes every losing order, which here is every order, yet
                            // all three sessions remain.
                            ASSERT_EQ(t.sessions().size(), 3u);
                            for (const auto& s : t.sessions())
                                EXPECT_TRUE(std::all_of(s.orders.begin(), s.orders.end(),
                                                        [](const Order& o) { return o.closed; }));
                        }},
            CommandCase{"exit_all_bad_filter", {}, "EXITALLENGINE 2 = [2] ", kRefused, nullptr},
            CommandCase{"hedge_all_buy",
                        {},
                        "HEDGEALLENGINE 0 = [1] ",
                        {"OPERATION", "OPERATION"},
                        [](const Terminal& t, const Texts&) {
                            // Row 0 hedges buy sides only, so sessions 1 and 3 each get a sell
                            // hedge and session 2 gets none.
                            EXPECT_EQ(openOrders(at(t, 1), Side::Sell, true), 1);
                            EXPECT_EQ(openOrders(at(t, 3), Side::Sell, true), 1);
                            EXPECT_EQ(openOrders(at(t, 2), Side::Buy, true), 0);
                        }},
            CommandCase{"release_all",
                        {"HEDGEALLENGINE 2 = [1] "},
                        "HEDGEALLENGINE 2 = [0] ",
                        {"OPERATION", "OPERATION", "OPERATION", "OPERATION"},
                        [](const Terminal& t, const Texts&) {
                            // After both sides of every session were hedged, releasing all closes
                            // the four hedges, one OPERATION each.
                            for (const auto& s : t.sessions())
                                EXPECT_EQ(openOrders(s, Side::Buy, true) + openOrders(s, Side::Sell, true),
                                          0);
                        }},
            CommandCase{"properties_request",
                        {},
                        "SET_PROPERTIES ",
                        {"SET_PROPERTIES", "ENGINEFLAGS"},
                        [](const Terminal& t, const Texts& r) {
                            // SET_PROPERTIES without items is a request, answered with the
                            // properties and the engine flags.
                            EXPECT_EQ(itemOf(r[0], "TerminalPath"), t.properties().path);
                        }},
            CommandCase{"sound_mask",
                        {},
                        "SET_PROPERTIES Sound = [9] ",
                        {},
                        [](const Terminal& t, const Texts&) { EXPECT_EQ(t.properties().soundMask, 9); }},
            CommandCase{"chart_switch",
                        {},
                        "SET_PROPERTIES GraphicSR = [false] ",
                        {},
                        [](const Terminal& t, const Texts&) { EXPECT_FALSE(t.properties().charts[1]); }},
            CommandCase{"suspend_all",
                        {},
                        "SET_PROPERTIES SuspendAll = [true] ",
                        {"ENGINEFLAGS", "SYSTEM"},
                        [](const Terminal& t, const Texts&) {
                            // SuspendAll suspends every engine and, through them, every session.
                            for (const auto& e : t.engines())
                                EXPECT_FALSE(e.buySell);
                            for (const auto& s : t.sessions())
                                EXPECT_FALSE(s.buySellAuto);
                        }},
            CommandCase{"resume_all",
                        {"SET_PROPERTIES SuspendAll = [true] "},
                        "SET_PROPERTIES ResumeAll = [true] ",
                        {"ENGINEFLAGS", "SYSTEM"},
                        [](const Terminal& t, const Texts&) {
                            // ResumeAll after SuspendAll gives every session its buySellAuto back.
                            for (const auto& s : t.sessions())
                                EXPECT_TRUE(s.buySellAuto);
                        }},
            CommandCase{"unknown_property", {}, "SET_PROPERTIES Volume = [1] ", kRefused, nullptr},
            CommandCase{"sound_mask_out_of_range",
                        {},
                        "SET_PROPERTIES Sound = [16] ",
                        kRefused,
                        [](const Terminal& t, const Texts&) { EXPECT_EQ(t.properties().soundMask, 0); }},
            CommandCase{"news", {}, "GET_NEWS ", {"NEWS"}, nullptr}),
    [](const auto& info) { return info.param.name; });

// ---- Files ---------------------------------------------------------------------------------------------

TEST_F(TerminalTest, EnginesFileIsReadAgainOnRequest) {
    // Row 2 (D BUYSELL) has its start switch turned off before the file is rewritten, so the test
    // can show that the switch moves with the engine.
    startThreeSessions();
    send("STARTAENGINE 2 = [0] ");
    // The panel's editor removed B SELL and moved D BUYSELL to the top.
    test::writeEngines(dir.path(), {test::engine("D", "BUYSELL"), test::engine("B", "BUY")});
    // The engines file is read again only when the panel sends this command.
    const Texts replies = send("GET_ENGINES ");
    ASSERT_NE(find(replies, "SYSTEM"), nullptr);
    EXPECT_EQ(itemOf(*find(replies, "SYSTEM"), "Code"), "Engines file read: 2 engines");
    ASSERT_NE(find(replies, "ENGINEFLAGS"), nullptr);
    ASSERT_EQ(terminal->engines().size(), 2u);
    // An engine keeps its switches; its sessions follow it to its new row; a removed engine's session ends.
    EXPECT_FALSE(terminal->engines()[0].start);
    EXPECT_TRUE(terminal->engines()[1].start);
    // Engines are matched across the reread: D keeps its switches on its new row 0 and takes
    // session 3 along, B BUY moves to row 1, and B SELL's session 2 ends.
    EXPECT_EQ(session(3).engine, std::size_t{0});
    EXPECT_EQ(session(1).engine, std::size_t{1});
    EXPECT_EQ(terminal->session(2), nullptr);
}

// Values changed in the engines file reach the sessions on reread. B_ILOT shows as property 12,
// while property 14, overridden by SETFLAG, stays 9 despite B_MAXCOUNT 12.
TEST_F(TerminalTest, SessionsTakeTheEnginesNewValues) {
    startThreeSessions();
    send("SETFLAG 3 = [14 9 ]");
    EngineRecord changed = test::engine("D", "BUYSELL");
    changed.setField(designer::B_ILOT, "0.5");
    changed.setField(designer::B_MAXCOUNT, "12");
    test::writeEngines(dir.path(), {test::engine("B", "BUY"), test::engine("B", "SELL"), changed});
    send("GET_ENGINES ");
    EXPECT_EQ(session(3).property(12), "0.5");
    EXPECT_EQ(session(3).property(14), "9");  // set for the session alone
}

TEST_F(TerminalTest, AMissingEnginesFileKeepsTheEngines) {
    startThreeSessions();
    // Removes the file so that the reread fails.
    std::filesystem::remove(dir.files() / designer::kEnginesFileName);
    const Texts replies = send("GET_ENGINES ");
    // A failed reread answers with one SYSTEM text and keeps the engines already loaded.
    EXPECT_EQ(verbs(replies), Texts{"SYSTEM"});
    EXPECT_NE(itemOf(replies[0], "Code").find("Can't open Engines File"), std::string::npos);
    EXPECT_EQ(terminal->engines().size(), 3u);
}

TEST_F(TerminalTest, SignalFiltersAreReadByName) {
    startThreeSessions();
    // Columns are matched by the header names, and rows by object and signal name. The NOSUCH row
    // names nothing known, and the RSI row has only its M1 column.
    ASSERT_TRUE(textfile::write(dir.files() / kSignalFiltersFileName,
                                "OBJECT,SIGNAL,M1,M5,M15,M30,H1,H4,D1,MN,W1\n"
                                "SUPERTREND,TREND_UP,0,0,0,0,0,1,1,0,0\n"
                                "NOSUCH,TREND_UP,1,1,1,1,1,1,1,1,1\n"
                                "RSI,OVERBOUGHT,1\n"));
    const Texts replies = send("GET_SIGNALFILTERS ");
    // Two rows are read, and two issues are recorded along the way.
    EXPECT_EQ(itemOf(replies.at(0), "Code"), "Signal filters read: 2 rows");
    const SignalFilters& f = terminal->signalFilters();
    // The last argument is a column counting from M1 as 0. SUPERTREND TREND_UP allows 5 (H4) and 6
    // (D1) but not 4 (H1); RSI OVERBOUGHT allows only 0 (M1).
    EXPECT_TRUE(f.allows(53, 18, 5));
    EXPECT_TRUE(f.allows(53, 18, 6));
    EXPECT_FALSE(f.allows(53, 18, 4));
    EXPECT_TRUE(f.allows(23, 6, 0));
    EXPECT_FALSE(f.allows(23, 6, 1));
    // Three allowed cells in all: two from the SUPERTREND row and one from the RSI row.
    EXPECT_EQ(f.cells.size(), 3u);
    EXPECT_EQ(f.issues.size(), 2u);
}

TEST_F(TerminalTest, ProvidesItsCatalogsAndKeepsOnesThatAreThere) {
    std::filesystem::create_directories(dir.files());
    // An objects file already in place is kept as it is, while the signals catalog is written out
    // in full.
    ASSERT_TRUE(textfile::write(dir.files() / designer::kObjectsFileName, "N,K,L,N\n7,X,Own Label,OWN\n"));
    start({test::engine("B", "BUY")});
    EXPECT_EQ(terminal->catalogs().objects().size(), 1u);
    EXPECT_EQ(terminal->catalogs().signalEntries().size(), catalogSignals().size());
    EXPECT_EQ(textfile::read(dir.files() / designer::kSignalsFileName), signalsCatalogText());
}

TEST_F(TerminalTest, GreetingTellsWhatWentWrongAtStart) {
    std::filesystem::create_directories(dir.files());
    // The library path points at a file that does not exist, and no engines file is written, so
    // both failures are reported.
    terminal = makeTerminal((dir.path() / "MR_EntryRules.so").c_str());
    const Texts greeting = terminal->greeting();
    EXPECT_EQ(verbs(greeting),
              (Texts{"SET_PROPERTIES", "INIT", "ENGINEFLAGS", "ENGINE", "SYSTEM", "SYSTEM"}));
    // The INIT text carries the start date derived from kT0.
    EXPECT_EQ(itemOf(greeting[1], "StartDate"), terminalDate(kT0));
    EXPECT_NE(itemOf(greeting[4], "Code").find("MR_EntryRules.so not loaded"), std::string::npos);
    EXPECT_NE(itemOf(greeting[5], "Code").find("Can't open Engines File"), std::string::npos);
    // Without rules nothing starts, and no rule flags are reported.
    EXPECT_EQ(find(terminal->tick(kStart), "RULEFLAGS"), nullptr);
}

// ---- Trading by the rules ------------------------------------------------------------------------------

TEST_F(TerminalTest, StartRulesOpenOneSessionPerEngine) {
    // With row 3 (C BUY) switched off, four engines give three sessions, numbered in engine order.
    EngineRecord big = test::engine("R", "SELL");
    big.setField(designer::B_ILOT, "0.25");
    start({test::engine("B", "BUY"), big, test::engine("D", "BUYSELL"), test::engine("C", "BUY")});
    send("STARTAENGINE 3 = [0] ");
    const Texts texts = terminal->tick(kStart);
    ASSERT_EQ(terminal->sessions().size(), 3u);
    EXPECT_EQ(session(1).engine, std::size_t{0});
    EXPECT_EQ(session(2).orders.at(0).side, Side::Sell);
    // The engine's lot field sets the first order's size.
    EXPECT_EQ(session(2).orders.at(0).lots, 0.25);
    EXPECT_EQ(session(3).orders.size(), 2u);
    // A BUYSELL engine opens both sides at once, and D is recorded as start rule 3.
    EXPECT_EQ(session(3).startRule, 3);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), soundText(sound::kSessionOpened)), 3);
    ASSERT_NE(find(texts, "RULEFLAGS"), nullptr);
    // The BUY item of RULEFLAGS reports kEntryRuleMask.
    EXPECT_EQ(itemOf(*find(texts, "RULEFLAGS"), "BUY"), std::to_string(kEntryRuleMask));
    // A running session is not started twice.
    terminal->tick(kStart + 10);
    EXPECT_EQ(terminal->sessions().size(), 3u);
}

// Times ending in 3 fire the side exits. Property 28 is the buy side's minimum profit and 29 the
// sell side's, so setting 28 to -1 lets only the buy side go.
TEST_F(TerminalTest, ExitRulesCloseSidesOnlyAtTheirMinimumProfit) {
    startThreeSessions();
    // Just opened, every side is at a loss: the default minimum profit of 0 holds the exits back.
    terminal->tick(kT0 + 3);
    EXPECT_EQ(terminal->sessions().size(), 3u);
    send("SETFLAG 3 = [28 -1 29 100000 ]");
    terminal->tick(kT0 + 13);
    EXPECT_TRUE(session(3).exitedBuy);
    EXPECT_FALSE(session(3).exitedSell);
    // Lowering the sell minimum lets the last side exit, which ends the session.
    send("SETFLAG 3 = [29 -1 ]");
    terminal->tick(kT0 + 23);
    EXPECT_EQ(terminal->session(3), nullptr);
}

// Property 22 TRUE holds the side exits back even with both minimums at -1. The whole-session exit
// at kT0 + 4 still fires once property 27 is -1.
TEST_F(TerminalTest, KeepBuySellHoldsSideExitsBack) {
    startThreeSessions();
    send("SETFLAG 3 = [22 TRUE 28 -1 29 -1 ]");
    terminal->tick(kT0 + 3);
    EXPECT_FALSE(session(3).exitedBuy);
    send("SETFLAG 3 = [22 TRUE 27 -1 ]");
    terminal->tick(kT0 + 4);
    EXPECT_EQ(terminal->session(3), nullptr);
}

// The session's exit switch set to manual stops the EXIT at kT0 + 4, even with property 27 at -1.
TEST_F(TerminalTest, ExitSwitchManualLeavesTheSessionAlone) {
    startThreeSessions();
    send("SETFLAG 3 = [27 -1 ]");
    send("EXITASESSION 3 = [0] ");
    terminal->tick(kT0 + 4);
    EXPECT_NE(terminal->session(3), nullptr);
}

// Hedges fire on times ending in 5 and releases on times ending in 6, but only once the hedge
// switches are turned on.
TEST_F(TerminalTest, HedgeRulesHedgeAndRelease) {
    startThreeSessions();
    terminal->tick(kT0 + 5);
    EXPECT_EQ(openOrders(session(1), Side::Sell, true), 0);  // hedge switches start manual
    send("HEDGEAENGINE -1 = [1] ");
    terminal->tick(kT0 + 15);
    EXPECT_EQ(openOrders(session(1), Side::Sell, true), 1);
    EXPECT_EQ(openOrders(session(2), Side::Buy, true), 1);
    // Session 3 hedges both of its sides.
    EXPECT_EQ(openOrders(session(3), Side::Buy, true) + openOrders(session(3), Side::Sell, true), 2);
    terminal->tick(kT0 + 25);
    EXPECT_EQ(session(1).orders.size(), 2u);  // a hedged side is not hedged twice
    send("DEHEDGEAENGINE -1 = [1] ");
    terminal->tick(kT0 + 26);
    for (const auto& s : terminal->sessions())
        EXPECT_EQ(openOrders(s, Side::Buy, true) + openOrders(s, Side::Sell, true), 0) << s.number;
}

// A pip step of 1 means 0.0001 in price, a maximum count of 3 orders per side, and a recovery
// value of 2 that doubles each order's lots.
TEST_F(TerminalTest, BuyAndSellRulesAverageInByPipStep) {
    EngineRecord engine = test::engine("B", "BUYSELL");
    engine.setField(designer::B_PIPSTEP, "1");
    engine.setField(designer::B_MAXCOUNT, "3");
    engine.setField(designer::B_RECOVERYVALUE, "2");
    start({engine});
    terminal->tick(kStart);
    // Times ending in 2 fire BUY and SELL; the price wanders until one side is a pip against its last order.
    const auto last = [&](Side side) {
        return *std::find_if(session(1).orders.rbegin(), session(1).orders.rend(),
                             [&](const Order& o) { return o.side == side; });
    };
    // Ticks every 10 seconds on times ending in 2, until six orders exist or the time bound is
    // reached.
    for (std::int64_t t = kT0 + 2; t < kT0 + 30000 && session(1).orders.size() < 6; t += 10) {
        const std::size_t before = session(1).orders.size();
        // Copies are taken before the tick, because the tick can grow the order vector and move
        // its elements.
        const Order lastBuy = last(Side::Buy);
        const Order lastSell = last(Side::Sell);
        terminal->tick(t);
        const Session& s = session(1);
        for (std::size_t i = before; i < s.orders.size(); ++i) {
            const Order& added = s.orders[i];
            const Order& previous = added.side == Side::Buy ? lastBuy : lastSell;
            // Backward: a buy averages down, a sell up, each by at least the pip step.
            if (added.side == Side::Buy)
                EXPECT_LE(added.openPrice, previous.openPrice - 0.0001 + 1e-9);
            else
                EXPECT_GE(added.openPrice, previous.openPrice + 0.0001 - 1e-9);
            // Each order of a side doubles the one before.
            EXPECT_EQ(added.lots, previous.lots * 2);
        }
    }
    // Three orders per side: the first plus two averaging orders.
    EXPECT_EQ(openOrders(session(1), Side::Buy), 3);
    EXPECT_EQ(openOrders(session(1), Side::Sell), 3);
    // At its maximum count a side adds nothing more.
    for (std::int64_t t = kT0 + 30002; t < kT0 + 31000; t += 10)
        terminal->tick(t);
    EXPECT_EQ(session(1).orders.size(), 6u);
}

// Both stops sit one pip away, so ticking each second until the price reaches one closes the only
// order and ends the session.
TEST_F(TerminalTest, OrderStopsCloseAHandPlacedSession) {
    start({});
    send("BUY -1 = [0.10 1 1 ]");
    ASSERT_NE(terminal->session(1), nullptr);
    for (std::int64_t t = kT0; t < kT0 + 1000 && terminal->session(1) != nullptr; ++t)
        terminal->tick(t);
    EXPECT_EQ(terminal->session(1), nullptr);
    // Closing books a result, so the balance leaves its starting 10000.
    EXPECT_NE(terminal->account().balance, 10000.0);
}

// ---- Snapshots -----------------------------------------------------------------------------------------

// With the real rules the market runs on its own; every snapshot must read back whole on the panel and add
// up: equity is the balance plus the open profit, which is the sum of the sessions' profits.
TEST_F(TerminalTest, SnapshotsAreConsistentAndReadByThePanel) {
    // Real rules, seed 7. Each greeting text must be accepted by the panel recorder, which returns
    // 1 for a text it takes.
    start({test::engine("B", "BUY"), test::engine("B", "SELL"), test::engine("D", "BUYSELL"),
           test::engine("R", "BUYSELL"), test::engine("L", "SELL")},
          MR_ENTRYRULES_LIBRARY, 7);
    test::PanelSide panel;
    for (const auto& text : terminal->greeting())
        ASSERT_EQ(panel.receive(text), 1) << text;
    std::size_t seenSessions = 0;
    for (std::int64_t t = kT0; t < kT0 + 300; ++t) {
        // A hand-placed order at tick 100 and hedging everything at tick 150 put those paths into
        // the snapshots as well.
        if (t == kT0 + 100)
            send("BUY -1 = [0.05 0 0 ]");
        if (t == kT0 + 150)
            send("HEDGEALLENGINE 2 = [1] ");
        const Texts texts = terminal->tick(t);
        ASSERT_NE(find(texts, "RULEFLAGS"), nullptr);
        for (const auto& text : texts)
            ASSERT_EQ(panel.receive(text), 1) << text;

        const auto& info = panel.page().info;
        // The panel must list as many sessions as the terminal is running.
        ASSERT_EQ(info.sessions.size(), terminal->sessions().size()) << "tick " << t;
        seenSessions = std::max(seenSessions, info.sessions.size());
        double sessionProfits = 0;
        for (const auto& record : info.sessions)
            sessionProfits += designer::readDouble(record->slot(panel::slot::kProfit));
        const double balance = designer::readDouble(info.balance);
        const double equity = designer::readDouble(info.equity);
        const double profit = designer::readDouble(info.profit);
        // The figures arrive rounded to cents, so the sums are compared with room for rounding:
        // about a cent overall, and half a cent plus a little per session.
        EXPECT_NEAR(equity, balance + profit, 0.011) << "tick " << t;
        EXPECT_NEAR(profit, sessionProfits, 0.006 * static_cast<double>(info.sessions.size() + 1))
            << "tick " << t;
        EXPECT_NEAR(designer::readDouble(info.totalProfit), equity - 10000.0, 0.011);
    }
    EXPECT_GT(seenSessions, 0u);
    // gtest evaluates the streamed message only when the check fails, so front() is reached only
    // when the trace holds lines.
    EXPECT_TRUE(panel.trace.lines().empty()) << panel.trace.lines().front();
}

TEST_F(TerminalTest, TheSameSeedGivesTheSameMarket) {
    const std::vector<EngineRecord> engines = {test::engine("B", "BUY"), test::engine("D", "BUYSELL")};
    start(engines, MR_ENTRYRULES_LIBRARY, 42);
    // The twin and the other terminal read the same folder and engines file as the first one.
    auto twin = makeTerminal(MR_ENTRYRULES_LIBRARY, 42);
    auto other = makeTerminal(MR_ENTRYRULES_LIBRARY, 43);
    bool differs = false;
    for (std::int64_t t = kT0; t < kT0 + 100; ++t) {
        const Texts texts = terminal->tick(t);
        // The same seed must give identical texts on every tick.
        ASSERT_EQ(texts, twin->tick(t)) << "tick " << t;
        differs = differs || texts != other->tick(t);
    }
    // A different seed must differ at least once within 100 ticks.
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace meridan::termsim
