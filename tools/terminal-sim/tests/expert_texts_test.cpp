/*
 * Sends each simulator text through PanelSide and checks what the panel's page, model and recorder
 * hold afterwards. The covered texts are properties, init, engine snapshots, engine and rule
 * flags, session slots, announcements, signals and order records. Tests that need files first call
 * connectTerminal. It writes the catalogs and an engines file into the temporary folder, then
 * sends properties whose path points there, so the panel loads them.
 */
#include "termsim/expert_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panel/rule_flags.h"
#include "panel/terminal_text.h"
#include "panel_recorder.h"
#include "termsim/session_property.h"
#include "termsim/terminal_folder.h"
#include "test_support.h"

// Every text the simulator sends is read back by the panel's own logic: both sides must agree on each
// verb, key, position and value form.
namespace meridan::termsim {
namespace {

using test::PanelSide;
namespace slot = panel::slot;

// Each test gets a fresh temporary folder and a fresh PanelSide.
class ExpertTexts : public ::testing::Test {
  protected:
    test::TempDir folder;
    PanelSide panel;

    // Every third chart switch is on, so the panel's reading of each position can be told apart.
    // The path is the temporary folder, so the panel reads the catalogs and engines from it.
    TerminalProperties properties() const {
        TerminalProperties p;
        p.soundMask = 5;
        for (std::size_t i = 0; i < kChartSwitches; ++i)
            p.charts[i] = i % 3 == 0;
        p.path = folder.path().string();
        p.name = "Demo EURUSD";
        p.company = "Meridan Demo Broker";
        return p;
    }

    // The panel learns the terminal folder and reads the engines file and the catalogs from it.
    void connectTerminal() {
        // The catalogs must be written with an empty result from writeCatalogs, before the panel
        // is pointed at the folder.
        ASSERT_TRUE(writeCatalogs(folder.files(), false).empty());
        // Two engines are written, which the engine row count checks later.
        test::writeEngines(folder.path(), {test::engine("B", "BUY"), test::engine("D", "BUYSELL")});
        ASSERT_EQ(panel.receive(setPropertiesText(properties())), 1);
    }

