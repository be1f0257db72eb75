// The panel's commands carried out: each verb checks its values, refuses with a reason the panel shows,
// or changes the engines, sessions and settings and answers with the texts that show the change.
#include "termsim/terminal.h"

#include <algorithm>
#include <array>
#include <utility>

#include "designer/vocabulary.h"
#include "terminal_internal.h"
#include "termsim/terminal_folder.h"

namespace meridan::termsim {

using namespace detail;

namespace {

// A pair of pointers to members, so one loop can set either an engine's flag or the matching flag
// on each of that engine's sessions.
struct SwitchMembers {
    bool Engine::*engine;
    bool Session::*session;  // none for the start switch, which sessions do not have
};

// Called only for the five engine verbs, so the default case is the de-hedge switch.
SwitchMembers switchOf(Verb verb) {
    switch (verb) {
        case Verb::StartAEngine:
            return {&Engine::start, nullptr};
        case Verb::ExitAEngine:
            return {&Engine::exit, &Session::exitAuto};
        case Verb::SuspendEngine:
            return {&Engine::buySell, &Session::buySellAuto};
        case Verb::HedgeAEngine:
            return {&Engine::hedge, &Session::hedgeAuto};
        default:
            return {&Engine::deHedge, &Session::deHedgeAuto};
    }
}

}  // namespace

// out_ is cleared first and handed back empty by the exchange, so each call returns only the texts
// of this command and of finishSessions, which runs after every command.
std::vector<std::string> Terminal::apply(const Command& command, std::int64_t now) {
    out_.clear();
    now_ = now;
    carryOut(command, now);
    finishSessions();
    return std::exchange(out_, {});
}

void Terminal::carryOut(const Command& command, std::int64_t now) {
    switch (command.verb) {
        case Verb::StartAEngine:
        case Verb::ExitAEngine:
        case Verb::SuspendEngine:
        case Verb::HedgeAEngine:
        case Verb::DeHedgeAEngine:
            applyEngineSwitch(command);
            break;
        case Verb::ExitASession:
        case Verb::SuspendSession:
        case Verb::HedgeASession:
        case Verb::DeHedgeASession:
        case Verb::ExitSession:
        case Verb::CloseSession:
        case Verb::KeepBuySell:
        case Verb::HedgeSession:
        case Verb::HedgeMagnitude:
        case Verb::DataSession:
        case Verb::ValuesSession:
        case Verb::SetFlag:
            // Every per-session verb needs a running session; an ended or unknown number is
            // refused here, before the verb's own checks.
            if (Session* s = findSession(command.target))
                applyToSession(*s, command);
            else
                refuse(command, "no running session " + command.target);
            break;
        case Verb::Buy:
            applyOrder(command, Side::Buy, now);
            break;
        case Verb::Sell:
            applyOrder(command, Side::Sell, now);
            break;
        case Verb::ExitAll:
            applyExitAll(command);
            break;
        case Verb::HedgeAll:
            applyHedgeAll(command);
            break;
        case Verb::SetProperties:
            applyProperties(command);
            break;
        case Verb::GetNews:
            // nextNews_ keeps growing, and the modulo keeps the index inside the headline list,
            // starting from the random headline chosen at construction.
            out_.push_back(newsText(kHeadlines[nextNews_++ % kHeadlines.size()]));
            break;
        case Verb::GetEngines:
            rereadEngines();
            break;
        case Verb::GetSignalFilters:
            rereadSignalFilters();
            break;
    }
}

void Terminal::applyToSession(Session& s, const Command& command) {
    switch (command.verb) {
        case Verb::ExitASession:
        case Verb::SuspendSession:
        case Verb::HedgeASession:
        case Verb::DeHedgeASession:
            applySessionSwitch(s, command);
            break;
        case Verb::ExitSession:
            applyExitSession(s, command);
            break;
        case Verb::CloseSession:
            applyCloseSession(s, command);
            break;
        case Verb::KeepBuySell:
            applyKeepBuySell(s, command);
            break;
        case Verb::HedgeSession:
            applyHedgeSession(s, command);
            break;
        case Verb::HedgeMagnitude:
            applyHedgeMagnitude(s, command);
            break;
        case Verb::DataSession:
            out_.push_back(dataText(orderRecords(s)));
            break;
        case Verb::ValuesSession:
            out_.push_back(engineFlags(&s));
            // The values reply sends this session's flags first, then its slots under its number.
            out_.push_back(sessionText(std::to_string(s.number), sessionSlots(s)));
            break;
        case Verb::SetFlag:
            applySetFlag(s, command);
            break;
        default:
            break;
    }
}

// ---- Engines ------------------------------------------------------------------------------------------

void Terminal::applyEngineSwitch(const Command& command) {
    // Row -1 means every engine. For example, target "-1" with ExitAEngine and value "1" sets exit
    // on all engines and on all of their sessions.
    const auto row = parseInteger(command.target);
    if (!row || *row < -1 || *row >= static_cast<std::int64_t>(engines_.size())) {
        refuse(command, "no engine row " + command.target);
        return;
    }
    const auto value = flagValue(command.value);
    if (!value) {
        refuse(command, "the value must be 1 or 0");
        return;
    }
    // Buy/Sell is a suspension: "1" stops it, so "0" is automatic.
    const bool automatic = command.verb == Verb::SuspendEngine ? !*value : *value;
    const SwitchMembers members = switchOf(command.verb);
    for (std::size_t i = 0; i < engines_.size(); ++i) {
        if (*row != -1 && static_cast<std::size_t>(*row) != i)
            continue;
        engines_[i].*members.engine = automatic;
        // A switch of the engine also switches its running sessions; a session can then differ again.
        if (members.session != nullptr) {
            for (auto& s : sessions_) {
                if (s.engine == i)
                    s.*members.session = automatic;
            }
        }
    }
    out_.push_back(engineFlags(nullptr));
}

void Terminal::rereadEngines() {
    // Noted in the log as well: the panel's status line is replaced by the next text.
    const auto error = loadEngines();
    // The engine flags follow only a successful read; a failed read sends just the error text.
    const std::string result =
        error ? *error : "Engines file read: " + std::to_string(engines_.size()) + " engines";
    note(result);
    out_.push_back(systemText(result));
    if (!error)
        out_.push_back(engineFlags(nullptr));
}

void Terminal::rereadSignalFilters() {
    loadSignalFilters();
    const std::string result = "Signal filters read: " + std::to_string(filters_.rows) + " rows";
    note(result);
    out_.push_back(systemText(result));
}

// ---- One session --------------------------------------------------------------------------------------

void Terminal::applySessionSwitch(Session& s, const Command& command) {
    const auto value = flagValue(command.value);
    if (!value) {
        refuse(command, "the value must be 1 or 0");
        return;
    }
    switch (command.verb) {
        case Verb::ExitASession:
            // Session switches change only this session; a later engine switch overwrites them
            // again.
            s.exitAuto = *value;
            break;
        case Verb::SuspendSession:
            // "1" suspends (Buy/Sell manual), "0" restarts it.
            s.buySellAuto = !*value;
            break;
        case Verb::HedgeASession:
            s.hedgeAuto = *value;
            break;
        default:
            s.deHedgeAuto = *value;
            break;
    }
}

void Terminal::applyExitSession(Session& s, const Command& command) {
    // "-1" ends the whole session, while "0" and "1" exit only the buy or sell side.
    if (command.value == "-1")
        endSession(s, "ended by the trader");
    else if (command.value == "0" || command.value == "1")
        closeRunningSide(s, command, true);
    else
        refuse(command, "the value must be -1, 0 or 1");
}

// Closing differs from exiting only by the flag passed to closeSide; the side rules are the same.
void Terminal::applyCloseSession(Session& s, const Command& command) {
    if (command.value != "0" && command.value != "1")
        refuse(command, "the value must be 0 or 1");
    else
        closeRunningSide(s, command, false);
}

// The side the value names, "0" buy or "1" sell, closed (or exited) when it is still running.
void Terminal::closeRunningSide(Session& s, const Command& command, bool exit) {
    // Both callers have already accepted only "0" or "1", so any value other than "0" means sell.
    const Side side = command.value == "0" ? Side::Buy : Side::Sell;
    if (!s.sideActive(side))
        refuse(command,
               "session " + command.target + " has no " + std::string(sideName(side)) + " side running");
    else
        closeSide(s, side, exit);
}

void Terminal::applyKeepBuySell(Session& s, const Command& command) {
    if (const auto keep = flagValue(command.value))
        s.overrides[kKeepBuySell] = *keep ? "TRUE" : "FALSE";
    else
        refuse(command, "the value must be 1 or 0");
}

void Terminal::applyHedgeSession(Session& s, const Command& command) {
    const auto words = valueWords(command.value);
    // Exactly two words are needed: the side (1 is sell) and the action (1 hedges, 0 removes the
    // hedge).
    const auto side = words.size() == 2 ? flagValue(words[0]) : std::nullopt;
    const auto hedge = words.size() == 2 ? flagValue(words[1]) : std::nullopt;
    if (!side || !hedge) {
        refuse(command, "the value must be a side (0 or 1) and an action (1 or 0)");
        return;
    }
    const Side which = *side ? Side::Sell : Side::Buy;
    if (*hedge)
        hedgeSide(s, which);
    else
        deHedgeSide(s, which);
}

void Terminal::applyHedgeMagnitude(Session& s, const Command& command) {
    const auto m = parseInteger(command.value);
    // The magnitude is stored as text in the overrides, so Session::property returns it in place
    // of the engine's value.
    if (!m || *m < 1 || *m > 5)
        refuse(command, "the hedge magnitude must be 1 to 5");
    else
        s.overrides[kHedgeMagnitude] = std::to_string(*m);
}

void Terminal::applySetFlag(Session& s, const Command& command) {
    // Pairs "k value", each followed by a space; the properties named are the ones the session sets for
    // itself, every other one follows the engine again.
    const auto words = valueWords(command.value);
    // The new overrides replace the old ones only when every pair is valid; the first refused pair
    // leaves the session unchanged. An empty value gives no pairs, which clears all overrides and
    // reports 0 values set.
    if (words.size() % 2 != 0) {
        refuse(command, "the values must come in pairs of property number and value");
        return;
    }
    std::map<int, std::string> overrides;
    for (std::size_t i = 0; i < words.size(); i += 2) {
        auto value = sessionValue(command, words[i], words[i + 1]);
        if (!value)
            return;
        overrides[value->first] = std::move(value->second);
    }
    s.overrides = std::move(overrides);
    out_.push_back(systemText("Session " + std::to_string(s.number) + ": " +
                              std::to_string(s.overrides.size()) + " values set"));
}

// Property number and the text a session keeps for it, or nothing once the command is refused.
std::optional<std::pair<int, std::string>> Terminal::sessionValue(const Command& command,
                                                                  std::string_view number,
                                                                  std::string_view value) {
    const auto k = parseInteger(number);
    // Only properties from kFirstSessionValue to kLastSessionValue can be overridden per session.
    if (!k || *k < kFirstSessionValue || *k > kLastSessionValue) {
        refuse(command, "property " + std::string(number) + " cannot be set for a session");
        return std::nullopt;
    }
    const int property = static_cast<int>(*k);
    // An empty value, one longer than an engine field, or one with a comma is refused.
    if (value.empty() || value.size() > designer::kEngineFieldMaxLength ||
        value.find(',') != std::string_view::npos) {
        refuse(command, "property " + std::to_string(property) + " has no usable value");
        return std::nullopt;
    }
    const auto vocabulary = designer::vocabularyOfProperty(property);
    if (!vocabulary) {
        // A property without a vocabulary must parse as a decimal number, except kStartTime, which
        // is kept as given.
        if (property != kStartTime && !parseDecimal(value)) {
            refuse(command, "property " + std::to_string(property) + " must be a number");
            return std::nullopt;
        }
        return std::pair{property, std::string(value)};
    }
    // Names as the dialog shows them; codes are taken too.
    std::optional<int> c = code(*vocabulary, value);
    if (!c) {
        // Codes are small; a huge number must not wrap around onto one.
        if (const auto n = parseInteger(value);
            n && *n >= -1 && *n < 100 && designer::nameOfCode(*vocabulary, static_cast<int>(*n)))
            c = static_cast<int>(*n);
    }
    // For rule letters, a code at or above kEntryRules would name a rule the library does not
    // have.
    const bool rule = *vocabulary == Vocabulary::RuleLetter;
    if (!c || (rule && *c >= kEntryRules)) {
        refuse(command, "property " + std::to_string(property) + " cannot be " + std::string(value));
        return std::nullopt;
    }
    // The name, not the code, is stored, so a code and its name given by the panel leave the same
    // override.
    return std::pair{property, std::string(*designer::nameOfCode(*vocabulary, *c))};
}

// ---- Orders and every session -------------------------------------------------------------------------

void Terminal::applyOrder(const Command& command, Side side, std::int64_t now) {
    const auto words = valueWords(command.value);
    std::array<double, 3> numbers{};  // volume, stop loss, take profit
    // All three numbers are required; any words after the third are ignored.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto number = i < words.size() ? parseDecimal(words[i]) : std::nullopt;
        if (!number) {
            refuse(command, "the value must be a volume, a stop loss and a take profit");
            return;
        }
        numbers[i] = *number;
    }
    const auto [volume, stopLoss, takeProfit] = numbers;
    const double lots = roundLots(volume);
    // The range is checked after rounding, so a volume that rounds to 0.01 is accepted.
    if (lots < 0.01 || lots > 100.0) {
        refuse(command, "the volume must be 0.01 to 100 lots");
        return;
    }
    if (stopLoss < 0 || takeProfit < 0) {
        refuse(command, "stop loss and take profit are distances in pips, 0 for none");
        return;
    }
    // Target "-1" opens a new manual session for the order. Any other target must be a running
    // session with that side active.
    Session* s = command.target == "-1" ? &openManualSession(side, now) : sessionForOrder(command, side);
    if (s == nullptr)
        return;
    Order& order = openOrder(*s, side, lots, now);
    // A buy's stop loss lies below its open price and its take profit above; a sell is the
    // reverse. For example, a buy opened at 1.2000 with a pip of 0.0001, stop 20 and take 30 gets
    // 1.1980 and 1.2030. A zero distance leaves that level unset.
    const double sign = side == Side::Buy ? 1.0 : -1.0;
    if (stopLoss > 0)
        order.stopLoss = order.openPrice - sign * stopLoss * setup_.pip;
    if (takeProfit > 0)
        order.takeProfit = order.openPrice + sign * takeProfit * setup_.pip;
    announce(*s, sideName(side));
}

