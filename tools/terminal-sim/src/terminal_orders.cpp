// Orders and sessions: opening, closing, hedging, and ending a session with what it tells the panel.
#include "termsim/terminal.h"

#include <algorithm>

#include "terminal_internal.h"
#include "termsim/terminal_folder.h"

namespace meridan::termsim {

using namespace detail;

// The ticket comes from a running counter, so tickets are unique within the terminal. A buy opens
// at the ask and is marked at the bid, and a sell the other way round, so a fresh order starts at
// minus the spread: with ask 1.1002, bid 1.1000 and 1 lot, profit is -0.0002 × kContractSize. The
// returned reference points into s.orders and is valid only until that vector next grows.
Order& Terminal::openOrder(Session& s, Side side, double lots, std::int64_t now, bool hedge) {
    Order order;
    order.ticket = nextTicket_++;
    order.side = side;
    order.hedge = hedge;
    order.covers = other(side);
    order.openTime = now;
    order.lots = lots;
    const Quote q = price_.quote();
    order.openPrice = side == Side::Buy ? q.ask : q.bid;
    order.price = side == Side::Buy ? q.bid : q.ask;
    order.commission = -kCommissionPerLot * lots;
    order.profit = (side == Side::Buy ? order.price - order.openPrice : order.openPrice - order.price) *
                   lots * kContractSize;
    s.orders.push_back(order);
    return s.orders.back();
}

void Terminal::closeOrder(Session& s, Order& order) {
    if (order.closed)
        return;
    order.closed = true;
    balance_ += order.net();
    s.realised += order.net();
}

// Closes the side's own orders and also any hedge covering that side, which is itself an order of
// the opposite side.
void Terminal::closeSide(Session& s, Side side, bool exit) {
    for (auto& order : s.orders) {
        if (order.closed)
            continue;
        if ((!order.hedge && order.side == side) || (order.hedge && order.covers == side))
            closeOrder(s, order);
    }
    if (exit)
        (side == Side::Buy ? s.exitedBuy : s.exitedSell) = true;
    announce(s, std::string(exit ? "EXIT " : "CLOSE ") + std::string(sideName(side)));
}

bool Terminal::hedged(const Session& s, Side side) const {
    return std::any_of(s.orders.begin(), s.orders.end(),
                       [&](const Order& o) { return !o.closed && o.hedge && o.covers == side; });
}

void Terminal::hedgeSide(Session& s, Side side) {
    double lots = 0;
    for (const auto& o : s.orders) {
        if (!o.closed && !o.hedge && o.side == side)
            lots += o.lots;
    }
    if (lots <= 0 || hedged(s, side)) {
        out_.push_back(systemText("Session " + std::to_string(s.number) + ": nothing to hedge on the " +
                                  std::string(sideName(side)) + " side"));
        return;
    }
    Order& hedge = openOrder(s, other(side), roundLots(lots), now_, true);
    hedge.covers = side;
    s.everHedged = true;
    announce(s, "H " + std::string(sideName(side)));
}

// Closes every open hedge covering the side; a side with no hedge only reports it.
void Terminal::deHedgeSide(Session& s, Side side) {
    if (!hedged(s, side)) {
        out_.push_back(systemText("Session " + std::to_string(s.number) + ": the " +
                                  std::string(sideName(side)) + " side is not hedged"));
        return;
    }
    for (auto& order : s.orders) {
        if (!order.closed && order.hedge && order.covers == side)
            closeOrder(s, order);
    }
    announce(s, "H EXIT " + std::string(sideName(side)));
}

// Closes every order of the session and marks it ended, but does not remove it. Removal waits for
// finishSessions, so callers iterating sessions_, as loadEngines does, keep valid references.
void Terminal::endSession(Session& s, std::string_view why) {
    if (s.ended)
        return;
    for (auto& order : s.orders)
        closeOrder(s, order);
    s.ended = true;
    announce(s, "EXIT");
    out_.push_back(soundText(sound::kSessionEnded));
    note("session " + std::to_string(s.number) + " ended: " + std::string(why));
}

// A session without an engine ends when no order is open. An engine session ends when neither side
// is active. The ended sessions are erased only after the loop.
void Terminal::finishSessions() {
    for (auto& s : sessions_) {
        if (s.ended)
            continue;
        if (!s.engine) {
            // A hand-placed session lives as long as one of its orders is open.
            const bool open =
                std::any_of(s.orders.begin(), s.orders.end(), [](const Order& o) { return !o.closed; });
            if (!open)
                endSession(s, "its last order was closed");
        } else if (!s.sideActive(Side::Buy) && !s.sideActive(Side::Sell)) {
            endSession(s, "every side has exited");
        }
    }
    std::erase_if(sessions_, [](const Session& s) { return s.ended; });
}

void Terminal::announce(const Session& s, std::string_view operation) {
    out_.push_back(operationText(std::string(operation) + " session " + std::to_string(s.number)));
}

}  // namespace meridan::termsim
