/*
 * Tests how PanelModel::DispatchTerminalText routes framed terminal texts of the form "*VERB key =
 * [value] ... *" into page state, views and the trace. The Dispatch fixture registers one Recorder
 * as nearly every view, panel, dialog and link, so a test compares one ordered list of recorded
 * event strings. PageRecorder marks page events with its page number, as in "p0 status". SetUp
 * connects both terminals and then clears the events they caused, so each test sees only the
 * effects of its own texts. TerminalFolder adds a temporary terminal folder for the engine and
 * catalog file tests.
 */
#include "panel/panel_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "testsupport/file_size_limit.h"
#include "designer/engines_file.h"
#include "platform/textfile.h"
#include "recorders.h"

namespace fs = std::filesystem;
using namespace meridan::panel;
using meridan::panel::testing_support::PageRecorder;
using meridan::panel::testing_support::Recorder;

namespace {

// kSelected is connected with T1's table number and kOther with T2's; handle 9 is never connected
// and stands for an unknown connection.
constexpr ConnectionHandle kSelected{1};
constexpr ConnectionHandle kOther{2};

// Two terminals, both connected; T1 (page 0) is the selected tab. Dates are "D<seconds>" so that their byte
// order is easy to reason about.
class Dispatch : public testing::Test {
  protected:
    std::vector<TerminalEntry> table{{"T1", 5001}, {"T2", 5002}};
    MemoryTrace trace;
    Recorder log;
    // Declared after table and trace because members are built in declaration order and the model
    // is constructed from both.
    PanelModel model{table, trace};
    // Both page recorders write into the same log, so page and panel events interleave in a single
    // ordered list.
    PageRecorder page0{log, 0};
    PageRecorder page1{log, 1};

    void SetUp() override {
        model.setPanelView(&log);
        model.setPageView(0, &page0);
        model.setPageView(1, &page1);
        model.setAutoSwitchPanel(&log);
        model.setOrderPanel(&log);
        model.setAnnouncer(&log);
        model.setNewsFetcher(&log);
        model.setLink(&log);
        // A fixed formatter instead of a calendar format: StartDate 50 becomes "D50", so expected
        // texts and sort orders can be written by hand.
        model.setDateFormatter([](std::int64_t seconds) { return "D" + std::to_string(seconds); });
        model.OnTerminalConnected(kOther, 5002);
        model.OnTerminalConnected(kSelected, 5001);
        // Only events are cleared, not the trace; the gate cases that expect an empty trace
        // therefore also show that connecting left no trace line.
        log.events.clear();
    }