    // A session with std::nullopt as its engine stands for a hand-placed session.
    static SessionFigures session(std::string number, std::int64_t start, std::optional<int> engine) {
        SessionFigures s;
        s.session = std::move(number);
        s.startTime = start;
        s.engine = engine;
        return s;
    }
};

TEST_F(ExpertTexts, SetPropertiesGivesSwitchesIdentityAndTheTerminalFiles) {
    connectTerminal();
    const auto& page = panel.page();
    EXPECT_EQ(page.sounds, panel::SoundSwitches::fromMask(5));
    for (const auto& chart : panel::chartSwitches()) {
        // Panel positions start at 2, so subtracting 2 gives the terminal's switch index.
        const auto index = static_cast<std::size_t>(chart.position - 2);
        EXPECT_EQ(panel.model.chartSwitch(chart.which), index % 3 == 0) << chart.property;
        // The panel names each switch by the same property the terminal reports it under.
        EXPECT_EQ(chartPropertyNames()[index], chart.property);
    }
    EXPECT_EQ(page.info.terminalPath, folder.path().string());
    EXPECT_EQ(page.info.terminalName, "Demo EURUSD");
    EXPECT_EQ(page.info.terminalCompany, "Meridan Demo Broker");
    // The catalogs this terminal provides load without a file error or a line the panel had to mend.
    EXPECT_TRUE(panel.recorder.fileErrors.empty());
    EXPECT_TRUE(panel.trace.lines().empty()) << panel.trace.lines().front();
    EXPECT_EQ(page.info.catalogs.objects().size(), catalogObjects().size());
    EXPECT_EQ(page.info.catalogs.signalEntries().size(), catalogSignals().size());
    const auto* trend = page.info.catalogs.objectByNumber(53);
    ASSERT_NE(trend, nullptr);
    // Object 53 must list 9 linked signals in the loaded catalogs.
    EXPECT_EQ(page.info.catalogs.linkedSignals(*trend).size(), 9u);
    EXPECT_EQ(panel.recorder.engineRows, 2u);
}

TEST_F(ExpertTexts, InitGivesTheAccountAndADateCutToTheDay) {
    panel.receive(initText("Demo ]Trader", "20731", terminalDate(1700000000)));
    const auto& info = panel.page().info;
    // A "]" would end the value early; it travels as ")".
    EXPECT_EQ(info.accountName, "Demo )Trader");
    EXPECT_EQ(info.accountNumber, "20731");
    // The start date keeps only the first ten characters of the terminal date, with a '.' at index
    // 4.
    EXPECT_EQ(info.startDate, terminalDate(1700000000).substr(0, 10));
    EXPECT_EQ(info.startDate.size(), 10u);
    EXPECT_EQ(info.startDate[4], '.');
}

TEST_F(ExpertTexts, EngineSnapshotBuildsSessionsAndTheAccount) {
    EngineSnapshot snapshot;
    snapshot.number = 12;
    snapshot.ask = 1.10017;
    snapshot.bid = 1.10002;
    // The manual session has only a sell side and no engine.
    SessionFigures manual = session("3", 1700000100, std::nullopt);
    manual.sellLots = 0.05;
    manual.sellTrades = 1;
    manual.sellProfit = -1.25;
    manual.profit = -1.25;
    manual.totalProfit = -1.25;
    manual.hedgeType = 2;
    SessionProperty p;
    p.symbol = "EURUSD";
    p.startRule = 18;
    p.operation = 1;
    manual.property = encodeSessionProperty(p);
    // The engine session has an earlier start time than the manual one, so it sorts first.
    SessionFigures engine = session("4", 1700000000, 1);
    engine.startAutomatic = true;
    engine.buyLots = 0.2;
    engine.sellLots = 0.1;
    engine.buyAverage = 1.1;
    engine.sellAverage = 1.10005;
    engine.buyTrades = 2;
    engine.sellTrades = 1;
    engine.buyProfit = 10;
    engine.sellProfit = -3.5;
    engine.hedgeBuyProfit = 0.5;
    engine.hedgeType = 1;
    engine.profit = 7;
    engine.totalProfit = 19.25;
    p.startRule = 3;
    p.operation = 2;
    // The expected slots below show mask 6 as Buy/Sell and Exit automatic and Hedge manual.
    p.switchMask = 6;
    engine.property = encodeSessionProperty(p);
    snapshot.sessions = {manual, engine};
    // The account figures are, in order: profit, total profit, lots, equity, balance and free
    // margin.
    snapshot.account = {5.75, 42.5, 0.35, 10042.5, 10036.75, 9657.0};

    ASSERT_EQ(panel.receive(engineText(snapshot)), 1);
    const auto& page = panel.page();
    // Prices keep five decimals and money keeps two.
    EXPECT_EQ(page.ask, "1.10017");
    EXPECT_EQ(page.bid, "1.10002");
    EXPECT_EQ(page.info.profit, "5.75");
    EXPECT_EQ(page.info.totalProfit, "42.50");
    EXPECT_EQ(page.info.numberOfLots, "0.35");
    EXPECT_EQ(page.info.equity, "10042.50");
    EXPECT_EQ(page.info.balance, "10036.75");
    EXPECT_EQ(page.info.freeMargin, "9657.00");
    EXPECT_EQ(panel.recorder.redraws, 1);
    ASSERT_EQ(page.info.sessions.size(), 2u);
    // Ordered by start date: the engine's session started first.
    const auto& e = *page.info.sessions[0];
    const auto& m = *page.info.sessions[1];
    EXPECT_EQ(e.slot(slot::kSession), "4");
    // The start date slot is "D" followed by the start time.
    EXPECT_EQ(e.slot(slot::kStartDate), "D1700000000");
    EXPECT_EQ(e.slot(slot::kEngine), "1");
    EXPECT_EQ(e.slot(slot::kStart), "Auto");
    EXPECT_EQ(e.slot(slot::kBuyLots), "0.20");
    EXPECT_EQ(e.slot(slot::kSellLots), "0.10");
    EXPECT_EQ(e.slot(slot::kBuyAverage), "1.10000");
    EXPECT_EQ(e.slot(slot::kSellAverage), "1.10005");
    EXPECT_EQ(e.slot(slot::kBuyTrades), "2");
    EXPECT_EQ(e.slot(slot::kSellTrades), "1");
    EXPECT_EQ(e.slot(slot::kBuyProfit), "10.00");
    EXPECT_EQ(e.slot(slot::kSellProfit), "-3.50");
    EXPECT_EQ(e.slot(slot::kBuyHedgeProfit), "0.50");
    EXPECT_EQ(e.slot(slot::kSellHedgeProfit), "0.00");
    EXPECT_EQ(e.slot(slot::kHedgeType), "1");
    EXPECT_EQ(e.slot(slot::kProfit), "7.00");
    EXPECT_EQ(e.slot(slot::kTotalProfit), "19.25");
    EXPECT_EQ(e.slot(slot::kOperation), "BUYSELL");
    EXPECT_EQ(e.slot(slot::kStartRule), "D");
    EXPECT_EQ(e.slot(slot::kBuySell), "Auto");
    EXPECT_EQ(e.slot(slot::kExit), "Auto");
    EXPECT_EQ(e.slot(slot::kHedge), "Manual");
    // A hand-placed session has no engine row and shows no buy side.
    EXPECT_EQ(m.slot(slot::kSession), "3");
    EXPECT_EQ(m.slot(slot::kEngine), "");
    EXPECT_EQ(m.slot(slot::kStart), "Manual");
    EXPECT_EQ(m.slot(slot::kStartRule), "S");
    EXPECT_EQ(m.slot(slot::kOperation), "SELL");
    // A side with no lots shows "-".
    EXPECT_EQ(m.slot(slot::kBuyLots), "-");
    EXPECT_EQ(m.slot(slot::kSellLots), "0.05");
    EXPECT_TRUE(panel.trace.lines().empty()) << panel.trace.lines().front();

    // The next snapshot without session 3 drops it.
    snapshot.sessions = {engine};
    panel.receive(engineText(snapshot));
    ASSERT_EQ(page.info.sessions.size(), 1u);
    EXPECT_EQ(page.info.sessions[0]->slot(slot::kSession), "4");
}

TEST_F(ExpertTexts, EngineFlagsCarryEveryRowAcrossItems) {
    std::vector<std::uint64_t> masks;
    // Each row mixes its index into the low bits, sets bit 31 on even rows and puts the index
    // above bit 40. This makes every mask distinct and uses more than 32 bits.
    for (std::uint64_t i = 0; i < 25; ++i)
        masks.push_back((i % 32) | (i % 2 == 0 ? std::uint64_t{0x80000000} : 0) | (i << 40));
    const std::string text = engineFlagsText(masks);
    // Each value stays within the panel's 250 characters, so 25 rows need more than one item.
    const auto items = panel::scanItems(panel::splitTerminalText(text).arguments);
    EXPECT_GT(items.size(), 1u);
    for (const auto& item : items)
        EXPECT_FALSE(item.tooLong);

    panel.receive(text);
    ASSERT_EQ(panel.recorder.flags.size(), masks.size());
    for (std::size_t row = 0; row < masks.size(); ++row) {
        EXPECT_EQ(panel.recorder.flags[row].first, row);
        EXPECT_EQ(panel.recorder.flags[row].second, masks[row]) << "row " << row;
    }
}

TEST_F(ExpertTexts, RuleFlagsGiveStartAndStateFlags) {
    RuleFlags flags;
    flags.start[op::kBuy] = 1u << 0;
    flags.start[op::kSell] = 1u << 5;
    flags.state[op::kBuy] = (1u << 1) | (1u << kOrientationRule);
    flags.state[op::kSell] = 1u << 2;
    flags.state[op::kExitBuy] = 1u << 3;
    flags.state[op::kExitSell] = (1u << 3) | (1u << 4);
    flags.state[op::kHExit] = 1u << 17;
    flags.state[op::kCloseBuy] = 1u << 9;  // no kind of its own: not reported
    panel.receive(ruleFlagsText(flags));

    const auto& counters = panel.page().rules;
    // Each counter is the number of set bits in its state word. The orientation rule bit in the
    // buy word also sets the orientation to Up.
    EXPECT_EQ(counters.buy, 2);
    EXPECT_EQ(counters.sell, 1);
    EXPECT_EQ(counters.exitBuy, 1);
    EXPECT_EQ(counters.exitSell, 2);
    EXPECT_EQ(counters.orientation, panel::Orientation::Up);

    const auto& calls = panel.recorder.ruleFlags;
    // The call count is fixed at 14 × 18 however few bits are set, since cleared bits are reported
    // too.
    ASSERT_EQ(calls.size(), 14u * 18u);
    // Rebuilds the mask of one kind and flag type from the recorded calls that had their bit set.
    const auto set = [&](panel::RuleKind kind, bool start) {
        std::uint32_t mask = 0;
        for (const auto& c : calls) {
            if (c.kind == kind && c.startFlag == start && c.bitSet)
                mask |= 1u << c.rule;
        }
        return mask;
    };
    EXPECT_EQ(set(panel::RuleKind::Buy, true), 1u);
    EXPECT_EQ(set(panel::RuleKind::Sell, true), 1u << 5);
    EXPECT_EQ(set(panel::RuleKind::BuySell, true), 0u);
    EXPECT_EQ(set(panel::RuleKind::Buy, false), flags.state[op::kBuy]);
    EXPECT_EQ(set(panel::RuleKind::HExit, false), 1u << 17);
}

TEST_F(ExpertTexts, SessionValuesGoToNumberedSlots) {
    EngineSnapshot snapshot;
    // The session must be on the page before slot values can be sent to it.
    snapshot.sessions = {session("7", 1700000000, 0)};
    panel.receive(engineText(snapshot));
    const std::vector<std::pair<int, std::string>> slots = {
        {5, "2"}, {12, "0.2"}, {25, "10:30"}, {81, "1.10"}};
    panel.receive(sessionText("7", slots));
    const auto& record = *panel.page().info.sessions.at(0);
    for (const auto& [n, value] : slots)
        EXPECT_EQ(record.slot(n), value) << "slot " << n;
}

TEST_F(ExpertTexts, AnnouncementsSoundAndDownload) {
    connectTerminal();
    panel.receive(newsText("Central bank keeps its rate"));
    // News arrives as a status marked true. The operation and system texts replace the page status
    // instead.
    EXPECT_EQ(panel.recorder.statuses.back(),
              (std::pair<std::string, bool>{"Central bank keeps its rate", true}));
    panel.receive(operationText("BUY session 3"));
    EXPECT_EQ(panel.page().status, "BUY session 3");
    panel.receive(systemText("Engines file read: 2 engines"));
    EXPECT_EQ(panel.page().status, "Engines file read: 2 engines");
    panel.receive(soundText(sound::kSessionOpened));
    // The sound path is built from the terminal folder, so connectTerminal has to run first.
    EXPECT_EQ(panel.recorder.sounds, std::vector<std::string>{folder.path().string() + "/sounds/open.wav"});
    panel.receive(downloadText("news.txt"));
    EXPECT_EQ(panel.page().newsFile, "news.txt");
}

TEST_F(ExpertTexts, SignalsAreAnnouncedWithCatalogNames) {
    connectTerminal();
    const std::vector<SignalReport> reports = {{53, 18, 5, 0.0}, {53, 12, 6, 1.10234}};
    panel.receive(signalText(reports));
    ASSERT_GE(panel.recorder.statuses.size(), 2u);
    const auto& statuses = panel.recorder.statuses;
    // The expected texts show period 5 named as "4 hours" and 6 as "1 day". The level value is cut
    // to four decimals.
    EXPECT_EQ(statuses[statuses.size() - 2].first, "4 hours chart Super Trend is trending up");
    EXPECT_EQ(statuses.back().first, "1 day chart Super Trend  level is 1.1023");
}

TEST_F(ExpertTexts, DataRecordsReachTheTradeDialogFieldByField) {
    std::vector<std::vector<std::string>> records = {
        {"7", "0", "71", "10000001", "1700000000", "0", "0.10", "EURUSD", "1.10020", "0", "0", "1.10005",
         "-0.70", "0.00", "-1.50"},
        {"7", "1", "111", "10000002", "1700000060", "1", "0.10", "EUR USD]", "1.10000", "1.10200", "1.09600",
         "1.10011", "-0.70", "0.00", "-1.10"},
    };
    // Order records reach the recorder only once the trade dialog is attached.
    panel.model.setTradeDialog(&panel.recorder);
    panel.receive(dataText(records));
    ASSERT_EQ(panel.recorder.orders.size(), 2u);
    EXPECT_EQ(panel.recorder.orders[0], records[0]);
    // A field can hold neither the separator nor the record's end.
    records[1][7] = "EUR_USD)";
    EXPECT_EQ(panel.recorder.orders[1], records[1]);

    // An empty record list clears the orders.
    panel.receive(dataText({}));
    EXPECT_TRUE(panel.recorder.orders.empty());
}

TEST(ItemValue, KeepsTheItemGrammarWhole) {
    // itemValue turns "]" into ")" and newlines and NULs into spaces, and it cuts the text to
    // kMaxItemText.
    EXPECT_EQ(itemValue("a]b"), "a)b");
    EXPECT_EQ(itemValue(std::string("x\ny\0z", 5)), "x y z");
    EXPECT_EQ(itemValue(std::string(300, 'v')).size(), kMaxItemText);
    // fixed rounds to the given places. -0.001 prints as "0.00" without a minus sign, while -0.006
    // rounds to "-0.01".
    EXPECT_EQ(fixed(-0.001, 2), "0.00");
    EXPECT_EQ(fixed(-0.006, 2), "-0.01");
}

}  // namespace
}  // namespace meridan::termsim
