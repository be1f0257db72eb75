#pragma once
// What the simulated terminal trades with: its engines, the sessions they start and the orders of a
// session, with the account's trading terms.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "designer/engine_record.h"

namespace meridan::termsim {

// Trading terms of the simulated account.
inline constexpr double kContractSize = 100000.0;  // units per lot
inline constexpr double kLeverage = 100.0;
inline constexpr double kCommissionPerLot = 7.0;  // charged when an order opens
inline constexpr int kManualStartRule = 18;       // "S": a session placed by hand, not by an entry rule

enum class Side { Buy = 0, Sell = 1 };

struct Order {
    std::int64_t ticket = 0;
    Side side = Side::Buy;
    bool hedge = false;       // opened to cover the other side of its session
    Side covers = Side::Buy;  // for a hedge: the side it covers
    bool closed = false;
    std::int64_t openTime = 0;
    double lots = 0;
    double openPrice = 0;
    double stopLoss = 0;    // price; 0 = none
    double takeProfit = 0;  // price; 0 = none
    double price = 0;       // current price while open, closing price after
    double commission = 0;
    double swap = 0;
    double profit = 0;  // price profit in account money, frozen at close

    double net() const { return profit + commission + swap; }
};

struct Session {
    int number = 0;
    std::int64_t startTime = 0;
    std::optional<std::size_t> engine;  // row in the engines file; none for a hand-placed session
    int operation = 0;                  // 0 BUY, 1 SELL, 2 BUYSELL
    int startRule = 0;                  // 0..17, or 18 for a hand-placed session
    // The engine's values as last read, and the values set for this session alone (PropertyIndex -> text).
    designer::EngineRecord parameters;
    std::map<int, std::string> overrides;
    bool buySellAuto = false;
    bool exitAuto = false;
    bool hedgeAuto = false;
    bool deHedgeAuto = false;
    bool exitedBuy = false;
    bool exitedSell = false;
    bool everHedged = false;
    bool ended = false;
    double realised = 0;  // net of its closed orders
    std::vector<Order> orders;

    // The session's value of PropertyIndex k (5..44).
    std::string property(int k) const;
    bool hasSide(Side side) const;
    bool sideActive(Side side) const {
        return hasSide(side) && !(side == Side::Buy ? exitedBuy : exitedSell);
    }
};

struct Engine {
    designer::EngineRecord record;
    bool start = true;
    bool buySell = true;
    bool exit = true;
    bool hedge = false;
    bool deHedge = false;
};

// Mask bits 5..44: every property follows the engine (a session clears the bits it sets itself).
inline constexpr std::uint64_t kFollowEngineBits = ((std::uint64_t{1} << 45) - 1) & ~std::uint64_t{31};

}  // namespace meridan::termsim
