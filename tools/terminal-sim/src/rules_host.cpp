/*
 * Loads a shared library of entry rules, finds its MT4_SetEntryRules entry point and calls it with
 * the simulator's signal and rule tables. The static_asserts make the build fail unless the
 * simulator's table sizes, operation and property numbering and the entry point's parameter list
 * match the library's header. RulesHost owns the dlopen handle: load returns a host that holds
 * either a handle and entry point or an error text, a move hands the handle over, and the
 * destructor closes it. Between calls, evaluate keeps the previous call's tables so the library
 * sees the current and the previous state together, then reads start and status flags back out of
 * the rule table.
 */
#include "termsim/rules_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <utility>

// The library's own header fixes the table shapes and numbering; it is read here only to check that the
// expert's copy of them agrees.
#include "EntryRules.h"

namespace meridan::termsim {

// The library indexes the tables by these counts, so a mismatch would make it read or write past
// the vectors; failing the build here is the only check, because evaluate only compares sizes with
// the simulator's own constants.
static_assert(kRuleObjects == kObjectCount && kRuleSignals == kSignalCount && kRulePeriods == kPeriodCount);
static_assert(kRuleOperations == kOperationCount && kRuleProperties == kPropertyCount &&
              kEntryRules == kRuleCount);
// The flags read back in evaluate are addressed by these operation and property numbers, so each
// one must name the same row and column that the library writes.
static_assert(op::kBuy == OP_BUY && op::kSell == OP_SELL && op::kBuySell == OP_BUYSELL &&
              op::kExitBuy == OP_EXITBUY && op::kExitSell == OP_EXITSELL && op::kExit == OP_EXIT &&
              op::kHBuy == OP_HBUY && op::kHSell == OP_HSELL && op::kHExitBuy == OP_HEXITBUY &&
              op::kHExitSell == OP_HEXITSELL && op::kHExit == OP_HEXIT && op::kCloseBuy == OP_CLOSEBUY &&
              op::kCloseSell == OP_CLOSESELL);
static_assert(prop::kStart == T_START && prop::kStatus == T_STATUS && prop::kPipStep == T_PIPSTEP &&
              prop::kIlot == T_ILOT && prop::kMax == T_MAX && prop::kMin == T_MIN &&
              prop::kExitBuy == T_EXITBUY && prop::kExitSell == T_EXITSELL &&
              prop::kProfitBuy == T_PROFITBUY && prop::kProfitSell == T_PROFITSELL &&
              prop::kProfit == T_PROFIT && prop::kBuyHedgeLots == T_BUYHEDGENBRLOTS &&
              prop::kSellHedgeLots == T_SELLHEDGENBRLOTS && prop::kHedged == T_HEDGED &&
              prop::kHasBeenHedged == T_HASBEENHEDGED && prop::kHedgeProfit == T_HEDGEPROFIT &&
              prop::kBuyTrades == T_BUYNBRTRADE && prop::kSellTrades == T_SELLNBRTRADE &&
              prop::kBuyLots == T_BUYNBRLOTS && prop::kSellLots == T_SELLNBRLOTS &&
              prop::kLastOrderOpenTime == T_LASTORDEROPENTIME);
static_assert(kOrientationRule == R_Q);
// load casts the looked-up symbol to EntryPoint, and nothing at run time can check the parameter
// list, so the header's declaration is pinned to the exact shape that evaluate calls.
static_assert(std::is_same_v<decltype(&MT4_SetEntryRules),
                             void (*)(double, double, int32_t, int32_t*, double*, const int32_t*,
                                      const double*, int32_t*, double*, int32_t*, const double*)>);

RulesHost RulesHost::load(const std::filesystem::path& path) {
    RulesHost host;
    host.path_ = path;
    // RTLD_LOCAL keeps the rules' own symbols out of the program's namespace.
    host.handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (host.handle_ == nullptr) {
        const char* why = dlerror();
        // dlerror can return null, and assigning null to a std::string is undefined, so a fallback
        // text is built from the path.
        host.error_ = why != nullptr ? why : "cannot load " + path.string();
        return host;
    }
    // A library without the entry point is closed again and the handle nulled, so this host holds
    // nothing for the destructor or a later move to close twice.
    void* symbol = dlsym(host.handle_, "MT4_SetEntryRules");
    if (symbol == nullptr) {
        host.error_ = path.string() + " has no MT4_SetEntryRules";
        dlclose(host.handle_);
        host.handle_ = nullptr;
        return host;
    }
    host.entry_ = reinterpret_cast<EntryPoint>(symbol);
    return host;
}

// Delegates to move assignment, which releases any handle this object holds before taking the
// other's.
RulesHost::RulesHost(RulesHost&& other) noexcept {
    *this = std::move(other);
}

RulesHost& RulesHost::operator=(RulesHost&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr)
            dlclose(handle_);
        // std::exchange leaves the source with a null handle and entry point, so its destructor
        // closes nothing and its evaluate returns empty flags.
        handle_ = std::exchange(other.handle_, nullptr);
        entry_ = std::exchange(other.entry_, nullptr);
        error_ = std::move(other.error_);
        path_ = std::move(other.path_);
        current_ = std::move(other.current_);
        before_ = std::move(other.before_);
        ruleTab_ = std::move(other.ruleTab_);
        ruleTabValue_ = std::move(other.ruleTabValue_);
        beforeRuleTab_ = std::move(other.beforeRuleTab_);
        beforeRuleTabValue_ = std::move(other.beforeRuleTabValue_);
    }
    return *this;
}

