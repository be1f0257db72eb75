#pragma once
// The entry-rules library as the terminal's expert uses it: loaded once from the terminal folder with
// dlopen, then called once per evaluation with the expert's own signal and rule tables. Replacing the
// library file changes the rules at the next start of the program, as with the real terminal.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace meridan::termsim {

// Table shapes the library's entry point expects (flat, row-major, owned by the caller).
inline constexpr int kRuleObjects = 60;
inline constexpr int kRuleSignals = 69;
inline constexpr int kRulePeriods = 9;
inline constexpr int kRuleOperations = 13;
inline constexpr int kRuleProperties = 76;
inline constexpr int kEntryRules = 18;
inline constexpr std::size_t kSignalWords = kRuleObjects * kRuleSignals;                // 4140
inline constexpr std::size_t kSignalCells = kSignalWords * kRulePeriods;                // 37260
inline constexpr std::size_t kRuleWords = kRuleOperations * kRuleProperties;            // 988
inline constexpr std::size_t kRuleCells = kRuleWords * kEntryRules;                     // 17784
inline constexpr std::uint32_t kEntryRuleMask = (std::uint32_t{1} << kEntryRules) - 1;  // rules A..R

inline constexpr std::size_t signalWord(int object, int signal) {
    return static_cast<std::size_t>(object * kRuleSignals + signal);
}
inline constexpr std::size_t signalCell(int object, int signal, int period) {
    return signalWord(object, signal) * kRulePeriods + static_cast<std::size_t>(period);
}
inline constexpr std::size_t ruleWord(int operation, int property) {
    return static_cast<std::size_t>(operation * kRuleProperties + property);
}
inline constexpr std::size_t ruleCell(int operation, int property, int rule) {
    return ruleWord(operation, property) * kEntryRules + static_cast<std::size_t>(rule);
}

// Rows of the rule tables (operations) and the columns the terminal reads or fills (properties).
namespace op {
inline constexpr int kBuy = 0;
inline constexpr int kSell = 1;
inline constexpr int kBuySell = 2;
inline constexpr int kExitBuy = 3;
inline constexpr int kExitSell = 4;
inline constexpr int kExit = 5;
inline constexpr int kHBuy = 6;
inline constexpr int kHSell = 7;
inline constexpr int kHExitBuy = 8;
inline constexpr int kHExitSell = 9;
inline constexpr int kHExit = 10;
inline constexpr int kCloseBuy = 11;
inline constexpr int kCloseSell = 12;
}  // namespace op

namespace prop {
inline constexpr int kStart = 1;   // rule would start a session of the operation now
inline constexpr int kStatus = 2;  // rule fires the operation now
inline constexpr int kPipStep = 8;
inline constexpr int kIlot = 15;
inline constexpr int kMax = 41;
inline constexpr int kMin = 42;
inline constexpr int kExitBuy = 43;
inline constexpr int kExitSell = 44;
inline constexpr int kProfitBuy = 47;
inline constexpr int kProfitSell = 48;
inline constexpr int kProfit = 49;
inline constexpr int kBuyHedgeLots = 59;
inline constexpr int kSellHedgeLots = 60;
inline constexpr int kHedged = 62;
inline constexpr int kHasBeenHedged = 63;
inline constexpr int kHedgeProfit = 64;
inline constexpr int kBuyTrades = 65;
inline constexpr int kSellTrades = 66;
inline constexpr int kBuyLots = 67;
inline constexpr int kSellLots = 68;
inline constexpr int kLastOrderOpenTime = 69;
}  // namespace prop

// Rule Q sets nothing itself; its bit in the BUY and SELL status words comes from the expert.
inline constexpr int kOrientationRule = 16;

// What one evaluation decided, over rules A (bit 0) to R (bit 17).
struct RuleFlags {
    // Start words of BUY, SELL and BUYSELL: rules that would start a session of that operation now.
    std::array<std::uint32_t, 3> start{};
    // Status words of the 13 operations: rules that fire the operation now.
    std::array<std::uint32_t, kRuleOperations> state{};
    friend bool operator==(const RuleFlags&, const RuleFlags&) = default;
};

// The signal tables of one evaluation: words [60][69] (bit p: on at period p) and values [60][69][9].
struct SignalTables {
    std::vector<std::int32_t> words = std::vector<std::int32_t>(kSignalWords, 0);
    std::vector<double> values = std::vector<double>(kSignalCells, 0.0);
};

// What the expert puts into the rule tables before the call: the bits it carries itself (rule Q's) and the
// values the rules read (trade counts, lots, profits of each rule's session). Values start "not set".
struct CallerRules {
    std::vector<std::int32_t> words = std::vector<std::int32_t>(kRuleWords, 0);
    std::vector<double> values = std::vector<double>(kRuleCells, -1.0);
};

class RulesHost {
  public:
    // No library: every evaluation reports nothing.
    RulesHost() = default;
    // Loads the library at path and resolves MT4_SetEntryRules; on failure loaded() is false and error()
    // says why. The library stays loaded for the life of the host.
    static RulesHost load(const std::filesystem::path& path);

    RulesHost(RulesHost&& other) noexcept;
    RulesHost& operator=(RulesHost&& other) noexcept;
    RulesHost(const RulesHost&) = delete;
    RulesHost& operator=(const RulesHost&) = delete;
    ~RulesHost();

    bool loaded() const { return entry_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

    // One evaluation: the previous call's tables become the "before" tables, the caller's rule words and
    // values the current ones, then the library runs its rules over them. Returns the start and status
    // words it left (all zero without a library).
    RuleFlags evaluate(double ask, double bid, std::int32_t time, const SignalTables& tables,
                       const CallerRules& caller);

    // The rule tables as the last evaluation left them.
    const std::vector<std::int32_t>& ruleWords() const { return ruleTab_; }
    const std::vector<double>& ruleValues() const { return ruleTabValue_; }

  private:
    using EntryPoint = void (*)(double, double, std::int32_t, std::int32_t*, double*, const std::int32_t*,
                                const double*, std::int32_t*, double*, std::int32_t*, const double*);

    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
    std::string error_;
    std::filesystem::path path_;

    SignalTables current_;
    SignalTables before_;
    std::vector<std::int32_t> ruleTab_ = std::vector<std::int32_t>(kRuleWords, 0);
    std::vector<double> ruleTabValue_ = std::vector<double>(kRuleCells, -1.0);
    std::vector<std::int32_t> beforeRuleTab_ = std::vector<std::int32_t>(kRuleWords, 0);
    std::vector<double> beforeRuleTabValue_ = std::vector<double>(kRuleCells, -1.0);
};

}  // namespace meridan::termsim
