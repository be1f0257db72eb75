// What the terminal reports to the panel: the figures of a session and of the account, the snapshot, the
// engine switches, a session's values and its orders.
#include "termsim/terminal.h"

#include "designer/text_util.h"
#include "terminal_internal.h"
#include "termsim/session_property.h"

namespace meridan::termsim {

using namespace detail;

namespace {

// Slots of a session beyond its properties, as the panel numbers them.
constexpr int kExitBuySlot = 45;
// These slots sit above kLastSessionValue (44), so they never collide with the property slots
// 7..44.
constexpr int kExitSellSlot = 46;
constexpr int kEngineSlot = 49;

}  // namespace

// Switch bits are start 1, buy/sell 2, exit 4, hedge 8 and de-hedge 16, OR-ed onto
// kFollowEngineBits. With start and hedge on, the mask is kFollowEngineBits | 9. at() throws
// std::out_of_range for a bad row.
std::uint64_t Terminal::engineMask(std::size_t engine) const {
    const Engine& e = engines_.at(engine);
    std::uint64_t mask = kFollowEngineBits;
    mask |= (e.start ? 1u : 0u) | (e.buySell ? 2u : 0u) | (e.exit ? 4u : 0u) | (e.hedge ? 8u : 0u) |
            (e.deHedge ? 16u : 0u);
    return mask;
}

// Gives one mask per engine, in row order. When the session's engine row is in range, bit k is
// cleared for each overridden property k, so k must stay below 64.
std::string Terminal::engineFlags(const Session* values) const {
    std::vector<std::uint64_t> masks;
    for (std::size_t i = 0; i < engines_.size(); ++i)
        masks.push_back(engineMask(i));
    // The session values dialog reads the token of its session's engine: there, a clear bit is a property
    // the session has set for itself.
    if (values != nullptr && values->engine && *values->engine < masks.size()) {
        for (const auto& [k, value] : values->overrides)
            masks[*values->engine] &= ~(std::uint64_t{1} << k);
    }
    return engineFlagsText(masks);
}

// Only open orders count. Hedges add to the hedge profit of the side they cover, not to lots or
// trades. Averages are lot-weighted: 0.1 lot at 1.1000 and 0.3 lot at 1.1040 give 0.4412 / 0.4 =
// 1.1030. hedgeType is 1 when only buy is hedged, 0 when only sell is, and 2 when both or neither
// are. totalProfit adds the realised result to the open profit.
SessionFigures Terminal::figures(const Session& s) const {
    SessionFigures f;
    f.session = std::to_string(s.number);
    f.startTime = s.startTime;
    if (s.engine) {
        f.engine = static_cast<int>(*s.engine);
        f.startAutomatic = engines_[*s.engine].start;
    }
    double buyCost = 0, sellCost = 0;
    for (const auto& o : s.orders) {
        if (o.closed)
            continue;
        f.profit += o.net();
        if (o.hedge) {
            (o.covers == Side::Buy ? f.hedgeBuyProfit : f.hedgeSellProfit) += o.net();
        } else if (o.side == Side::Buy) {
            f.buyLots += o.lots;
            buyCost += o.lots * o.openPrice;
            ++f.buyTrades;
            f.buyProfit += o.net();
        } else {
            f.sellLots += o.lots;
            sellCost += o.lots * o.openPrice;
            ++f.sellTrades;
            f.sellProfit += o.net();
        }
    }
    f.buyAverage = f.buyLots > 0 ? buyCost / f.buyLots : 0;
    f.sellAverage = f.sellLots > 0 ? sellCost / f.sellLots : 0;
    const bool buyHedged = hedged(s, Side::Buy);
    const bool sellHedged = hedged(s, Side::Sell);
    f.hedgeType = buyHedged && !sellHedged ? 1 : (sellHedged && !buyHedged ? 0 : 2);
    f.totalProfit = f.profit + s.realised;
    f.property = propertyText(s);
    return f;
}

// Vocabulary names become codes, with -1 when a name is unknown. The recovery mode is kept as the
// first letter of a known name, or '?' otherwise. switchMask uses engineMask's bit values but
// never sets the start bit.
std::string Terminal::propertyText(const Session& s) const {
    SessionProperty p;
    p.symbol = setup_.symbol;
    p.startRule = s.startRule;
    p.operation = s.operation;
    p.direction = code(Vocabulary::Direction, s.property(kDirection)).value_or(-1);
    p.pipStep = designer::readInt(s.property(kPipStep));
    p.maxCount = designer::readInt(s.property(kMaxCount));
    const std::string mode = s.property(kRecoveryMode);
    p.recoveryMode = code(Vocabulary::RecoveryMode, mode) ? mode.front() : '?';
    p.recoveryValue = designer::readDouble(s.property(kRecoveryValue));
    p.hedgeMagnitude = designer::readInt(s.property(kHedgeMagnitude));
    p.orderType = code(Vocabulary::OrderType, s.property(kOrderType)).value_or(-1);
    p.keepBuySell = code(Vocabulary::KeepBuySell, s.property(kKeepBuySell)).value_or(-1);
    p.exitMode = code(Vocabulary::ExitMode, s.property(kExitMode)).value_or(-1);
    p.exitBuy = s.exitedBuy;
    p.exitSell = s.exitedSell;
    p.switchMask =
        (s.buySellAuto ? 2 : 0) | (s.exitAuto ? 4 : 0) | (s.hedgeAuto ? 8 : 0) | (s.deHedgeAuto ? 16 : 0);
    return encodeSessionProperty(p);
}

// Slot 0 reads Auto only when the session has an engine whose start switch is on. Property values
// are replaced by their vocabulary code where a name is known and sent unchanged otherwise. Slot
// 49 appears only for engine sessions.
std::vector<std::pair<int, std::string>> Terminal::sessionSlots(const Session& s) const {
    const auto autoText = [](bool on) { return std::string(on ? "Auto" : "Manual"); };
    std::vector<std::pair<int, std::string>> slots;
    slots.emplace_back(0, autoText(s.engine && engines_[*s.engine].start));
    slots.emplace_back(1, autoText(s.buySellAuto));
    slots.emplace_back(2, autoText(s.exitAuto));
    slots.emplace_back(3, autoText(s.hedgeAuto));
    slots.emplace_back(4, autoText(s.deHedgeAuto));
    // The answer carries codes where the engines file carries names.
    slots.emplace_back(5, std::to_string(s.operation));
    slots.emplace_back(6, std::to_string(s.startRule));
    for (int k = kFirstSessionValue; k <= kLastSessionValue; ++k) {
        std::string value = s.property(k);
        if (const auto vocabulary = designer::vocabularyOfProperty(k)) {
            if (const auto c = code(*vocabulary, value))
                value = std::to_string(*c);
        }
        slots.emplace_back(k, std::move(value));
    }
    slots.emplace_back(kExitBuySlot, s.exitedBuy ? "1" : "0");
    slots.emplace_back(kExitSellSlot, s.exitedSell ? "1" : "0");
    if (s.engine)
        slots.emplace_back(kEngineSlot, std::to_string(*s.engine));
    return slots;
}

// Gives one 15-field record per order, closed ones included. A price of 0 or below is written as
// "0" rather than with the quote's digits. The third field is the session number plus 104 for a
// hedge and 64 otherwise, so a hedge in session 3 gives 107. The side field is "1" for a sell.
std::vector<std::vector<std::string>> Terminal::orderRecords(const Session& s) const {
    const int digits = price_.digits();
    const auto price = [&](double p) { return p > 0 ? fixed(p, digits) : std::string("0"); };
    std::vector<std::vector<std::string>> records;
    for (const auto& o : s.orders) {
        records.push_back({
            std::to_string(s.number),
            o.closed ? "1" : "0",
            std::to_string(s.number + (o.hedge ? 104 : 64)),
            std::to_string(o.ticket),
            std::to_string(o.openTime),
            o.side == Side::Sell ? "1" : "0",
            fixed(o.lots, 2),
            setup_.symbol,
            price(o.openPrice),
            price(o.stopLoss),
            price(o.takeProfit),
            price(o.price),
            fixed(o.commission, 2),
            fixed(o.swap, 2),
            fixed(o.profit, 2),
        });
    }
    return records;
}

// Margin per open order is lots × kContractSize × mid / kLeverage. Equity is the balance plus open
// profit. totalProfit is measured from the starting balance in setup_, and freeMargin is equity
// minus margin.
AccountFigures Terminal::account() const {
    AccountFigures a;
    double margin = 0;
    const double mid = (price_.quote().bid + price_.quote().ask) / 2;
    for (const auto& s : sessions_) {
        for (const auto& o : s.orders) {
            if (o.closed)
                continue;
            a.profit += o.net();
            a.lots += o.lots;
            margin += o.lots * kContractSize * mid / kLeverage;
        }
    }
    a.balance = balance_;
    a.equity = balance_ + a.profit;
    a.totalProfit = a.equity - setup_.balance;
    a.freeMargin = a.equity - margin;
    return a;
}

// Ended sessions not yet erased by finishSessions are left out of the snapshot.
EngineSnapshot Terminal::snapshot() const {
    EngineSnapshot snapshot;
    snapshot.number = tickNumber_;
    snapshot.ask = price_.quote().ask;
    snapshot.bid = price_.quote().bid;
    snapshot.digits = price_.digits();
    for (const auto& s : sessions_) {
        if (!s.ended)
            snapshot.sessions.push_back(figures(s));
    }
    snapshot.account = account();
    return snapshot;
}

}  // namespace meridan::termsim
