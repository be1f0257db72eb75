#pragma once
// The texts the terminal's expert sends to the panel, each complete with its stars ("*VERB ...*"); the
// link adds the NUL. Items are written "key = [value] "; a value can hold neither "]" (it would end the
// value) nor more than 250 characters (the panel's buffer), so values are made safe here, never by callers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "termsim/rules_host.h"

namespace meridan::termsim {

inline constexpr std::size_t kMaxItemText = 250;

// Builds one text of items: "*VERB key = [value] key = [value] *".
class ItemText {
  public:
    explicit ItemText(std::string_view verb);
    ItemText& item(std::string_view key, std::string_view value);
    ItemText& item(std::string_view key, std::int64_t value);
    // The text with its closing star.
    std::string finish() const;

  private:
    std::string text_;
};

// A value as it can travel in an item: "]" becomes ")", NUL and line ends become spaces, and the text is
// cut to 250 bytes (never inside a UTF-8 sequence).
std::string itemValue(std::string_view value);

// Fixed-point text in the C locale; never "-0.00".
std::string fixed(double value, int decimals);

// The chart display switches in the order the terminal reports them (items 2 to 13 of "SET_PROPERTIES"),
// by the property names the panel uses to set them.
inline constexpr std::size_t kChartSwitches = 12;
std::span<const std::string_view> chartPropertyNames();

struct TerminalProperties {
    int soundMask = 0;  // News 1, Signals 2, Operations 4, System 8
    std::array<bool, kChartSwitches> charts{};
    std::string path;  // the terminal folder: every file the panel reads lies below it
    std::string name;
    std::string company;
};

// "SET_PROPERTIES": the sound mask, the twelve chart switches, then TerminalPath, TerminalName and
// TerminalCompany.
std::string setPropertiesText(const TerminalProperties& properties);

// "INIT": the account's name, number and start date.
std::string initText(std::string_view accountName, std::string_view accountNumber,
                     std::string_view startDate);

// "YYYY.MM.DD HH:MM:SS" in local time, the terminal's date form.
std::string terminalDate(std::int64_t secondsSince1970);

struct SessionFigures {
    std::string session;          // session number
    std::int64_t startTime = 0;   // seconds since 1970
    std::optional<int> engine;    // engine row; none for a hand-placed session
    bool startAutomatic = false;  // the engine's Start switch
    double buyLots = 0, sellLots = 0, buyAverage = 0, sellAverage = 0;
    int buyTrades = 0, sellTrades = 0;
    double buyProfit = 0, sellProfit = 0, hedgeBuyProfit = 0, hedgeSellProfit = 0;
    int hedgeType = 2;  // 1 buy side hedged, 0 sell side hedged, 2 both or neither
    double profit = 0, totalProfit = 0;
    std::string property;  // fixed-position text, session_property.h
};

struct AccountFigures {
    double profit = 0;       // floating profit of the open orders
    double totalProfit = 0;  // equity less the starting balance
    double lots = 0;         // open lots
    double equity = 0;
    double balance = 0;
    double freeMargin = 0;
};

struct EngineSnapshot {
    std::int64_t number = 0;  // snapshot counter
    double ask = 0, bid = 0;
    int digits = 5;  // decimals of prices
    std::vector<SessionFigures> sessions;
    AccountFigures account;
};

// "ENGINE": Number, Ask and Bid, then per session Session, StartDate, Engine (left out for a hand-placed
// session), its figures and Property; then Engine = [-1] and the account part.
std::string engineText(const EngineSnapshot& snapshot);

// "ENGINEFLAGS": one "low/high " token per engine row (low = mask bits 0..31, each word written as a signed
// 32-bit number), spread over as many items as the 250-character values need.
std::string engineFlagsText(std::span<const std::uint64_t> masks);

// "RULEFLAGS": the start words of BUY, SELL and BUYSELL as items 1 to 3, then the status words of BUY, SELL,
// BUYSELL, EXIT BUY, EXIT SELL, EXIT, H BUY, H SELL, H EXIT, H EXIT BUY and H EXIT SELL.
std::string ruleFlagsText(const RuleFlags& flags);

// "SESSION": the session number, then numbered slots.
std::string sessionText(std::string_view session, std::span<const std::pair<int, std::string>> slots);

std::string newsText(std::string_view description);
std::string operationText(std::string_view code);
std::string systemText(std::string_view code);
std::string soundText(std::string_view file);
std::string downloadText(std::string_view file);

struct SignalReport {
    int object = 0;
    int signal = 0;
    int period = 0;  // 0 M1 ... 8 MN
    double value = 0;
};

// "SIGNAL [object signal period value][...]*": groups back to back.
std::string signalText(std::span<const SignalReport> reports);

// "DATA = [f0 f1 ... f14][...]*": one record per order, fields separated by single spaces. A field cannot
// hold a space or "]"; they become "_" and ")".
std::string dataText(std::span<const std::vector<std::string>> records);

}  // namespace meridan::termsim
