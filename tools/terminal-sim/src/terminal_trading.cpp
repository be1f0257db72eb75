// The trading loop: one tick moves the market, settles stops, asks the entry rules, lets the engines and
// sessions trade on their answer, and reports the snapshot, the rule flags, signals and news.
#include "termsim/terminal.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "designer/text_util.h"
#include "terminal_internal.h"
#include "termsim/terminal_folder.h"

namespace meridan::termsim {

using namespace detail;

std::vector<std::string> Terminal::tick(std::int64_t now) {
    out_.clear();
    now_ = now;
    ++tickNumber_;
    // The price must step before the signals, because the signals are stepped with the new bid.
    price_.step(random_);
    signals_.step(random_, price_.quote().bid, setup_.pip);
    // Order prices are refreshed before the stops are checked, since checkStops compares each
    // order's stored price, not the live quote.
    updatePrices();
    checkStops();
    // The flags are evaluated after the stops settle and before trade(), because trade, fires and
    // the engine start check all read flags_. The time is narrowed to 32 bits for the rule
    // evaluator.
    flags_ = rules_.evaluate(price_.quote().ask, price_.quote().bid, static_cast<std::int32_t>(now),
                             signals_.tables(), callerRules());
    trade(now);
    finishSessions();

    // The snapshot is taken after trading and finishing, so it already shows the orders opened and
    // closed on this tick.
    out_.push_back(engineText(snapshot()));
    if (rules_.loaded())
        out_.push_back(ruleFlagsText(flags_));
    reportSignals();
    // This fires on about one tick in 150 on average. nextNews_ walks kHeadlines by modulo, so
    // after the last headline it starts again at the first.
    if (random_.chance(1.0 / 150.0))
        out_.push_back(newsText(kHeadlines[nextNews_++ % kHeadlines.size()]));
    // Hands back everything this tick collected and leaves out_ empty for the next tick.
    return std::exchange(out_, {});
}

// Marks every open order to market. A buy is valued at the bid and a sell at the ask, the price
// each would close at. Profit is the price gain times lots times kContractSize. For example, a buy
// opened at 1.10000 with the bid at 1.10020 and 0.1 lots gives 0.0002 × 0.1 × kContractSize.
// Closed orders keep their last price and profit.
void Terminal::updatePrices() {
    const Quote q = price_.quote();
    for (auto& s : sessions_) {
        for (auto& o : s.orders) {
            if (o.closed)
                continue;
            o.price = o.side == Side::Buy ? q.bid : q.ask;
            o.profit = (o.side == Side::Buy ? o.price - o.openPrice : o.openPrice - o.price) * o.lots *
                       kContractSize;
        }
    }
}

// A stop or target of zero or less means none is set. A buy stops when its price falls to or below
// stopLoss and is taken when it rises to or above takeProfit; a sell works the other way round. If
// both hold on one tick, the order is closed once and announced as TP.
void Terminal::checkStops() {
    for (auto& s : sessions_) {
        for (auto& o : s.orders) {
            if (o.closed)
                continue;
            const bool buy = o.side == Side::Buy;
            const bool stopped = o.stopLoss > 0 && (buy ? o.price <= o.stopLoss : o.price >= o.stopLoss);
            const bool taken = o.takeProfit > 0 && (buy ? o.price >= o.takeProfit : o.price <= o.takeProfit);
            if (stopped || taken) {
                closeOrder(s, o);
                announce(s, std::string(taken ? "TP " : "SL ") + std::string(sideName(o.side)));
            }
        }
    }
}

// Sessions trade first, then engines may open new sessions. A session appended here is therefore
// first traded and checked on the next tick. checkTargets runs for every session, including manual
// ones without an engine.
void Terminal::trade(std::int64_t now) {
    for (auto& s : sessions_) {
        if (!s.ended && s.engine)
            tradeSession(s, now);
        checkTargets(s, now);
    }

    for (std::size_t i = 0; i < engines_.size(); ++i) {
        const Engine& e = engines_[i];
        const auto operation = code(Vocabulary::Operation, e.record.field(designer::B_OPERATION));
        const int rule = entryRule(e.record.field(designer::B_STARTRULE));
        // An engine starts only with its start and buy/sell switches on, a known operation code of
        // 0 to 2 and a valid start rule. The operation code indexes flags_.start.
        if (!e.start || !e.buySell || !operation || *operation > 2 || rule < 0)
            continue;
        if (!bitSet(flags_.start[static_cast<std::size_t>(*operation)], rule))
            continue;
        // One running session per engine.
        const bool running = std::any_of(sessions_.begin(), sessions_.end(),
                                         [&](const Session& s) { return !s.ended && s.engine == i; });
        // This keeps one running session per engine. Ended sessions don't count, so an engine can
        // start again once its session has ended.
        if (!running)
            openEngineSession(i, now);
    }
}

// A session an engine started follows the rules' status words where its switches are automatic.
void Terminal::tradeSession(Session& s, std::int64_t now) {
    // Averaging runs first, so the figures read next already include any order it opened.
    if (s.buySellAuto)
        averageInOnRules(s, now);
    const SessionFigures f = figures(s);
    // If the session ended, it returns early so that no hedge is placed on an ended session.
    if (s.exitAuto && exitOnRules(s, f))
        return;
    hedgeOnRules(s, f);
}

// Tests bit rule of the state word for the given operation. Hedge checks pass the session's start
// rule here, while entry and exit checks pass the rules named in the session's properties.
bool Terminal::fires(int operation, int rule) const {
    return bitSet(flags_.state[static_cast<std::size_t>(operation)], rule);
}

void Terminal::averageInOnRules(Session& s, std::int64_t now) {
    for (const Side side : {Side::Buy, Side::Sell}) {
        const int rule = entryRule(s.property(side == Side::Buy ? kBuyRule : kSellRule));
        // A side averages in only while it is active and its own buy or sell rule fires in that
        // side's state word.
        if (s.sideActive(side) && fires(opOfSide(side), rule))
            averageIn(s, side, now);
    }
}

// True when the session has ended.
bool Terminal::exitOnRules(Session& s, const SessionFigures& f) {
    const int exitRule = entryRule(s.property(kExitRule));
    const int minProfit = designer::readInt(s.property(kMinProfit));
    // A minimum of -1 means no minimum. For example, with minProfit 5 and a session profit of 4.2,
    // the exit rule firing does not end the session.
    if (fires(op::kExit, exitRule) && (minProfit == -1 || f.profit >= minProfit)) {
        endSession(s, "its exit rule fired");
        return true;
    }
    // Keep Buy/Sell holds both sides together: only a whole exit ends them.
    if (s.property(kKeepBuySell) == "TRUE")
        return false;
    for (const Side side : {Side::Buy, Side::Sell}) {
        const bool buy = side == Side::Buy;
        const int rule = entryRule(s.property(buy ? kExitBuyRule : kExitSellRule));
        const int sideMin = designer::readInt(s.property(buy ? kBuyMinProfit : kSellMinProfit));
        const double sideProfit = buy ? f.buyProfit : f.sellProfit;
        const int trades = buy ? f.buyTrades : f.sellTrades;
        // Each side closes on its own: it must be active, hold trades, have its exit rule fire and
        // meet its own minimum, where -1 again means none. The method still returns false because
        // the session goes on.
        if (s.sideActive(side) && trades > 0 && fires(buy ? op::kExitBuy : op::kExitSell, rule) &&
            (sideMin == -1 || sideProfit >= sideMin)) {
            closeSide(s, side, true);
        }
    }
    return false;
}

// Hedge and de-hedge read the status words of the rule that started the session.
void Terminal::hedgeOnRules(Session& s, const SessionFigures& f) {
    for (const Side side : {Side::Buy, Side::Sell}) {
        const bool buy = side == Side::Buy;
        // A side is hedged only once, and only while it holds trades.
        if (s.hedgeAuto && s.sideActive(side) && !hedged(s, side) && (buy ? f.buyTrades : f.sellTrades) > 0 &&
            fires(buy ? op::kHBuy : op::kHSell, s.startRule)) {
            hedgeSide(s, side);
        }
        // This is checked after the hedge step, so a side hedged just now is de-hedged in the same
        // pass if its de-hedge bit is also set.
        if (s.deHedgeAuto && hedged(s, side) && fires(buy ? op::kHExitBuy : op::kHExitSell, s.startRule))
            deHedgeSide(s, side);
    }
}

// This relies on trade() having checked that the operation code exists, because it is dereferenced
// here without a check. The session copies the engine record as its parameters, along with the
// engine's four automatic switches.
void Terminal::openEngineSession(std::size_t engine, std::int64_t now) {
    const Engine& e = engines_[engine];
    Session s;
    s.number = nextSession_++;
    s.startTime = now;
    s.engine = engine;
    s.operation = *code(Vocabulary::Operation, e.record.field(designer::B_OPERATION));
    s.startRule = entryRule(e.record.field(designer::B_STARTRULE));
    s.parameters = e.record;
    s.buySellAuto = e.buySell;
    s.exitAuto = e.exit;
    s.hedgeAuto = e.hedge;
    s.deHedgeAuto = e.deHedge;
    sessions_.push_back(std::move(s));
    // The session was moved into the vector, so it is read back through back(). A push_back may
    // reallocate, so any reference into sessions_ taken earlier may be invalid.
    Session& added = sessions_.back();
    // The initial lot size is rounded and never falls below 0.01.
    const double lots = std::max(0.01, roundLots(designer::readDouble(added.property(kIlot))));
    for (const Side side : {Side::Buy, Side::Sell}) {
        if (added.hasSide(side))
            openOrder(added, side, lots, now);
    }
    // If the operation has no name, the announcement falls back to "BUY".
    announce(added, designer::nameOfCode(Vocabulary::Operation, added.operation).value_or("BUY"));
    out_.push_back(soundText(sound::kSessionOpened));
}

// The last open, non-hedge order on the side, in vector order, is the reference point for the
// price and time steps. count is the number of such orders.
void Terminal::averageIn(Session& s, Side side, std::int64_t now) {
    const Order* last = nullptr;
    int count = 0;
    for (const auto& o : s.orders) {
        if (!o.closed && !o.hedge && o.side == side) {
            ++count;
            last = &o;
        }
    }
    const double ilot = std::max(0.01, designer::readDouble(s.property(kIlot)));
    if (last == nullptr) {
        // The side was closed and its rule fires again: it enters anew.
        openOrder(s, side, roundLots(ilot), now);
        announce(s, sideName(side));
        return;
    }
    const int maxCount = designer::readInt(s.property(kMaxCount));
    const int pipStep = designer::readInt(s.property(kPipStep));
    const int timeStep = designer::readInt(s.property(kTimeStep));
    // A count at or above the maximum stops averaging, and so does a pip step of zero or less.
    if (count >= maxCount || pipStep <= 0)
        return;
    // timeStep is in the same units as now. Zero or less turns the time gap check off.
    if (timeStep > 0 && now - last->openTime < timeStep)
        return;
    const Quote q = price_.quote();
    const double price = side == Side::Buy ? q.ask : q.bid;
    // For example, with pip 0.0001 and pipStep 20 the step is 0.0020. A buy last opened at 1.1000
    // with the ask at 1.0978 gives against = 0.0022, so the move counts as backward.
    const double step = pipStep * setup_.pip;
    // Against the position: a buy averages down, a sell up; forward adds in the position's favour.
    const double against = side == Side::Buy ? last->openPrice - price : price - last->openPrice;
    const std::string direction = s.property(kDirection);
    const bool backward = against >= step;
    const bool forward = -against >= step;
    // "FORWARD" adds only on favourable moves and "ANY" on either. Every other value, including an
    // empty one, adds only against the position.
    const bool go = direction == "FORWARD" ? forward : (direction == "ANY" ? backward || forward : backward);
    if (!go)
        return;
    const double factor = std::max(0.0, designer::readDouble(s.property(kRecoveryValue)));
    double maxLot = designer::readDouble(s.property(kMaxLot));
    if (maxLot <= 0)
        maxLot = ilot;
    // Each added order grows geometrically and is capped at the maximum lot. With ilot 0.1, factor
    // 2 and count 2 this gives 0.4, which a maxLot of 0.3 cuts to 0.3. A maxLot of zero or less
    // caps at ilot. A factor of 0 gives the 0.01 floor.
    const double lots = std::clamp(roundLots(ilot * std::pow(factor, count)), 0.01, std::max(0.01, maxLot));
    openOrder(s, side, lots, now);
    announce(s, sideName(side));
}

void Terminal::checkTargets(Session& s, std::int64_t now) {
    if (s.ended)
        return;
    const SessionFigures f = figures(s);
    const auto amount = [&](int k) { return designer::readDouble(s.property(k)); };
    // Whole-session targets take priority over side targets. A value of zero or less turns a
    // target off. A stop loss of 50 ends the session once profit is -50 or lower.
    if (amount(kTp) > 0 && f.profit >= amount(kTp)) {
        endSession(s, "take profit reached");
        return;
    }
    if (amount(kSl) > 0 && f.profit <= -amount(kSl)) {
        endSession(s, "stop loss reached");
        return;
    }
    const int maxTime = designer::readInt(s.property(kMaxTime));
    // maxTime is widened before it is multiplied by 60, then compared with the time elapsed in
    // now's units. For example, 30 allows 1800.
    if (maxTime > 0 && now - s.startTime >= std::int64_t{maxTime} * 60) {
        endSession(s, "its time is up");
        return;
    }
    // Bundles each side's property keys with its figures so that one loop serves both sides.
    struct SideTarget {
        Side side;
        int tp, sl;
        double profit;
        int trades;
    };
    for (const SideTarget t : {SideTarget{Side::Buy, kBuyTp, kBuySl, f.buyProfit, f.buyTrades},
                               SideTarget{Side::Sell, kSellTp, kSellSl, f.sellProfit, f.sellTrades}}) {
        if (!s.sideActive(t.side) || t.trades == 0)
            continue;
        if ((amount(t.tp) > 0 && t.profit >= amount(t.tp)) || (amount(t.sl) > 0 && t.profit <= -amount(t.sl)))
            closeSide(s, t.side, true);
    }
}

void Terminal::reportSignals() {
    // Only one call in four on average reports anything, and then only one signal.
    if (!random_.chance(0.25))
        return;
    // Signals that just came on, of objects the catalogs name and links they list, on M15 and longer, and
    // only those the signal filters let through when there are filters.
    std::vector<SignalReport> candidates;
    for (const auto& onset : signals_.onsets()) {
        if (onset.period < 2)
            continue;
        const auto* object = catalogs_.objectByNumber(onset.object);
        if (object == nullptr)
            continue;
        const auto linked = catalogs_.linkedSignals(*object);
        if (std::none_of(linked.begin(), linked.end(),
                         [&](const auto* s) { return s->number == onset.signal; }))
            continue;
        if (filters_.rows > 0 && !filters_.allows(onset.object, onset.signal, onset.period))
            continue;
        candidates.push_back({onset.object, onset.signal, onset.period,
                              signals_.value(onset.object, onset.signal, onset.period)});
    }
    if (candidates.empty())
        return;
    std::vector<SignalReport> chosen;
    // One candidate is picked at random from all that passed the filters.
    chosen.push_back(
        candidates[static_cast<std::size_t>(random_.below(static_cast<int>(candidates.size())))]);
    out_.push_back(signalText(chosen));
}

}  // namespace meridan::termsim