// An order from the order panel opens a session of its own, placed by hand.
Session& Terminal::openManualSession(Side side, std::int64_t now) {
    Session manual;
    // Manual sessions take numbers from the same counter as the other sessions, so numbers are
    // never shared.
    manual.number = nextSession_++;
    manual.startTime = now;
    manual.operation = static_cast<int>(side);
    manual.startRule = kManualStartRule;
    manual.parameters = designer::EngineRecord::newEngine("S", sideName(side));
    sessions_.push_back(std::move(manual));
    out_.push_back(soundText(sound::kSessionOpened));
    return sessions_.back();
}

// The running session an order adds to, or nothing once the command is refused.
Session* Terminal::sessionForOrder(const Command& command, Side side) {
    Session* s = findSession(command.target);
    if (s == nullptr) {
        refuse(command, "no running session " + command.target);
        return nullptr;
    }
    if (!s->sideActive(side)) {
        refuse(command,
               "session " + command.target + " has no " + std::string(sideName(side)) + " side running");
        return nullptr;
    }
    return s;
}

void Terminal::applyExitAll(const Command& command) {
    // The target picks the side (0 buy, 1 sell, 2 both). The value is the filter: 0 exits the
    // whole side, 1 closes orders in profit and -1 closes orders at a loss.
    const auto sides = parseInteger(command.target);
    if (!sides || *sides < 0 || *sides > 2) {
        refuse(command, "the side must be 0, 1 or 2");
        return;
    }
    if (command.value != "0" && command.value != "1" && command.value != "-1") {
        refuse(command, "the filter must be 0, 1 or -1");
        return;
    }
    for (auto& s : sessions_) {
        for (const Side side : {Side::Buy, Side::Sell}) {
            if (*sides != 2 && *sides != static_cast<int>(side))
                continue;
            if (!s.sideActive(side))
                continue;
            if (command.value == "0") {
                // Everything of that side goes: the side is done.
                closeSide(s, side, true);
                continue;
            }
            // Only the positions with a profit above (below) zero.
            const bool above = command.value == "1";
            for (auto& order : s.orders) {
                // Hedge orders and orders of the other side are never closed by the profit
                // filters.
                if (order.closed || order.hedge || order.side != side)
                    continue;
                // An order whose net is exactly zero stays open under both filters.
                if (above ? order.net() > 0 : order.net() < 0)
                    closeOrder(s, order);
            }
        }
    }
}

