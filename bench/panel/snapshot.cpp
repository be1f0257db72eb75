/*
 * Builds the "ENGINE" text a terminal would send for one snapshot, by filling a
 * termsim::EngineSnapshot with the given number of sessions and rendering it with
 * termsim::engineText. Every figure is derived from the session index and the round, so two rounds
 * hold the same sessions and differ only in bid, ask, profits and balance.
 */
#include "snapshot.h"

#include "termsim/expert_texts.h"
#include "termsim/session_property.h"

namespace meridan::bench {

std::string engineSnapshot(int sessions, std::int64_t round) {
    termsim::EngineSnapshot snapshot;
    snapshot.number = round;
    // The bid repeats every 50 rounds: round 3 gives 1.0853, and round 53 gives it again.
    snapshot.bid = 1.085 + 0.0001 * static_cast<double>(round % 50);
    snapshot.ask = snapshot.bid + 0.0002;
    for (int i = 0; i < sessions; ++i) {
        termsim::SessionFigures s;
        s.session = std::to_string(1000 + i);
        s.startTime = 1'700'000'000 + 60LL * i;
        s.engine = i % 20;
        s.startAutomatic = i % 3 == 0;
        s.buyLots = 0.01 * (i % 7 + 1);
        s.sellLots = 0.01 * (i % 5);
        s.buyAverage = 1.08 + 0.0001 * (i % 90);
        s.sellAverage = 1.09 - 0.0001 * (i % 70);
        s.buyTrades = i % 7 + 1;
        s.sellTrades = i % 5;
        // Profits move every round, as they do with every tick of the market.
        const double move = static_cast<double>((round * 37 + i * 11) % 2001 - 1000) / 100.0;
        // For round 1, session 0: 37 % 2001 - 1000 = -963, so buyProfit is -9.63. For non-negative
        // rounds and indices, move stays between -10 and 10.
        s.buyProfit = move;
        s.sellProfit = -move / 2;
        s.hedgeBuyProfit = move / 4;
        s.hedgeSellProfit = -move / 8;
        s.hedgeType = i % 3;
        s.profit = move / 2;
        s.totalProfit = move + 12.5;
        termsim::SessionProperty property;
        property.symbol = "EURUSD";
        property.startRule = i % 19;
        property.operation = i % 3;
        property.direction = i % 2;
        property.pipStep = 20;
        property.maxCount = 5;
        property.hedgeMagnitude = 2;
        property.exitMode = 1;
        property.switchMask = 6;
        s.property = termsim::encodeSessionProperty(property);
        snapshot.sessions.push_back(std::move(s));
    }
    snapshot.account.profit = 25.5;
    snapshot.account.totalProfit = 130.25;
    snapshot.account.lots = 3.5;
    snapshot.account.equity = 10130.25;
    // The balance exceeds kBalanceOfRoundZero by exactly the round, so the round can be read back
    // from a shown balance.
    snapshot.account.balance = kBalanceOfRoundZero + static_cast<double>(round);
    snapshot.account.freeMargin = 9000;
    std::string text = termsim::engineText(snapshot);
    // The text ends with a NUL byte placed after the rendered text.
    text.push_back('\0');
    return text;
}

}  // namespace meridan::bench
