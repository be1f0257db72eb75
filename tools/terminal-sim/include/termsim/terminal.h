#pragma once
// The simulated terminal and its expert: engines read from the terminal folder, sessions with their
// orders, an account, a market, and the entry rules called once per tick. It owns no socket and no clock:
// the program hands it each received command and each tick with the wall-clock time, and sends the texts it
// returns, so everything here runs the same in tests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/catalogs.h"
#include "designer/engine_record.h"
#include "termsim/commands.h"
#include "termsim/expert_texts.h"
#include "termsim/market.h"
#include "termsim/rules_host.h"
#include "termsim/signal_filters.h"

namespace meridan::termsim {

struct TerminalSetup {
    std::filesystem::path folder;  // the terminal folder, reported as "TerminalPath"
    std::string name = "Terminal";
    std::string company = "Meridan Demo Broker";
    std::string accountName = "Demo Account";
    std::string accountNumber = "1001";
    std::string symbol = "EURUSD";
    double price = 1.10000;  // starting bid
    int digits = 5;          // decimals of a price
    double pip = 0.0001;     // price distance of one pip
    double spread = 0.00015;
    double stepSize = 0.00006;  // typical price move per tick
    double balance = 10000.0;
    std::uint64_t seed = 1;
    int soundMask = 0;
    std::int64_t startTime = 0;  // seconds since 1970 when the terminal started (INIT's start date)
};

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

class Terminal {
  public:
    Terminal(TerminalSetup setup, RulesHost rules);

    // Where the expert's own remarks go (refused commands, files it could not read); the program writes
    // them to its standard error.
    using NoteSink = std::function<void(std::string_view)>;
    void setNotes(NoteSink notes) { notes_ = std::move(notes); }

    // Reads the catalogs (writing the built-in ones first when a file is missing), the engines file and the
    // signal filters from the folder's "experts/files/".
    void loadFiles();

    // Texts for a panel that has just connected: its settings, the account, the engine switches, a
    // snapshot, and what went wrong at start.
    std::vector<std::string> greeting() const;
    // Carries out one command at time now (seconds since 1970) and returns the texts it answers with.
    std::vector<std::string> apply(const Command& command, std::int64_t now);
    // One tick of the market: prices, signals, rules, automatic trading, then the snapshot and rule flags.
    std::vector<std::string> tick(std::int64_t now);

    const std::vector<Engine>& engines() const { return engines_; }
    const std::vector<Session>& sessions() const { return sessions_; }
    const Session* session(int number) const;
    const TerminalProperties& properties() const { return properties_; }
    const designer::Catalogs& catalogs() const { return catalogs_; }
    const SignalFilters& signalFilters() const { return filters_; }
    const RulesHost& rules() const { return rules_; }
    const RuleFlags& ruleFlags() const { return flags_; }
    Quote quote() const { return price_.quote(); }
    AccountFigures account() const;
    EngineSnapshot snapshot() const;
    // ENGINEFLAGS mask of engine row i: its five switches and every property following the engine.
    std::uint64_t engineMask(std::size_t engine) const;

  private:
    using Texts = std::vector<std::string>;

    void note(const std::string& text);
    void refuse(const Command& command, const std::string& reason);
    std::optional<std::string> loadEngines();  // the error text when the file cannot be read
    void loadSignalFilters();

    Session* findSession(std::string_view number);
    SessionFigures figures(const Session& s) const;
    std::string propertyText(const Session& s) const;
    std::vector<std::pair<int, std::string>> sessionSlots(const Session& s) const;
    std::vector<std::vector<std::string>> orderRecords(const Session& s) const;
    std::string engineFlags(const Session* values) const;

    void applyEngineSwitch(const Command& command);
    void applySessionSwitch(Session& s, const Command& command);
    void applyOrder(const Command& command, Side side, std::int64_t now);
    void applySetFlag(Session& s, const Command& command);
    void applyExitAll(const Command& command);
    void applyHedgeAll(const Command& command);
    void applyProperties(const Command& command);

    Order& openOrder(Session& s, Side side, double lots, std::int64_t now, bool hedge = false);
    void closeOrder(Session& s, Order& order);
    void closeSide(Session& s, Side side, bool exit);
    void hedgeSide(Session& s, Side side);
    void deHedgeSide(Session& s, Side side);
    bool hedged(const Session& s, Side side) const;
    void endSession(Session& s, std::string_view why);
    void finishSessions();
    void announce(const Session& s, std::string_view operation);

    void updatePrices();
    void checkStops();
    CallerRules callerRules() const;
    void trade(std::int64_t now);
    void tradeSession(Session& s, std::int64_t now);
    void openEngineSession(std::size_t engine, std::int64_t now);
    void averageIn(Session& s, Side side, std::int64_t now);
    void checkTargets(Session& s, std::int64_t now);
    void reportSignals();

    TerminalSetup setup_;
    RulesHost rules_;
    NoteSink notes_;
    Random random_;
    PriceWalk price_;
    SignalModel signals_;
    TerminalProperties properties_;
    designer::Catalogs catalogs_;
    SignalFilters filters_;
    std::vector<Engine> engines_;
    std::vector<Session> sessions_;
    std::vector<std::string> startProblems_;
    RuleFlags flags_;
    double balance_;
    std::int64_t tickNumber_ = 0;
    std::int64_t now_ = 0;  // time of the command or tick being carried out
    int nextSession_ = 1;
    std::int64_t nextTicket_ = 10000001;
    std::size_t nextNews_ = 0;
    Texts out_;  // texts of the command or tick being carried out
};

}  // namespace meridan::termsim