// Hedging applies only to a running side that is not yet hedged and still has an open non-hedge
// order. Removing a hedge applies only to a side that is hedged.
void Terminal::applyHedgeAll(const Command& command) {
    const auto sides = parseInteger(command.target);
    const auto hedge = flagValue(command.value);
    if (!sides || *sides < 0 || *sides > 2 || !hedge) {
        refuse(command, "the side must be 0, 1 or 2 and the value 1 or 0");
        return;
    }
    for (auto& s : sessions_) {
        for (const Side side : {Side::Buy, Side::Sell}) {
            if (*sides != 2 && *sides != static_cast<int>(side))
                continue;
            if (*hedge && s.sideActive(side) && !hedged(s, side)) {
                const bool open = std::any_of(s.orders.begin(), s.orders.end(), [&](const Order& o) {
                    return !o.closed && !o.hedge && o.side == side;
                });
                if (open)
                    hedgeSide(s, side);
            } else if (!*hedge && hedged(s, side)) {
                deHedgeSide(s, side);
            }
        }
    }
}

// ---- Settings -----------------------------------------------------------------------------------------

void Terminal::applyProperties(const Command& command) {
    // A SetProperties with no properties is a request for the current settings, not a change.
    if (command.properties.empty()) {
        // The panel asks for the settings.
        out_.push_back(setPropertiesText(properties_));
        out_.push_back(engineFlags(nullptr));
        return;
    }
    const auto charts = chartPropertyNames();
    for (const auto& [key, value] : command.properties) {
        if (key == "Sound") {
            const auto mask = parseInteger(value);
            // A bad mask refuses only this key; the loop goes on with the other keys.
            if (!mask || *mask < 0 || *mask > 15)
                refuse(command, "the sound mask must be 0 to 15");
            else
                properties_.soundMask = static_cast<int>(*mask);
            continue;
        }
        if (key == "SuspendAll" || key == "ResumeAll") {
            // Any value other than "true" for SuspendAll or ResumeAll is ignored without a
            // refusal.
            if (value == "true")
                runEveryBuySell(key == "ResumeAll");
            continue;
        }
        const auto chart = std::find(charts.begin(), charts.end(), key);
        if (chart == charts.end()) {
            refuse(command, "unknown property " + key);
            continue;
        }
        if (value != "true" && value != "false") {
            refuse(command, key + " must be true or false");
            continue;
        }
        // The index of the name in chartPropertyNames selects the switch, so that list must follow
        // the order of properties_.charts.
        properties_.charts[static_cast<std::size_t>(chart - charts.begin())] = value == "true";
    }
}

// Suspends (or resumes) Buy/Sell of every engine and of every session an engine started.
void Terminal::runEveryBuySell(bool run) {
    for (auto& e : engines_)
        e.buySell = run;
    for (auto& s : sessions_) {
        // Sessions without an engine, such as those opened from the order panel, keep their own
        // Buy/Sell setting.
        if (s.engine)
            s.buySellAuto = run;
    }
    out_.push_back(engineFlags(nullptr));
    out_.push_back(systemText(run ? "All sessions resumed" : "All sessions suspended"));
}

}  // namespace meridan::termsim
