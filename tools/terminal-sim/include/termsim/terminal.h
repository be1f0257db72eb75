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
#include <utility>
#include <vector>

#include "designer/catalogs.h"
#include "designer/engine_record.h"
#include "termsim/commands.h"
#include "termsim/expert_texts.h"
#include "termsim/market.h"
#include "termsim/rules_host.h"
#include "termsim/session.h"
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
    Session* findSession(std::string_view number);

    // Files of the terminal folder.
    std::optional<std::string> loadEngines();  // the error text when the file cannot be read
    void loadSignalFilters();

    // Commands: each refuses what it cannot carry out and adds its answers to out_.
    void carryOut(const Command& command, std::int64_t now);
    void applyToSession(Session& s, const Command& command);
    void applyEngineSwitch(const Command& command);
    void rereadEngines();
    void rereadSignalFilters();
    void applySessionSwitch(Session& s, const Command& command);
    void applyExitSession(Session& s, const Command& command);
    void applyCloseSession(Session& s, const Command& command);
    void closeRunningSide(Session& s, const Command& command, bool exit);
    void applyKeepBuySell(Session& s, const Command& command);
    void applyHedgeSession(Session& s, const Command& command);
    void applyHedgeMagnitude(Session& s, const Command& command);
    void applySetFlag(Session& s, const Command& command);
    std::optional<std::pair<int, std::string>> sessionValue(const Command& command, std::string_view number,
                                                            std::string_view value);
    void applyOrder(const Command& command, Side side, std::int64_t now);
    Session& openManualSession(Side side, std::int64_t now);
    Session* sessionForOrder(const Command& command, Side side);
    void applyExitAll(const Command& command);
    void applyHedgeAll(const Command& command);
    void applyProperties(const Command& command);
    void runEveryBuySell(bool run);

    // Orders and sessions.
    Order& openOrder(Session& s, Side side, double lots, std::int64_t now, bool hedge = false);
    void closeOrder(Session& s, Order& order);
    void closeSide(Session& s, Side side, bool exit);
    void hedgeSide(Session& s, Side side);
    void deHedgeSide(Session& s, Side side);
    bool hedged(const Session& s, Side side) const;
    void endSession(Session& s, std::string_view why);
    void finishSessions();
    void announce(const Session& s, std::string_view operation);

    // What the panel is told.
    SessionFigures figures(const Session& s) const;
    std::string propertyText(const Session& s) const;
    std::vector<std::pair<int, std::string>> sessionSlots(const Session& s) const;
    std::vector<std::vector<std::string>> orderRecords(const Session& s) const;
    std::string engineFlags(const Session* values) const;

    // What the entry rules read.
    CallerRules callerRules() const;
    void fillRuleCells(CallerRules& caller, int rule, int operation) const;
    const Session* sessionOfRule(int rule, int operation) const;
    const designer::EngineRecord* engineOfRule(int rule, int operation) const;

    // The trading loop.
    void updatePrices();
    void checkStops();
    void trade(std::int64_t now);
    void tradeSession(Session& s, std::int64_t now);
    bool fires(int operation, int rule) const;  // the rule's bit in the operation's status word
    void averageInOnRules(Session& s, std::int64_t now);
    bool exitOnRules(Session& s, const SessionFigures& f);
    void hedgeOnRules(Session& s, const SessionFigures& f);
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