    // Sends text as the selected terminal; the gate cases show the result: 1 when the text is
    // taken, 0 when it is ignored, -1 when there is no data.
    int receive(std::string_view text) { return model.DispatchTerminalText(kSelected, text); }
    TerminalPage& page() { return model.page(0); }
    // Numbers in list order, so one call checks both which records survived and how they are
    // sorted.
    std::vector<std::string> sessionNumbers() {
        std::vector<std::string> numbers;
        for (const auto& record : page().info.sessions)
            numbers.push_back(record->slot(slot::kSession));
        return numbers;
    }
    // Linear search; with duplicate numbers only the first record in list order is found.
    const SessionRecord* session(std::string_view number) {
        for (const auto& record : page().info.sessions) {
            if (record->slot(slot::kSession) == number)
                return record.get();
        }
        return nullptr;
    }
};

// --- Which texts are taken at all
// ---------------------------------------------------------------------------

struct GateCase {
    const char* label;
    ConnectionHandle connection;
    // nullopt stands for a call with no data at all, which must return -1 rather than be treated
    // as an empty text.
    std::optional<std::string> buffer;
    int result;
    std::vector<std::string> events;
    // Substring the trace must contain; an empty text means the trace must have no lines at all.
    const char* trace;
};

class DispatchGate : public Dispatch, public testing::WithParamInterface<GateCase> {};

TEST_P(DispatchGate, OnlyFramedTextsOfTheSelectedTerminalAreHandled) {
    const auto& c = GetParam();
    // Makes a view only when the case has a buffer, so the nullopt case reaches the model as no
    // data instead of as an empty string.
    const auto buffer = c.buffer ? std::optional<std::string_view>(*c.buffer) : std::nullopt;
    EXPECT_EQ(model.DispatchTerminalText(c.connection, buffer), c.result);
    EXPECT_EQ(log.events, c.events);
    if (c.trace[0] != '\0') {
        EXPECT_TRUE(trace.contains(c.trace)) << c.trace;
    } else {
        EXPECT_TRUE(trace.lines().empty());
    }
}

using Events = std::vector<std::string>;
// Texts from another or unknown connection, empty texts and texts without a leading star return 0
// silently. A malformed verb also returns 0, but it leaves a trace line. An unknown verb or key is
// still taken (1) with no event. The buffer is built with an explicit length of 31 so it holds a
// NUL: the text ends there and the second Code item is never seen. A 251-byte value is refused
// with a trace line, while the Announcements cases show that 250 bytes pass.
INSTANTIATE_TEST_SUITE_P(
    Texts, DispatchGate,
    testing::Values(
        GateCase{"selected_terminal", kSelected, "*SYSTEM Code = [up] *", 1, Events{"p0 status up"}, ""},
        GateCase{"unselected_terminal", kOther, "*SYSTEM Code = [up] *", 0, Events{}, ""},
        GateCase{"unknown_connection", ConnectionHandle{9}, "*SYSTEM Code = [up] *", 0, Events{}, ""},
        GateCase{"no_data", kSelected, std::nullopt, -1, Events{}, ""},
        GateCase{"empty", kSelected, "", 0, Events{}, ""},
        GateCase{"no_leading_star", kSelected, "SYSTEM Code = [up] *", 0, Events{}, ""},
        GateCase{"verb_without_space", kSelected, "*SYSTEM*", 0, Events{}, "no space after its verb"},
        GateCase{"verb_too_long", kSelected, "*" + std::string(300, 'V') + " a = [b]", 0, Events{},
                 "longer than 251"},
        GateCase{"unknown_verb", kSelected, "*HELLO Code = [up] *", 1, Events{}, ""},
        GateCase{"text_ends_at_nul", kSelected, std::string("*SYSTEM Code = [a] \0Code = [b] *", 31), 1,
                 Events{"p0 status a"}, ""},
        GateCase{"unknown_key", kSelected, "*SYSTEM Kode = [a] *", 1, Events{}, ""},
        GateCase{"value_over_250_refused", kSelected, "*SYSTEM Code = [" + std::string(251, 'x') + "] *", 1,
                 Events{}, "item 1 refused"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- ENGINE snapshots
// ---------------------------------------------------------------------------------------

TEST_F(Dispatch, SnapshotWithAccountPartKeepsOnlyTheSessionsItNames) {
    // Engine = [-1] opens the account part; a text that contains one is a full snapshot.
    receive("*ENGINE Session = [9] StartDate = [50] Engine = [1] Engine = [-1] *");
    ASSERT_EQ(sessionNumbers(), (std::vector<std::string>{"9"}));
    // Without an account part a message updates records but neither drops nor redraws.
    log.events.clear();
    receive("*ENGINE Session = [8] StartDate = [60] Profit = [1] *");
    EXPECT_EQ(sessionNumbers(), (std::vector<std::string>{"9", "8"}));
    EXPECT_TRUE(log.with("p0 redraw").empty());
    // The next full snapshot names 8 only; 9 was not named since the last one and goes.
    receive("*ENGINE Session = [8] StartDate = [60] Engine = [-1] *");
    EXPECT_EQ(sessionNumbers(), (std::vector<std::string>{"8"}));

    log.events.clear();
    // Start date 0 is formatted as "D0". The account's Profit gives an "account 0 5" event, and
    // the snapshot then ends with one redraw.
    EXPECT_EQ(receive("*ENGINE Session = [7] StartDate = [0] Engine = [2] Engine = [-1] Profit = [5] *"), 1);
    EXPECT_EQ(sessionNumbers(), (std::vector<std::string>{"7"}));
    const SessionRecord* seven = session("7");
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->slot(slot::kEngine), "2");
    EXPECT_EQ(seven->slot(slot::kStartDate), "D0");
    EXPECT_EQ(seven->slot(slot::kPresent), "false");  // ready for the next snapshot
    EXPECT_EQ(seven->slot(slot::kProfit), "");        // Profit after Engine -1 is the account's
    EXPECT_EQ(page().info.profit, "5");
    // The exact list: no status or price events, one account event and a single redraw for the
    // whole snapshot.
    EXPECT_EQ(log.events, (Events{"account 0 5", "p0 redraw"}));
}

TEST_F(Dispatch, SessionsAreOrderedByStartDateTextAndFoundAgainByDateAndNumber) {
    // Byte order of the date texts: "D100" < "D20" < "D3".
    receive(
        "*ENGINE Session = [1] StartDate = [3] Session = [2] StartDate = [100] Session = [3] StartDate = "
        "[20] "
        "Session = [4] StartDate = [20] Engine = [-1] *");
    // Sessions 3 and 4 share "D20" and appear in the order 3, 4.
    EXPECT_EQ(sessionNumbers(), (std::vector<std::string>{"2", "3", "4", "1"}));
    const SessionRecord* first = page().info.sessions[0].get();
    // This snapshot names 2 and 4 with their earlier dates, so those records are kept and 1 and 3
    // are dropped.
    receive("*ENGINE Session = [2] StartDate = [100] Session = [4] StartDate = [20] Engine = [-1] *");
    EXPECT_EQ(sessionNumbers(), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(page().info.sessions[0].get(), first);  // the same record, not a new one
    // A session number seen with another start date is another session.
    receive("*ENGINE Session = [2] StartDate = [101] Session = [2] StartDate = [100] Engine = [-1] *");
    EXPECT_EQ(sessionNumbers(), (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(page().info.sessions[1]->slot(slot::kStartDate), "D101");
}

TEST_F(Dispatch, SnapshotItemsGoToTheCurrentSessionOrTheAccount) {
    // Names every session item and then the account part. Equity before Engine = [-1] is not an
    // account item. Ask and TotalProfit appear on both sides, so the test shows which side each is
    // taken from: TotalProfit 20 goes to the session and 44 to the account.
    receive(
        "*ENGINE Number = [1] Session = [7] StartDate = [0] Engine = [2] Start = [Auto] BuyLot = [0.2] "
        "NbrBuy = [2] BProfit = [12.5] SProfit = [-3] HedgeBuyProfit = [1] HedgeSellProfit = [2] "
        "HedgeType = [1] Profit = [9.5] TotalProfit = [20] Ask = [1.30010] Bid = [1.30000] "
        "Equity = [ignored here] Engine = [-1] SellLot = [0.3] BuyAverage = [1.3] Equity = [1000] "
        "Balance = [990] FreeMargin = [800] NbrLots = [0.5] TotalProfit = [44] Ask = [9] *");
    const SessionRecord* seven = session("7");
    ASSERT_NE(seven, nullptr);
    const std::vector<std::pair<int, std::string>> slots = {
        {slot::kStart, "Auto"},        {slot::kBuyLots, "0.2"},   {slot::kBuyTrades, "2"},
        {slot::kBuyProfit, "12.5"},    {slot::kSellProfit, "-3"}, {slot::kBuyHedgeProfit, "1"},
        {slot::kSellHedgeProfit, "2"}, {slot::kHedgeType, "1"},   {slot::kProfit, "9.5"},
        {slot::kTotalProfit, "20"},    {slot::kSellLots, "0.3"},  {slot::kBuyAverage, "1.3"}};
    // Checks each mapping from item name to slot constant; on failure the message names the slot.
    for (const auto& [n, text] : slots)
        EXPECT_EQ(seven->slot(n), text) << "slot " << n;
    EXPECT_EQ(page().info.equity, "1000");
    EXPECT_EQ(page().info.balance, "990");
    EXPECT_EQ(page().info.freeMargin, "800");
    EXPECT_EQ(page().info.numberOfLots, "0.5");
    EXPECT_EQ(page().info.totalProfit, "44");
    EXPECT_EQ(page().ask, "1.30010");  // Ask in the account part is not taken
    EXPECT_EQ(page().bid, "1.30000");
    // Ask and Bid each emit one prices event with both current texts; the first has an empty bid
    // because Bid has not arrived yet.
    EXPECT_EQ(log.with("prices"), (Events{"prices 1.30010|", "prices 1.30010|1.30000"}));
    // Each account event carries a field index and the text; the events follow the order of the
    // items, not the index.
    EXPECT_EQ(log.with("account"),
              (Events{"account 3 1000", "account 4 990", "account 5 800", "account 2 0.5", "account 1 44"}));
}

TEST_F(Dispatch, ItemsWithoutASessionRecordAreIgnoredWithOneTraceLine) {
    // With the session values dialog set, the snapshot also emits "liverow" after the redraw.
    model.setSessionValuesDialog(&log);
    // No Session item comes before these, so none of them has a record; they are counted into a
    // single trace line instead of one line each.
    receive(
        "*ENGINE Engine = [3] BuyLot = [1] Property = [x] StartDate = [5] Start = [Auto] Engine = [-1] "
        "SellLot = [2] *");
    EXPECT_TRUE(page().info.sessions.empty());
    EXPECT_TRUE(trace.contains("ENGINE: 6 item(s) without a session record"));
    EXPECT_EQ(log.events, (Events{"p0 redraw", "liverow"}));
}

TEST_F(Dispatch, LongTextsAreCutToTheirSlots) {
    receive("*ENGINE Session = [7] StartDate = [0] Start = [" + std::string(60, 'a') + "] Ask = [" +
            std::string(30, '1') + "] *");
    ASSERT_NE(session("7"), nullptr);
    // A 60-byte Start keeps 49 bytes, and the 30-byte Ask below keeps 19.
    EXPECT_EQ(session("7")->slot(slot::kStart), std::string(49, 'a'));
    EXPECT_EQ(page().ask, std::string(19, '1'));
}

TEST_F(Dispatch, ATerminalCannotGrowTheSessionListWithoutEnd) {
    std::string text = "*ENGINE ";
    // Builds kMaxSessions + 1 distinct sessions, one more than the list may hold.
    for (std::size_t i = 0; i <= kMaxSessions; ++i)
        text += "Session = [" + std::to_string(i) + "] StartDate = [1] ";
    receive(text + "*");
    EXPECT_EQ(page().info.sessions.size(), kMaxSessions);
    // The session over the limit is dropped and traced instead of growing the list.
    EXPECT_TRUE(trace.contains("not kept"));
}

struct PropertyCase {
    const char* label;
    std::string property;
    std::vector<std::pair<int, std::string>> slots;  // expected texts; "" = left as it was (empty)
};

class PropertyDecoding : public testing::TestWithParam<PropertyCase> {};

TEST_P(PropertyDecoding, FixedPositionsGoToTheirSlots) {
    // Decodes into a fresh record, so an expected "" means the decoder never wrote that slot.
    SessionRecord record;
    decodeSessionProperty(GetParam().property, record);
    for (const auto& [n, text] : GetParam().slots)
        EXPECT_EQ(record.slot(n), text) << "slot " << n;
}

// Positions: 10-11 rule, 12 operation, 13 direction, 14-16 pip step, 17-18 max count, 19 recovery mode,
// 20-22 recovery value, 23 hedge magnitude, 24 order type, 25 keep buy/sell, 26 exit mode, 27-28 exit flags,
// 29-30 switch mask.
const std::string kSellProperty =
    "0123456789"
    "02"
    "1"
    "B"
    "010"
    "06"
    "C"
    "1.5"
    "2"
    "M"
    "0"
    "E"
    "0"
    "1"
    "06";
const std::string kBuyProperty =
    "0123456789"
    "17"
    "0"
    "F"
    "005"
    "30"
    "Q"
    "0.5"
    "3"
    "H"
    "1"
    "A"
    "1"
    "0"
    "30";

// Besides the two full strings, the short strings show that each part is decoded only when the
// string is long enough to reach it. With just the rule digits, slot 6 is set while slot 5 and the
// later slots stay empty. Non-digits and an empty string set neither slot.
INSTANTIATE_TEST_SUITE_P(Positions, PropertyDecoding,
                         testing::Values(PropertyCase{"sell_session",
                                                      kSellProperty,
                                                      {{6, "C"},      {5, "SELL"}, {15, "B"},   {19, "010"},
                                                       {14, "06"},    {17, "C"},   {18, "1.5"}, {26, "2"},
                                                       {21, "M"},     {22, "0"},   {23, "E"},   {45, "0"},
                                                       {46, "1"},     {1, "Auto"}, {2, "Auto"}, {3, "Manual"},
                                                       {4, "Manual"}, {53, "-"},   {55, "-"},   {59, "-"},
                                                       {63, "-"},     {54, ""},    {0, ""}}},
                                         PropertyCase{"buy_session",
                                                      kBuyProperty,
                                                      {{6, "R"},
                                                       {5, "BUY"},
                                                       {54, "-"},
                                                       {56, "-"},
                                                       {58, "-"},
                                                       {62, "-"},
                                                       {53, ""},
                                                       {1, "Auto"},
                                                       {2, "Auto"},
                                                       {3, "Auto"},
                                                       {4, "Auto"}}},
                                         PropertyCase{"rule_s_and_exit_operation",
                                                      "0123456789"
                                                      "18"
                                                      "5",
                                                      {{6, "S"}, {5, "EXIT"}, {53, ""}}},
                                         PropertyCase{"rule_out_of_range",
                                                      "0123456789"
                                                      "19"
                                                      "9",
                                                      {{6, ""}, {5, "H EXIT SELL"}}},
                                         PropertyCase{"not_numbers",
                                                      "0123456789"
                                                      "xx"
                                                      "x",
                                                      {{6, ""}, {5, ""}}},
                                         PropertyCase{"too_short_for_later_parts",
                                                      "0123456789"
                                                      "03",
                                                      {{6, "D"}, {5, ""}, {15, ""}, {1, ""}}},
                                         PropertyCase{"empty", "", {{6, ""}, {5, ""}}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dispatch, PropertyIsKeptRawAndDecoded) {
    // Decoding also runs when the property arrives inside a snapshot, and the raw text is kept in
    // its own slot next to the decoded ones.
    receive("*ENGINE Session = [7] StartDate = [0] Property = [" + kSellProperty + "] *");
    ASSERT_NE(session("7"), nullptr);
    EXPECT_EQ(session("7")->slot(slot::kRawProperty), kSellProperty);
    EXPECT_EQ(session("7")->slot(slot::kOperation), "SELL");
    EXPECT_EQ(session("7")->slot(slot::kBuyLots), "-");
}

// --- SESSION slots
// ------------------------------------------------------------------------------------------

struct SessionCase {
    const char* label;
    std::string items;
    std::vector<std::tuple<std::string, int, std::string>> slots;  // session, slot, text
    const char* trace;
    const char* named;  // the sessions the session values dialog is told the text wrote
};

class SessionSlots : public Dispatch, public testing::WithParamInterface<SessionCase> {};

TEST_P(SessionSlots, WriteNumberedSlotsOfTheNamedSession) {
    // Sessions 7 and 9 exist first. The dialog is set only afterwards, so the snapshot's liverow
    // event is not in the expected list.
    receive("*ENGINE Session = [7] StartDate = [1] Session = [9] StartDate = [2] Engine = [-1] *");
    model.setSessionValuesDialog(&log);
    log.events.clear();
    // Every case returns 1, including those whose items are refused and traced.
    EXPECT_EQ(receive("*SESSION " + GetParam().items + "*"), 1);
    for (const auto& [number, n, text] : GetParam().slots) {
        ASSERT_NE(session(number), nullptr);
        EXPECT_EQ(session(number)->slot(n), text) << number << " slot " << n;
    }
    if (GetParam().trace[0] != '\0') {
        EXPECT_TRUE(trace.contains(GetParam().trace)) << GetParam().trace;
    } else {
        EXPECT_TRUE(trace.lines().empty());
    }
    // The dialog gets one "values" event listing each session the text wrote, for example " 7 9".
    EXPECT_EQ(log.events, (Events{std::string("values") + GetParam().named}));
}

using Slots = std::vector<std::tuple<std::string, int, std::string>>;
// Keys are slot numbers 0 to 81, and a key without digits counts as slot 0. Items before the first
// Session are skipped and counted. An unknown session stops the rest of the text, so neither the 4
// nor the 3 item after Session 8 lands, and slot 4 of session 7 stays empty.
INSTANTIATE_TEST_SUITE_P(
    Items, SessionSlots,
    testing::Values(
        SessionCase{"one_slot", "Session = [7] 3 = [abc] ", Slots{{"7", 3, "abc"}, {"9", 3, ""}}, "", " 7"},
        SessionCase{"two_sessions", "Session = [7] 3 = [a] Session = [9] 3 = [b] ",
                    Slots{{"7", 3, "a"}, {"9", 3, "b"}}, "", " 7 9"},
        SessionCase{"codes_stay_codes", "Session = [9] 5 = [1] 6 = [2] 81 = [1.3] ",
                    Slots{{"9", 5, "1"}, {"9", 6, "2"}, {"9", 81, "1.3"}}, "", " 9"},
        SessionCase{"unknown_session_ends_the_text", "Session = [7] 3 = [a] Session = [8] 4 = [x] 3 = [y] ",
                    Slots{{"7", 3, "a"}, {"7", 4, ""}}, "unknown session 8", " 7"},
        SessionCase{"items_before_any_session", "3 = [x] Session = [7] 4 = [y] ",
                    Slots{{"7", 3, ""}, {"7", 4, "y"}}, "1 item(s) before any Session", " 7"},
        SessionCase{"slots_outside_0_to_81", "Session = [7] 82 = [x] -1 = [y] 81 = [z] ",
                    Slots{{"7", 81, "z"}}, "slot 82 is not 0 to 81", " 7"},
        SessionCase{"key_without_digits_is_slot_0", "Session = [7] abc = [Auto] ", Slots{{"7", 0, "Auto"}},
                    "", " 7"},
        SessionCase{"long_value_cut", "Session = [7] 10 = [" + std::string(60, 'v') + "] ",
                    Slots{{"7", 10, std::string(49, 'v')}}, "", " 7"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- ENGINEFLAGS
// --------------------------------------------------------------------------------------------

TEST_F(Dispatch, EngineFlagTokensRunOnAcrossItems) {
    model.setSessionValuesDialog(&log);
    log.dialogEngine = 1;
    // Tokens "value/flag" run on across E0 and E1, so their indices are 0, 1 and 2. "flags 2
    // 4294967302" is 6 + (1 << 32): the number after the slash lands above the low 32 bits.
    // Because the dialog shows engine 1, this text also produces one "override 3 0" event.
    receive("*ENGINEFLAGS E0 = [5/0 3/0 ] E1 = [6/1 ] *");
    EXPECT_EQ(log.events, (Events{"flags 0 5", "flags 1 3", "override 3 0", "flags 2 4294967302"}));

    log.events.clear();
    model.setSessionValuesDialog(nullptr);
    // Without a dialog only flag events come. The 251-byte E1 item is refused, and E2 after it is
    // never handled, so a refusal ends the text.
    receive("*ENGINEFLAGS E0 = [1/0 ] E1 = [" + std::string(251, '2') + "] E2 = [7/0 ] *");
    EXPECT_EQ(log.events, (Events{"flags 0 1"}));
}

// --- RULEFLAGS
// ----------------------------------------------------------------------------------------------

struct RuleFlagsCase {
    const char* label;
    std::string items;
    std::string strip;  // buy sell exitBuy exitSell orientation rules
    std::vector<std::string> rules;
};

class RuleFlags : public Dispatch, public testing::WithParamInterface<RuleFlagsCase> {};

TEST_P(RuleFlags, CountStateFlagsAndHandEveryRuleToTheSwitchPanel) {
    receive("*RULEFLAGS " + GetParam().items + "*");
    EXPECT_EQ(log.with("p0 strip"), (Events{"p0 strip " + GetParam().strip}));
    EXPECT_EQ(log.with("rule"), GetParam().rules);
}

// Bit i of an item's value names rule i. Only bits 0 to 17 are used, so 262144 (bit 18) is ignored
// and 131072 (bit 17) becomes rule 17. Among these cases, the second and third items give start
// flags and the others give state flags. Bit 16 of a state BUY or SELL sets the orientation to UP
// or DOWN. Kinds are matched exactly, so "sell" is unknown and ignored.
INSTANTIATE_TEST_SUITE_P(
    Items, RuleFlags,
    testing::Values(RuleFlagsCase{"sell_first_is_a_state_flag", "SELL = [1] ", "0 1 0 0 SIDEWAY 0/1",
                                  Events{"rule SELL 0 state"}},
                    RuleFlagsCase{"sell_second_is_a_start_flag", "BUY = [0] SELL = [1] ",
                                  "0 0 0 0 SIDEWAY 0/0", Events{"rule SELL 0 start"}},
                    RuleFlagsCase{"rule_q_gives_the_orientation",
                                  "BUY = [0] SELL = [0] BUYSELL = [4] BUY = [65537] ", "2 0 0 0 UP 2/0",
                                  Events{"rule BUYSELL 2 start", "rule BUY 0 state", "rule BUY 16 state"}},
                    RuleFlagsCase{"sell_q_down",
                                  "X = [0] Y = [0] Z = [0] SELL = [65536] EXIT BUY = [3] EXIT SELL = [1] ",
                                  "0 1 2 1 DOWN 1/3",
                                  Events{"rule SELL 16 state", "rule EXIT BUY 0 state",
                                         "rule EXIT BUY 1 state", "rule EXIT SELL 0 state"}},
                    RuleFlagsCase{"only_18_rules", "SELL = [262144] H EXIT = [131072] ",
                                  "0 0 0 0 SIDEWAY 0/0", Events{"rule H EXIT 17 state"}},
                    RuleFlagsCase{"unknown_kinds_ignored", "sell = [1] ", "0 0 0 0 SIDEWAY 0/0", Events{}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dispatch, RuleFlagsKeepCountersOfKindsNotNamedAndColourSessionRows) {
    receive(
        "*ENGINE Session = [7] StartDate = [1] Engine = [0] Start = [Manual] Property = [0123456789000] "
        "Engine = [-1] *");
    // Sets counters for kinds that the next text does not name.
    receive("*RULEFLAGS H BUY = [0] EXIT BUY = [3] *");
    log.events.clear();
    receive("*RULEFLAGS BUY = [1] SELL = [1] *");
    // The 2 counted from EXIT BUY = [3] (bits 0 and 1) remains after a text that names only BUY
    // and SELL.
    EXPECT_EQ(page().rules, (RuleCounters{0, 0, 2, 0, Orientation::Sideway}));
    // Rule A starts a BUY session now: its Start cell turns green.
    EXPECT_EQ(log.with("p0 cell"), (Events{"p0 cell 7 4 0,255,0"}));
    log.events.clear();
    // Clearing rule A's bit sets the same cell back to 220,220,220.
    receive("*RULEFLAGS BUY = [0] *");
    EXPECT_EQ(log.with("p0 cell"), (Events{"p0 cell 7 4 220,220,220"}));
}

// --- SET_PROPERTIES and the terminal's files
// ----------------------------------------------------------------

class TerminalFolder : public Dispatch {
  protected:
    // One folder per process and test name, so concurrent runs and separate tests never share
    // files; TearDown removes it.
    fs::path dir =
        fs::temp_directory_path() / ("dispatch_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        Dispatch::SetUp();
        // The engine and catalog files are looked up under experts/files of the terminal path.
        fs::create_directories(dir / "experts" / "files");
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(std::string_view name, std::string_view text) {
        ASSERT_TRUE(meridan::textfile::write(dir / "experts" / "files" / name, text));
    }
    // Builds a SET_PROPERTIES text with twelve Chart items followed by identity keys.
    std::string properties(std::string_view sound, std::string_view path) {
        std::string text = "*SET_PROPERTIES Sound = [" + std::string(sound) + "] ";
        // Chart switches are set by position. Every value other than "false" turns its switch on,
        // including "1", "x", "" and "on", and the list alternates so each position's effect can
        // be seen.
        const char* values[] = {"true", "false", "1", "false", "x",  "false",
                                "true", "false", "",  "false", "on", "false"};
        for (const char* value : values)
            text += "Chart = [" + std::string(value) + "] ";
        // Other is not a known key and is skipped; the three identity values are matched by key,
        // whatever their position.
        return text + "Other = [x] TerminalPath = [" + std::string(path) + "] TerminalName = [MT4] " +
               "TerminalCompany = [Broker Ltd] *";
    }
};

TEST_F(TerminalFolder, PropertiesSetSwitchesByPositionAndIdentityByKey) {
    receive(properties("5", dir.string()));
    // Sound 5 has bits 0 and 2 set, which turn on the first and third switches.
    EXPECT_EQ(page().sounds, (SoundSwitches{true, false, true, false}));
    EXPECT_EQ(page().info.terminalPath, dir.string());
    EXPECT_EQ(page().info.terminalName, "MT4");
    EXPECT_EQ(page().info.terminalCompany, "Broker Ltd");
    EXPECT_EQ(log.with("soundBoxes"), (Events{"soundBoxes 5"}));
    EXPECT_EQ(log.with("chart"),
              (Events{"chart News on", "chart GraphicSR off", "chart GraphicFractals on",
                      "chart GraphicPivotD1 off", "chart GraphicPivotW1 on", "chart GraphicPivotM1 off",
                      "chart GraphicFiboD1 on", "chart GraphicFiboW1 off", "chart GraphicFiboM1 on",
                      "chart GraphicMainPanel off", "chart Comment on", "chart GraphicCS off"}));
    // Fractals is the third chart item. CandlePatterns is not among the twelve, so it stays off.
    EXPECT_TRUE(model.chartSwitch(ChartSwitch::Fractals));
    EXPECT_FALSE(model.chartSwitch(ChartSwitch::CandlePatterns));
    // Nothing is sent back to the terminal.
    EXPECT_TRUE(log.with("send").empty());
}

TEST_F(TerminalFolder, FirstPropertiesLoadTheEnginesFileAndCatalogsOnce) {
    // The same engine line is written twice after the header, so the load reports 2 engines.
    const std::string engine =
        "A BUY,BUY,A,A,A,A,A,A,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,-1,-1,1,"
        "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    write(meridan::designer::kEnginesFileName,
          std::string(meridan::designer::kEnginesHeader) + "\n" + engine + "\n" + engine + "\n");
    write(meridan::designer::kObjectsFileName, "h\n5,x,Fractal,FRACTAL\n");
    write(meridan::designer::kSignalsFileName, "h\n0,UP,up\n1,DOWN,down\n");
    write(meridan::designer::kObjSignalsFileName, "h\n5,x,0,1\n");
    receive(properties("0", dir.string()));
    // The switch panel first gets 0 engines, then the 2 that were loaded.
    EXPECT_EQ(log.with("engines"), (Events{"engines 0", "engines 2"}));
    EXPECT_TRUE(log.with("fileError").empty());
    EXPECT_EQ(page().info.engines.size(), 2u);
    const auto& catalogs = page().info.catalogs;
    ASSERT_NE(catalogs.objectByNumber(5), nullptr);
    EXPECT_EQ(catalogs.linkedSignals(*catalogs.objectByNumber(5)).size(), 1u);
    EXPECT_FALSE(page().catalogsPending);

    log.events.clear();
    // A second SET_PROPERTIES for the same page loads nothing again.
    receive(properties("0", dir.string()));
    EXPECT_TRUE(log.with("engines").empty());
}

TEST_F(TerminalFolder, MissingFilesGiveOneErrorBoxEachInLoadingOrder) {
    // No file exists, so each of the four loads fails in turn and each shows its own box; the
    // engines panel still gets its 0.
    receive(properties("0", dir.string()));
    // The expected names join the terminal path and "/experts/files/" exactly as given.
    const std::string files = dir.string() + "/experts/files/";
    EXPECT_EQ(log.with("fileError"),
              (Events{"fileError Can't open Engines File  " + files + "MR_Engines.csv",
                      "fileError Can't open Objects File  " + files + "MR_Objects.csv",
                      "fileError Can't open Signals File  " + files + "MR_Signals.csv",
                      "fileError Can't open ObjSig File  " + files + "MR_ObjSignals.csv"}));
    EXPECT_EQ(log.with("engines"), (Events{"engines 0"}));
}

TEST_F(TerminalFolder, PathsThatWouldNameAnotherFolderAreRefused) {
    // A 250-byte path is refused and the default "./" stays. An empty path is then refused the
    // same way.
    receive(properties("0", std::string(250, 'p')));
    EXPECT_EQ(page().info.terminalPath, "./");
    EXPECT_TRUE(trace.contains("TerminalPath refused"));
    receive(properties("0", ""));
    EXPECT_EQ(page().info.terminalPath, "./");
}

TEST_F(TerminalFolder, EnginesAreSavedAndAFailedLoadOrSaveKeepsWhatWasThere) {
    // Sets the page state directly rather than through a text, so only saving is tested.
    page().info.terminalPath = dir.string();
    page().info.engines = {meridan::designer::EngineRecord::newEngine("B", "SELL")};
    const fs::path file = dir / "experts" / "files" / "MR_Engines.csv";
    ASSERT_EQ(model.SaveEnginesFile(), 0);
    const auto saved = meridan::textfile::readBytes(file);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(
        saved->ends_with("\r\nB SELL,SELL,B,B,B,B,B,B,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,"
                         "-1,-1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"));

    // The new file cannot be written: the box text comes back and the file on disk stays whole.
    page().info.engines.clear();
    {
        // The size limit applies only inside this scope, so the write fails and SaveEnginesFile
        // returns -1.
        meridan::testsupport::FileSizeLimit limit;
        EXPECT_EQ(model.SaveEnginesFile(), -1);
    }
    EXPECT_EQ(log.with("fileError"),
              (Events{"fileError Can't open Engines File for writing " + file.string()}));
    EXPECT_EQ(meridan::textfile::readBytes(file), saved);

    // Loading a missing file keeps the engines in memory; the switch panel is left empty.
    page().info.engines = {meridan::designer::EngineRecord::newEngine("C", "BUY")};
    fs::remove(file);
    log.events.clear();
    EXPECT_EQ(model.LoadEnginesFile(), -1);
    EXPECT_EQ(page().info.engines.size(), 1u);
    EXPECT_EQ(log.with("engines"), (Events{"engines 0"}));
}

// --- INIT, announcements, sounds and downloads
// --------------------------------------------------------------

TEST_F(Dispatch, InitStoresTheAccountIdentity) {
    // StartDate keeps only the date before the space, and Other is ignored. One identity event
    // then carries name, number and date joined by "|".
    receive(
        "*INIT AccountName = [J. Doe] AccountNumber = [123456] StartDate = [2024.01.15 10:00] Other = [x] *");
    EXPECT_EQ(page().info.accountName, "J. Doe");
    EXPECT_EQ(page().info.accountNumber, "123456");
    EXPECT_EQ(page().info.startDate, "2024.01.15");
    EXPECT_EQ(log.events, (Events{"identity J. Doe|123456|2024.01.15"}));
}

struct AnnouncementCase {
    const char* label;
    int soundMask;
    std::string text;
    std::vector<std::string> events;
};

class Announcements : public Dispatch, public testing::WithParamInterface<AnnouncementCase> {};

TEST_P(Announcements, GoToTheStatusLineAndAreSpokenWhenTheirSwitchIsOn) {
    // fromMask turns on only the switches whose kSound bits are set.
    page().sounds = SoundSwitches::fromMask(GetParam().soundMask);
    receive(GetParam().text);
    EXPECT_EQ(log.events, GetParam().events);
}

// Each announcement goes to the status line and is also spoken only when its kind's switch is on.
// NEWS takes only Description items, while OPERATION takes each Code in turn.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Announcements,
    testing::Values(
        AnnouncementCase{"news_spoken", kSoundNews, "*NEWS Description = [Rates up] *",
                         Events{"p0 news Rates up", "speak Rates up"}},
        AnnouncementCase{"news_silent", kSoundSignals | kSoundOperations | kSoundSystem,
                         "*NEWS Description = [Rates up] *", Events{"p0 news Rates up"}},
        AnnouncementCase{"news_takes_only_descriptions", kSoundNews, "*NEWS Code = [x] *", Events{}},
        AnnouncementCase{"operation_spoken", kSoundOperations, "*OPERATION Code = [Buy 0.1] Code = [Sell] *",
                         Events{"p0 status Buy 0.1", "speak Buy 0.1", "p0 status Sell", "speak Sell"}},
        AnnouncementCase{"system_silent", kSoundOperations, "*SYSTEM Code = [Ready] *",
                         Events{"p0 status Ready"}},
        AnnouncementCase{"system_spoken_at_most_250", kSoundSystem,
                         "*SYSTEM Code = [" + std::string(250, 's') + "] *",
                         Events{"p0 status " + std::string(250, 's'), "speak " + std::string(250, 's')}}),
    [](const auto& info) { return std::string(info.param.label); });

struct FileNameCase {
    const char* label;
    std::string name;
};

class TerminalFileNames : public Dispatch, public testing::WithParamInterface<FileNameCase> {};

// Each name is given to both SOUND and DOWNLOAD. Each is refused with its own trace line, and no
// event or news file results.
TEST_P(TerminalFileNames, NamesWithPathsAreRefusedAndNothingIsPlayedOrFetched) {
    receive("*SOUND File = [" + GetParam().name + "] *");
    receive("*DOWNLOAD file = [" + GetParam().name + "] *");
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(trace.contains("SOUND: file name refused"));
    EXPECT_TRUE(trace.contains("DOWNLOAD: file name refused"));
    EXPECT_EQ(page().newsFile, "");
}

// Refused forms: parent references, absolute paths, either kind of slash, the empty name and
// embedded line breaks.
INSTANTIATE_TEST_SUITE_P(Refused, TerminalFileNames,
                         testing::Values(FileNameCase{"parent", "../x.wav"}, FileNameCase{"dot_dot", ".."},
                                         FileNameCase{"absolute", "/etc/passwd"},
                                         FileNameCase{"folder", "a/b.wav"},
                                         FileNameCase{"backslash", "..\\..\\x.wav"},
                                         FileNameCase{"empty", ""}, FileNameCase{"line_end", "a\r\nHost: x"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dispatch, SoundsPlayFromTheTerminalsSoundsFolder) {
    receive("*SOUND File = [alert.wav] File = [ok.wav] Name = [x] *");
    // The path joins terminal path, "/sounds/" and the file name, so the default "./" gives
    // ".//sounds/"; Name items are ignored.
    EXPECT_EQ(log.events, (Events{"sound .//sounds/alert.wav", "sound .//sounds/ok.wav"}));
    page().info.terminalPath = std::string(240, 'p');
    log.events.clear();
    receive("*SOUND File = [alert.wav] *");  // 240 + 8 + 9 = 257 characters
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(trace.contains("longer than 255"));
}

TEST_F(Dispatch, DownloadsGoToTheNewsFetcherWithTheTerminalPath) {
    receive("*DOWNLOAD file = [news_0115.txt] *");
    // The event carries the terminal path and the file name joined by "|", and the page remembers
    // the file name.
    EXPECT_EQ(log.events, (Events{"download ./|news_0115.txt"}));
    EXPECT_EQ(page().newsFile, "news_0115.txt");
    model.setNewsFetcher(nullptr);
    log.events.clear();
    receive("*DOWNLOAD file = [later.txt] *");
    EXPECT_TRUE(log.events.empty());
    // Without a fetcher the download gives no event, only a "not fetched" trace line.
    EXPECT_TRUE(trace.contains("later.txt not fetched"));
}

// --- SIGNAL
// -------------------------------------------------------------------------------------------------

struct SignalCase {
    const char* label;
    std::string groups;
    std::vector<std::string> events;
    const char* trace;
};

class Signals : public Dispatch, public testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, AreAnnouncedWithCatalogLabelsAndPeriodNames) {
    auto& catalogs = page().info.catalogs;
    // Catalog entries hold a number, a code and a label; only the label appears in announcements.
    catalogs.replaceObjects({{5, "FRACTAL", "Fractal line"}, {7, "PIVOT", "Pivot"}});
    catalogs.replaceSignals({{3, "CROSS", "crossed"}, {12, "DIST", "distance"}});
    page().sounds = SoundSwitches::fromMask(kSoundSignals);
    receive("*SIGNAL " + GetParam().groups);
    EXPECT_EQ(log.events, GetParam().events);
    if (GetParam().trace[0] != '\0') {
        EXPECT_TRUE(trace.contains(GetParam().trace)) << GetParam().trace;
    } else {
        EXPECT_TRUE(trace.lines().empty());
    }
}

// Each group holds object, signal, period and value, with any text before the first bracket
// skipped. Periods 0, 1, 5 and 8 read "1 Minute", "5 minutes", "4 hours" and "1 month". Signal 12
// adds its value with four decimals, so 1.25 becomes 1.2500. A group with an unknown object or
// signal, or a period outside 0 to 8, is skipped with a trace line while the other groups still
// run. Groups with fewer than four numbers are counted as malformed.
INSTANTIATE_TEST_SUITE_P(
    Groups, Signals,
    testing::Values(SignalCase{"plain", "x = [5 3 1 0]*",
                               Events{"p0 status 5 minutes chart Fractal line is crossed",
                                      "speak 5 minutes chart Fractal line is crossed"},
                               ""},
                    SignalCase{"signal_12_has_a_value", "[7 12 5 1.25][5 3 8 0]*",
                               Events{"p0 status 4 hours chart Pivot  distance is 1.2500",
                                      "speak 4 hours chart Pivot  distance is 1.2500",
                                      "p0 status 1 month chart Fractal line is crossed",
                                      "speak 1 month chart Fractal line is crossed"},
                               ""},
                    SignalCase{"unknown_object_skipped", "[6 3 1 0][5 3 0 0]*",
                               Events{"p0 status 1 Minute chart Fractal line is crossed",
                                      "speak 1 Minute chart Fractal line is crossed"},
                               "object 6"},
                    SignalCase{"unknown_signal_skipped", "[5 4 1 0]*", Events{}, "signal 4"},
                    SignalCase{"period_outside_0_to_8", "[5 3 9 0][5 3 -1 0]*", Events{}, "period 9"},
                    SignalCase{"malformed_group", "[5 3][5 3 2]*", Events{}, "2 malformed group(s)"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- DATA
// ---------------------------------------------------------------------------------------------------

TEST_F(Dispatch, OrderRecordsGoToTheTradeDialogOnlyWhileItIsOpen) {
    // While no trade dialog is set, the records are dropped without any event.
    receive("*DATA = [7 0 71 1001][7 1 111 1002]*");
    EXPECT_TRUE(log.events.empty());
    model.setTradeDialog(&log);
    receive("*DATA = [7 0 71 1001][7 1 111 1002]*");
    // With the dialog set, all groups of one text arrive together as a single orders event.
    EXPECT_EQ(log.events, (Events{"orders [7|0|71|1001] [7|1|111|1002]"}));
}

}  // namespace
