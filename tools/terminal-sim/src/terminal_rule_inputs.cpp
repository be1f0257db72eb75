// What the entry rules read of the expert each tick: the market's orientation, and per rule and operation
// the engine's lot and step and the figures of the session that rule started.
#include "termsim/terminal.h"

#include <algorithm>
#include <array>

#include "designer/text_util.h"
#include "terminal_internal.h"

namespace meridan::termsim {

using namespace detail;

namespace {

// Columns that read 0 while the rule has no running session.
constexpr std::array kSessionColumns = {prop::kProfitBuy,         prop::kProfitSell,    prop::kProfit,
                                        prop::kBuyHedgeLots,      prop::kSellHedgeLots, prop::kHedged,
                                        prop::kHasBeenHedged,     prop::kHedgeProfit,   prop::kBuyTrades,
                                        prop::kSellTrades,        prop::kBuyLots,       prop::kSellLots,
                                        prop::kLastOrderOpenTime, prop::kMax,           prop::kMin,
                                        prop::kExitBuy,           prop::kExitSell};

// The cells of one rule and one operation.
class RuleCells {
  public:
    RuleCells(CallerRules& caller, int rule, int operation)
        : caller_(caller), rule_(rule), operation_(operation) {}
    double& operator[](int property) { return caller_.values[ruleCell(operation_, property, rule_)]; }

  private:
    CallerRules& caller_;
    int rule_;
    int operation_;
};

void fillOrderCells(RuleCells& cell, const Session& s) {
    double high = 0, low = 0;
    for (const auto& o : s.orders) {
        if (o.closed)
            continue;
        if (o.hedge)
            (o.covers == Side::Buy ? cell[prop::kBuyHedgeLots] : cell[prop::kSellHedgeLots]) += o.lots;
        high = std::max(high, o.openPrice);
        low = low == 0 ? o.openPrice : std::min(low, o.openPrice);
        cell[prop::kLastOrderOpenTime] =
            std::max(cell[prop::kLastOrderOpenTime], static_cast<double>(o.openTime));
    }
    cell[prop::kMax] = high;
    cell[prop::kMin] = low;
}

}  // namespace

CallerRules Terminal::callerRules() const {
    CallerRules caller;
    // Rule Q's bit is the market's orientation, which the expert reads from the four-hour super trend.
    constexpr int kTrendObject = 53;
    constexpr int kH4 = 5;
    if (signals_.on(kTrendObject, kTrendUpSignal, kH4))
        caller.words[ruleWord(op::kBuy, prop::kStatus)] |= 1 << kOrientationRule;
    if (signals_.on(kTrendObject, kTrendDownSignal, kH4))
        caller.words[ruleWord(op::kSell, prop::kStatus)] |= 1 << kOrientationRule;

    for (int rule = 0; rule < kEntryRules; ++rule) {
        for (int operation = op::kBuy; operation <= op::kBuySell; ++operation)
            fillRuleCells(caller, rule, operation);
    }
    return caller;
}

// Each rule reads the figures of the session it started, per operation: counts, lots and profits are 0
// while it has none.
void Terminal::fillRuleCells(CallerRules& caller, int rule, int operation) const {
    RuleCells cell(caller, rule, operation);
    for (const int property : kSessionColumns)
        cell[property] = 0.0;
    const Session* found = sessionOfRule(rule, operation);
    const designer::EngineRecord* engine =
        found != nullptr ? &found->parameters : engineOfRule(rule, operation);
    if (engine != nullptr) {
        cell[prop::kIlot] = designer::readDouble(engine->field(designer::B_ILOT));
        cell[prop::kPipStep] = designer::readDouble(engine->field(designer::B_PIPSTEP));
    }
    if (found == nullptr)
        return;
    const SessionFigures f = figures(*found);
    cell[prop::kProfitBuy] = f.buyProfit;
    cell[prop::kProfitSell] = f.sellProfit;
    cell[prop::kProfit] = f.profit;
    cell[prop::kBuyTrades] = f.buyTrades;
    cell[prop::kSellTrades] = f.sellTrades;
    cell[prop::kBuyLots] = f.buyLots;
    cell[prop::kSellLots] = f.sellLots;
    cell[prop::kHedged] = hedged(*found, Side::Buy) || hedged(*found, Side::Sell) ? 1.0 : 0.0;
    cell[prop::kHasBeenHedged] = found->everHedged ? 1.0 : 0.0;
    cell[prop::kHedgeProfit] = f.hedgeBuyProfit + f.hedgeSellProfit;
    cell[prop::kExitBuy] = found->exitedBuy ? 1.0 : 0.0;
    cell[prop::kExitSell] = found->exitedSell ? 1.0 : 0.0;
    fillOrderCells(cell, *found);
}

// The running session that entry rule started for that operation.
const Session* Terminal::sessionOfRule(int rule, int operation) const {
    for (const auto& s : sessions_) {
        if (!s.ended && s.engine && s.startRule == rule && s.operation == operation)
            return &s;
    }
    return nullptr;
}

// The first engine that starts with that entry rule and operation.
const designer::EngineRecord* Terminal::engineOfRule(int rule, int operation) const {
    for (const auto& e : engines_) {
        if (entryRule(e.record.field(designer::B_STARTRULE)) == rule &&
            code(Vocabulary::Operation, e.record.field(designer::B_OPERATION)) == operation)
            return &e.record;
    }
    return nullptr;
}

}  // namespace meridan::termsim