RulesHost::~RulesHost() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

RuleFlags RulesHost::evaluate(double ask, double bid, std::int32_t time, const SignalTables& tables,
                              const CallerRules& caller) {
    RuleFlags flags;
    // An unloaded host answers with default flags and does not touch its stored tables.
    if (entry_ == nullptr)
        return flags;
    // The tables must keep their shapes whatever a caller did to its vectors: the library indexes blindly.
    if (tables.words.size() != kSignalWords || tables.values.size() != kSignalCells ||
        caller.words.size() != kRuleWords || caller.values.size() != kRuleCells) {
        return flags;
    }
    // Swapping instead of copying turns the last call's tables into the "before" set and reuses
    // the old buffers. For example, call 1 stores A in current_; call 2 swaps A into before_ and
    // then copies B into current_.
    std::swap(before_, current_);
    current_.words = tables.words;
    current_.values = tables.values;
    // ruleTab_ is passed to the library as writable, so whatever the library wrote into it on the
    // last call becomes beforeRuleTab_. The caller's fresh words then overwrite ruleTab_.
    std::swap(beforeRuleTab_, ruleTab_);
    std::swap(beforeRuleTabValue_, ruleTabValue_);
    ruleTab_ = caller.words;
    ruleTabValue_ = caller.values;

    // The argument order follows the asserted signature: the current signal tables, the previous
    // ones, the writable rule tables, then the previous rule tables.
    entry_(ask, bid, time, current_.words.data(), current_.values.data(), before_.words.data(),
           before_.values.data(), ruleTab_.data(), ruleTabValue_.data(), beforeRuleTab_.data(),
           beforeRuleTabValue_.data());

    // The rule word is read after the library has written into ruleTab_, so the flags are the
    // library's answer and not the caller's input.
    const auto word = [&](int operation, int property) {
        return static_cast<std::uint32_t>(ruleTab_[ruleWord(operation, property)]) & kEntryRuleMask;
    };
    // Start flags are taken only for the operations numbered kBuy through kBuySell; status flags
    // are taken for all kRuleOperations rows.
    for (int operation = op::kBuy; operation <= op::kBuySell; ++operation)
        flags.start[static_cast<std::size_t>(operation)] = word(operation, prop::kStart);
    for (int operation = 0; operation < kRuleOperations; ++operation)
        flags.state[static_cast<std::size_t>(operation)] = word(operation, prop::kStatus);
    return flags;
}

}  // namespace meridan::termsim
