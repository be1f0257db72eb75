#include "termsim/terminal.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "designer/engines_file.h"
#include "designer/terminal_files.h"
#include "designer/text_util.h"
#include "designer/vocabulary.h"
#include "platform/textfile.h"
#include "termsim/session_property.h"
#include "termsim/terminal_folder.h"

namespace meridan::termsim {

namespace {

using designer::Vocabulary;

constexpr std::array<std::string_view, 12> kHeadlines = {
    "Central bank keeps its main rate unchanged",
    "Retail sales beat expectations for the third month",
    "Manufacturing index falls below fifty",
    "Unemployment claims rise more than forecast",
    "Inflation slows to its lowest level this year",
    "Trade balance deficit narrows",
    "Consumer confidence improves in the euro area",
    "Bond yields climb ahead of the policy meeting",
    "Services activity expands at a faster pace",
    "Housing starts drop after a strong quarter",
    "Finance ministers meet to discuss currency moves",
    "Industrial production edges higher",
};

// Chart switches the terminal starts with: news, support and resistance, main panel and comment shown.
constexpr std::array<bool, kChartSwitches> kDefaultCharts = {true,  true,  false, true, false, false,
                                                             false, false, false, true, true,  false};

// Slots of a session beyond its properties, as the panel numbers them.
constexpr int kExitBuySlot = 45;
constexpr int kExitSellSlot = 46;
constexpr int kEngineSlot = 49;

// Properties of a session (PropertyIndex).
constexpr int kBuyRule = 7, kSellRule = 8, kExitBuyRule = 9, kExitSellRule = 10, kExitRule = 11;
constexpr int kIlot = 12, kMaxLot = 13, kMaxCount = 14, kDirection = 15;
constexpr int kRecoveryMode = 17, kRecoveryValue = 18, kPipStep = 19, kTimeStep = 20, kOrderType = 21;
constexpr int kKeepBuySell = 22, kExitMode = 23, kMaxTime = 24, kStartTime = 25, kHedgeMagnitude = 26;
constexpr int kMinProfit = 27, kBuyMinProfit = 28, kSellMinProfit = 29, kTp = 30, kSl = 32;
constexpr int kBuyTp = 33, kBuySl = 35, kSellTp = 36, kSellSl = 38;
constexpr int kFirstSessionValue = 7, kLastSessionValue = 44;

int opOfSide(Side side) {
    return side == Side::Buy ? op::kBuy : op::kSell;
}

std::string_view sideName(Side side) {
    return side == Side::Buy ? "BUY" : "SELL";
}

Side other(Side side) {
    return side == Side::Buy ? Side::Sell : Side::Buy;
}

bool bitSet(std::uint32_t word, int rule) {
    return rule >= 0 && rule < kEntryRules && ((word >> rule) & 1u) != 0;
}

std::optional<int> code(Vocabulary vocabulary, std::string_view name) {
    return designer::codeOfName(vocabulary, name);
}

// Code of a rule letter that names an entry rule ("A".."R"); -1 for "-1" and anything else.
int entryRule(std::string_view letter) {
    const auto c = code(Vocabulary::RuleLetter, letter);
    return c && *c >= 0 && *c < kEntryRules ? *c : -1;
}

double roundLots(double lots) {
    return std::round(lots * 100.0) / 100.0;
}

// A "0"/"1" switch value, exactly.
std::optional<bool> flagValue(std::string_view value) {
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

}  // namespace

std::string Session::property(int k) const {
    if (const auto it = overrides.find(k); it != overrides.end())
        return it->second;
    if (const auto field = designer::engineFieldOfProperty(k))
        return parameters.field(*field);
    return {};
}

bool Session::hasSide(Side side) const {
    return operation == 2 || operation == static_cast<int>(side);
}

Terminal::Terminal(TerminalSetup setup, RulesHost rules)
    : setup_(std::move(setup)),
      rules_(std::move(rules)),
      random_(setup_.seed),
      price_(setup_.price, setup_.spread, setup_.stepSize, setup_.digits),
      signals_(random_, setup_.price),
      balance_(setup_.balance) {
    properties_.soundMask = setup_.soundMask;
    properties_.charts = kDefaultCharts;
    properties_.path = setup_.folder.string();
    properties_.name = setup_.name;
    properties_.company = setup_.company;
    nextNews_ = static_cast<std::size_t>(random_.below(static_cast<int>(kHeadlines.size())));
    if (!rules_.loaded())
        startProblems_.push_back(std::string(kRulesLibraryName) + " not loaded: " + rules_.error());
}

void Terminal::note(const std::string& text) {
    if (notes_)
        notes_(text);
}

void Terminal::refuse(const Command& command, const std::string& reason) {
    const std::string text = "Refused " + std::string(verbName(command.verb)) + ": " + reason;
    note(text);
    out_.push_back(systemText(text));
}

void Terminal::loadFiles() {
    const auto files = setup_.folder / kFilesFolder;
    std::error_code ec;
    std::filesystem::create_directories(files, ec);
    for (const auto& error : writeCatalogs(files, true)) {
        note(error);
        startProblems_.push_back(error);
    }
    const auto folder = setup_.folder.string();
    for (const auto& [name, load] :
         {std::pair{designer::kObjectsFileName, &designer::loadObjectsFile},
          std::pair{designer::kSignalsFileName, &designer::loadSignalsFile},
          std::pair{designer::kObjSignalsFileName, &designer::loadObjSignalsFile}}) {
        const auto result = load(catalogs_, designer::terminalFilePath(folder, name));
        if (!result.ok) {
            note(result.error);
            startProblems_.push_back(result.error);
        }
        for (const auto& issue : result.issues)
            note(std::string(name) + " line " + std::to_string(issue.line) + ": " + issue.text);
    }
    if (auto error = loadEngines())
        startProblems_.push_back(std::move(*error));
    loadSignalFilters();
}

std::optional<std::string> Terminal::loadEngines() {
    const auto path = designer::terminalFilePath(setup_.folder.string(), designer::kEnginesFileName);
    const auto load = designer::loadEnginesFile(path);
    if (!load.ok) {
        // The engines stay as they were, as when the file is briefly away while the panel rewrites it.
        note(load.error);
        return load.error;
    }
    for (const auto& issue : load.content.issues)
        note(std::string(designer::kEnginesFileName) + " line " + std::to_string(issue.line) + ": " +
             issue.text);

    // An engine keeps its switches when it is still there; it is known by its start rule and operation.
    const auto key = [](const designer::EngineRecord& r) {
        return std::pair{r.field(designer::B_STARTRULE), r.field(designer::B_OPERATION)};
    };
    std::vector<Engine> engines;
    for (const auto& record : load.content.engines) {
        Engine engine;
        engine.record = record;
        for (const auto& old : engines_) {
            if (key(old.record) == key(record)) {
                engine = old;
                engine.record = record;
                break;
            }
        }
        engines.push_back(std::move(engine));
    }

    // Running sessions follow their engine to its new row and take its new values; a session whose engine
    // is gone ends, since nothing would steer it any more.
    for (auto& s : sessions_) {
        if (!s.engine)
            continue;
        const auto oldKey = key(engines_[*s.engine].record);
        std::optional<std::size_t> row;
        for (std::size_t i = 0; i < engines.size(); ++i) {
            if (key(engines[i].record) == oldKey) {
                row = i;
                break;
            }
        }
        if (row) {
            s.engine = row;
            s.parameters = engines[*row].record;
        } else {
            endSession(s, "its engine was removed from the engines file");
        }
    }
    engines_ = std::move(engines);
    finishSessions();

    for (std::size_t i = 0; i < engines_.size(); ++i) {
        const auto& r = engines_[i].record;
        const auto operation = code(Vocabulary::Operation, r.field(designer::B_OPERATION));
        if (!operation || *operation > 2 || entryRule(r.field(designer::B_STARTRULE)) < 0) {
            note("engine " + std::to_string(i) + " (" + r.field(designer::B_NAME) +
                 ") has no entry rule or operation of its own and starts no session");
        }
    }
    return std::nullopt;
}

void Terminal::loadSignalFilters() {
    const auto path = setup_.folder / kFilesFolder / kSignalFiltersFileName;
    const auto text = textfile::read(path);
    if (!text) {
        // No filters: every signal may be announced.
        filters_ = {};
        return;
    }
    filters_ = parseSignalFilters(*text, catalogs_);
    for (const auto& issue : filters_.issues)
        note(std::string(kSignalFiltersFileName) + " " + issue);
}

std::vector<std::string> Terminal::greeting() const {
    Texts texts;
    texts.push_back(setPropertiesText(properties_));
    texts.push_back(initText(setup_.accountName, setup_.accountNumber, terminalDate(setup_.startTime)));
    texts.push_back(engineFlags(nullptr));
    texts.push_back(engineText(snapshot()));
    for (const auto& problem : startProblems_)
        texts.push_back(systemText(problem));
    return texts;
}

const Session* Terminal::session(int number) const {
    for (const auto& s : sessions_) {
        if (s.number == number)
            return &s;
    }
    return nullptr;
}

Session* Terminal::findSession(std::string_view number) {
    const auto n = parseInteger(number);
    if (!n)
        return nullptr;
    for (auto& s : sessions_) {
        if (s.number == *n && !s.ended)
            return &s;
    }
    return nullptr;
}

std::uint64_t Terminal::engineMask(std::size_t engine) const {
    const Engine& e = engines_.at(engine);
    std::uint64_t mask = kFollowEngineBits;
    mask |= (e.start ? 1u : 0u) | (e.buySell ? 2u : 0u) | (e.exit ? 4u : 0u) | (e.hedge ? 8u : 0u) |
            (e.deHedge ? 16u : 0u);
    return mask;
}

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

// ---- Commands -----------------------------------------------------------------------------------------

std::vector<std::string> Terminal::apply(const Command& command, std::int64_t now) {
    out_.clear();
    now_ = now;
    const auto needSession = [&]() -> Session* {
        Session* s = findSession(command.target);
        if (s == nullptr)
            refuse(command, "no running session " + command.target);
        return s;
    };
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
            if (Session* s = needSession())
                applySessionSwitch(*s, command);
            break;
        case Verb::ExitSession:
            if (Session* s = needSession()) {
                if (command.value == "-1") {
                    endSession(*s, "ended by the trader");
                } else if (command.value == "0" || command.value == "1") {
                    const Side side = command.value == "0" ? Side::Buy : Side::Sell;
                    if (!s->sideActive(side))
                        refuse(command, "session " + command.target + " has no " +
                                            std::string(sideName(side)) + " side running");
                    else
                        closeSide(*s, side, true);
                } else {
                    refuse(command, "the value must be -1, 0 or 1");
                }
            }
            break;
        case Verb::CloseSession:
            if (Session* s = needSession()) {
                if (command.value != "0" && command.value != "1") {
                    refuse(command, "the value must be 0 or 1");
                    break;
                }
                const Side side = command.value == "0" ? Side::Buy : Side::Sell;
                if (!s->sideActive(side))
                    refuse(command, "session " + command.target + " has no " + std::string(sideName(side)) +
                                        " side running");
                else
                    closeSide(*s, side, false);
            }
            break;
        case Verb::KeepBuySell:
            if (Session* s = needSession()) {
                if (const auto keep = flagValue(command.value))
                    s->overrides[kKeepBuySell] = *keep ? "TRUE" : "FALSE";
                else
                    refuse(command, "the value must be 1 or 0");
            }
            break;
        case Verb::HedgeSession:
            if (Session* s = needSession()) {
                const auto words = valueWords(command.value);
                const auto side = words.size() == 2 ? flagValue(words[0]) : std::nullopt;
                const auto hedge = words.size() == 2 ? flagValue(words[1]) : std::nullopt;
                if (!side || !hedge) {
                    refuse(command, "the value must be a side (0 or 1) and an action (1 or 0)");
                    break;
                }
                const Side which = *side ? Side::Sell : Side::Buy;
                if (*hedge)
                    hedgeSide(*s, which);
                else
                    deHedgeSide(*s, which);
            }
            break;
        case Verb::HedgeMagnitude:
            if (Session* s = needSession()) {
                const auto m = parseInteger(command.value);
                if (!m || *m < 1 || *m > 5)
                    refuse(command, "the hedge magnitude must be 1 to 5");
                else
                    s->overrides[kHedgeMagnitude] = std::to_string(*m);
            }
            break;
        case Verb::DataSession:
            if (Session* s = needSession())
                out_.push_back(dataText(orderRecords(*s)));
            break;
        case Verb::ValuesSession:
            if (Session* s = needSession()) {
                out_.push_back(engineFlags(s));
                out_.push_back(sessionText(std::to_string(s->number), sessionSlots(*s)));
            }
            break;
        case Verb::SetFlag:
            if (Session* s = needSession())
                applySetFlag(*s, command);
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
            out_.push_back(newsText(kHeadlines[nextNews_++ % kHeadlines.size()]));
            break;
        case Verb::GetEngines: {
            // Noted in the log as well: the panel's status line is replaced by the next text.
            const auto error = loadEngines();
            const std::string result =
                error ? *error : "Engines file read: " + std::to_string(engines_.size()) + " engines";
            note(result);
            out_.push_back(systemText(result));
            if (!error)
                out_.push_back(engineFlags(nullptr));
            break;
        }
        case Verb::GetSignalFilters: {
            loadSignalFilters();
            const std::string result = "Signal filters read: " + std::to_string(filters_.rows) + " rows";
            note(result);
            out_.push_back(systemText(result));
            break;
        }
    }
    finishSessions();
    return std::exchange(out_, {});
}

void Terminal::applyEngineSwitch(const Command& command) {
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
    for (std::size_t i = 0; i < engines_.size(); ++i) {
        if (*row != -1 && static_cast<std::size_t>(*row) != i)
            continue;
        Engine& e = engines_[i];
        // A switch of the engine also switches its running sessions; a session can then differ again.
        bool Engine::*engineSwitch = nullptr;
        bool Session::*sessionSwitch = nullptr;
        switch (command.verb) {
            case Verb::StartAEngine:
                engineSwitch = &Engine::start;
                break;
            case Verb::ExitAEngine:
                engineSwitch = &Engine::exit;
                sessionSwitch = &Session::exitAuto;
                break;
            case Verb::SuspendEngine:
                engineSwitch = &Engine::buySell;
                sessionSwitch = &Session::buySellAuto;
                break;
            case Verb::HedgeAEngine:
                engineSwitch = &Engine::hedge;
                sessionSwitch = &Session::hedgeAuto;
                break;
            default:
                engineSwitch = &Engine::deHedge;
                sessionSwitch = &Session::deHedgeAuto;
                break;
        }
        e.*engineSwitch = automatic;
        if (sessionSwitch != nullptr) {
            for (auto& s : sessions_) {
                if (s.engine == i)
                    s.*sessionSwitch = automatic;
            }
        }
    }
    out_.push_back(engineFlags(nullptr));
}

void Terminal::applySessionSwitch(Session& s, const Command& command) {
    const auto value = flagValue(command.value);
    if (!value) {
        refuse(command, "the value must be 1 or 0");
        return;
    }
    switch (command.verb) {
        case Verb::ExitASession:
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

void Terminal::applyOrder(const Command& command, Side side, std::int64_t now) {
    const auto words = valueWords(command.value);
    std::array<double, 3> numbers{};  // volume, stop loss, take profit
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
    if (lots < 0.01 || lots > 100.0) {
        refuse(command, "the volume must be 0.01 to 100 lots");
        return;
    }
    if (stopLoss < 0 || takeProfit < 0) {
        refuse(command, "stop loss and take profit are distances in pips, 0 for none");
        return;
    }

    Session* s = nullptr;
    if (command.target == "-1") {
        // An order from the order panel opens a session of its own, placed by hand.
        Session manual;
        manual.number = nextSession_++;
        manual.startTime = now;
        manual.operation = static_cast<int>(side);
        manual.startRule = kManualStartRule;
        manual.parameters = designer::EngineRecord::newEngine("S", sideName(side));
        sessions_.push_back(std::move(manual));
        s = &sessions_.back();
        out_.push_back(soundText(sound::kSessionOpened));
    } else {
        s = findSession(command.target);
        if (s == nullptr) {
            refuse(command, "no running session " + command.target);
            return;
        }
        if (!s->sideActive(side)) {
            refuse(command,
                   "session " + command.target + " has no " + std::string(sideName(side)) + " side running");
            return;
        }
    }
    Order& order = openOrder(*s, side, lots, now);
    const double sign = side == Side::Buy ? 1.0 : -1.0;
    if (stopLoss > 0)
        order.stopLoss = order.openPrice - sign * stopLoss * setup_.pip;
    if (takeProfit > 0)
        order.takeProfit = order.openPrice + sign * takeProfit * setup_.pip;
    announce(*s, sideName(side));
}

void Terminal::applySetFlag(Session& s, const Command& command) {
    // Pairs "k value", each followed by a space; the properties named are the ones the session sets for
    // itself, every other one follows the engine again.
    const auto words = valueWords(command.value);
    if (words.size() % 2 != 0) {
        refuse(command, "the values must come in pairs of property number and value");
        return;
    }
    std::map<int, std::string> overrides;
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const auto k = parseInteger(words[i]);
        const std::string_view value = words[i + 1];
        if (!k || *k < kFirstSessionValue || *k > kLastSessionValue) {
            refuse(command, "property " + std::string(words[i]) + " cannot be set for a session");
            return;
        }
        const int property = static_cast<int>(*k);
        if (value.empty() || value.size() > designer::kEngineFieldMaxLength ||
            value.find(',') != std::string_view::npos) {
            refuse(command, "property " + std::to_string(property) + " has no usable value");
            return;
        }
        std::string stored(value);
        if (const auto vocabulary = designer::vocabularyOfProperty(property)) {
            // Names as the dialog shows them; codes are taken too.
            std::optional<int> c = code(*vocabulary, value);
            if (!c) {
                // Codes are small; a huge number must not wrap around onto one.
                if (const auto n = parseInteger(value);
                    n && *n >= -1 && *n < 100 && designer::nameOfCode(*vocabulary, static_cast<int>(*n)))
                    c = static_cast<int>(*n);
            }
            const bool rule = *vocabulary == Vocabulary::RuleLetter;
            if (!c || (rule && *c >= kEntryRules)) {
                refuse(command, "property " + std::to_string(property) + " cannot be " + std::string(value));
                return;
            }
            stored = *designer::nameOfCode(*vocabulary, *c);
        } else if (property != kStartTime && !parseDecimal(value)) {
            refuse(command, "property " + std::to_string(property) + " must be a number");
            return;
        }
        overrides[property] = std::move(stored);
    }
    s.overrides = std::move(overrides);
    out_.push_back(systemText("Session " + std::to_string(s.number) + ": " +
                              std::to_string(s.overrides.size()) + " values set"));
}

void Terminal::applyExitAll(const Command& command) {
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
                if (order.closed || order.hedge || order.side != side)
                    continue;
                if (above ? order.net() > 0 : order.net() < 0)
                    closeOrder(s, order);
            }
        }
    }
}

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

void Terminal::applyProperties(const Command& command) {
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
            if (!mask || *mask < 0 || *mask > 15)
                refuse(command, "the sound mask must be 0 to 15");
            else
                properties_.soundMask = static_cast<int>(*mask);
            continue;
        }
        if (key == "SuspendAll" || key == "ResumeAll") {
            if (value != "true")
                continue;
            const bool run = key == "ResumeAll";
            for (auto& e : engines_)
                e.buySell = run;
            for (auto& s : sessions_) {
                if (s.engine)
                    s.buySellAuto = run;
            }
            out_.push_back(engineFlags(nullptr));
            out_.push_back(systemText(run ? "All sessions resumed" : "All sessions suspended"));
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
        properties_.charts[static_cast<std::size_t>(chart - charts.begin())] = value == "true";
    }
}

// ---- Orders and sessions ------------------------------------------------------------------------------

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

// ---- Figures ------------------------------------------------------------------------------------------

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

// ---- The tick -----------------------------------------------------------------------------------------

std::vector<std::string> Terminal::tick(std::int64_t now) {
    out_.clear();
    now_ = now;
    ++tickNumber_;
    price_.step(random_);
    signals_.step(random_, price_.quote().bid, setup_.pip);
    updatePrices();
    checkStops();
    flags_ = rules_.evaluate(price_.quote().ask, price_.quote().bid, static_cast<std::int32_t>(now),
                             signals_.tables(), callerRules());
    trade(now);
    finishSessions();

    out_.push_back(engineText(snapshot()));
    if (rules_.loaded())
        out_.push_back(ruleFlagsText(flags_));
    reportSignals();
    if (random_.chance(1.0 / 150.0))
        out_.push_back(newsText(kHeadlines[nextNews_++ % kHeadlines.size()]));
    return std::exchange(out_, {});
}

void Terminal::updatePrices() {
    const Quote q = price_.quote();
    for (auto& s : sessions_) {
        for (auto& o : s.orders) {
            if (o.closed)
                continue;
            o.price = o.side == Side::Buy ? q.bid : q.ask;
            o.profit = (o.side == Side::Buy ? o.price - o.openPrice : o.openPrice - o.price) * o.lots *
                       kContractSize;
        }
    }
}

void Terminal::checkStops() {
    for (auto& s : sessions_) {
        for (auto& o : s.orders) {
            if (o.closed)
                continue;
            const bool buy = o.side == Side::Buy;
            const bool stopped = o.stopLoss > 0 && (buy ? o.price <= o.stopLoss : o.price >= o.stopLoss);
            const bool taken = o.takeProfit > 0 && (buy ? o.price >= o.takeProfit : o.price <= o.takeProfit);
            if (stopped || taken) {
                closeOrder(s, o);
                announce(s, std::string(taken ? "TP " : "SL ") + std::string(sideName(o.side)));
            }
        }
    }
}

CallerRules Terminal::callerRules() const {
    CallerRules caller;
    // Rule Q's bit is the market's orientation, which the expert reads from the four-hour super trend.
    constexpr int kTrendObject = 53;
    constexpr int kH4 = 5;
    if (signals_.on(kTrendObject, kTrendUpSignal, kH4))
        caller.words[ruleWord(op::kBuy, prop::kStatus)] |= 1 << kOrientationRule;
    if (signals_.on(kTrendObject, kTrendDownSignal, kH4))
        caller.words[ruleWord(op::kSell, prop::kStatus)] |= 1 << kOrientationRule;

    // Each rule reads the figures of the session it started, per operation: counts, lots and profits are 0
    // while it has none.
    for (int rule = 0; rule < kEntryRules; ++rule) {
        for (int operation = op::kBuy; operation <= op::kBuySell; ++operation) {
            const auto cell = [&](int property) -> double& {
                return caller.values[ruleCell(operation, property, rule)];
            };
            for (int property :
                 {prop::kProfitBuy, prop::kProfitSell, prop::kProfit, prop::kBuyHedgeLots,
                  prop::kSellHedgeLots, prop::kHedged, prop::kHasBeenHedged, prop::kHedgeProfit,
                  prop::kBuyTrades, prop::kSellTrades, prop::kBuyLots, prop::kSellLots,
                  prop::kLastOrderOpenTime, prop::kMax, prop::kMin, prop::kExitBuy, prop::kExitSell})
                cell(property) = 0.0;
            const Session* found = nullptr;
            for (const auto& s : sessions_) {
                if (!s.ended && s.engine && s.startRule == rule && s.operation == operation) {
                    found = &s;
                    break;
                }
            }
            const designer::EngineRecord* engine = nullptr;
            for (const auto& e : engines_) {
                if (entryRule(e.record.field(designer::B_STARTRULE)) == rule &&
                    code(Vocabulary::Operation, e.record.field(designer::B_OPERATION)) == operation) {
                    engine = &e.record;
                    break;
                }
            }
            if (found != nullptr)
                engine = &found->parameters;
            if (engine != nullptr) {
                cell(prop::kIlot) = designer::readDouble(engine->field(designer::B_ILOT));
                cell(prop::kPipStep) = designer::readDouble(engine->field(designer::B_PIPSTEP));
            }
            if (found == nullptr)
                continue;
            const SessionFigures f = figures(*found);
            cell(prop::kProfitBuy) = f.buyProfit;
            cell(prop::kProfitSell) = f.sellProfit;
            cell(prop::kProfit) = f.profit;
            cell(prop::kBuyTrades) = f.buyTrades;
            cell(prop::kSellTrades) = f.sellTrades;
            cell(prop::kBuyLots) = f.buyLots;
            cell(prop::kSellLots) = f.sellLots;
            cell(prop::kHedged) = hedged(*found, Side::Buy) || hedged(*found, Side::Sell) ? 1.0 : 0.0;
            cell(prop::kHasBeenHedged) = found->everHedged ? 1.0 : 0.0;
            cell(prop::kHedgeProfit) = f.hedgeBuyProfit + f.hedgeSellProfit;
            cell(prop::kExitBuy) = found->exitedBuy ? 1.0 : 0.0;
            cell(prop::kExitSell) = found->exitedSell ? 1.0 : 0.0;
            double high = 0, low = 0;
            for (const auto& o : found->orders) {
                if (o.closed)
                    continue;
                if (o.hedge)
                    (o.covers == Side::Buy ? cell(prop::kBuyHedgeLots) : cell(prop::kSellHedgeLots)) +=
                        o.lots;
                high = std::max(high, o.openPrice);
                low = low == 0 ? o.openPrice : std::min(low, o.openPrice);
                cell(prop::kLastOrderOpenTime) =
                    std::max(cell(prop::kLastOrderOpenTime), static_cast<double>(o.openTime));
            }
            cell(prop::kMax) = high;
            cell(prop::kMin) = low;
        }
    }
    return caller;
}

void Terminal::trade(std::int64_t now) {
    for (auto& s : sessions_) {
        if (!s.ended && s.engine)
            tradeSession(s, now);
        checkTargets(s, now);
    }

    for (std::size_t i = 0; i < engines_.size(); ++i) {
        const Engine& e = engines_[i];
        const auto operation = code(Vocabulary::Operation, e.record.field(designer::B_OPERATION));
        const int rule = entryRule(e.record.field(designer::B_STARTRULE));
        if (!e.start || !e.buySell || !operation || *operation > 2 || rule < 0)
            continue;
        if (!bitSet(flags_.start[static_cast<std::size_t>(*operation)], rule))
            continue;
        // One running session per engine.
        const bool running = std::any_of(sessions_.begin(), sessions_.end(),
                                         [&](const Session& s) { return !s.ended && s.engine == i; });
        if (!running)
            openEngineSession(i, now);
    }
}

void Terminal::tradeSession(Session& s, std::int64_t now) {
    const auto state = [&](int operation) { return flags_.state[static_cast<std::size_t>(operation)]; };
    if (s.buySellAuto) {
        for (const Side side : {Side::Buy, Side::Sell}) {
            const int rule = entryRule(s.property(side == Side::Buy ? kBuyRule : kSellRule));
            if (s.sideActive(side) && bitSet(state(opOfSide(side)), rule))
                averageIn(s, side, now);
        }
    }
    const SessionFigures f = figures(s);
    if (s.exitAuto) {
        const int exitRule = entryRule(s.property(kExitRule));
        const int minProfit = designer::readInt(s.property(kMinProfit));
        if (bitSet(state(op::kExit), exitRule) && (minProfit == -1 || f.profit >= minProfit)) {
            endSession(s, "its exit rule fired");
            return;
        }
        // Keep Buy/Sell holds both sides together: only a whole exit ends them.
        const bool keep = s.property(kKeepBuySell) == "TRUE";
        for (const Side side : {Side::Buy, Side::Sell}) {
            const bool buy = side == Side::Buy;
            const int rule = entryRule(s.property(buy ? kExitBuyRule : kExitSellRule));
            const int sideMin = designer::readInt(s.property(buy ? kBuyMinProfit : kSellMinProfit));
            const double sideProfit = buy ? f.buyProfit : f.sellProfit;
            const int trades = buy ? f.buyTrades : f.sellTrades;
            if (!keep && s.sideActive(side) && trades > 0 &&
                bitSet(state(buy ? op::kExitBuy : op::kExitSell), rule) &&
                (sideMin == -1 || sideProfit >= sideMin)) {
                closeSide(s, side, true);
            }
        }
    }
    for (const Side side : {Side::Buy, Side::Sell}) {
        const bool buy = side == Side::Buy;
        if (s.hedgeAuto && s.sideActive(side) && !hedged(s, side) && (buy ? f.buyTrades : f.sellTrades) > 0 &&
            bitSet(state(buy ? op::kHBuy : op::kHSell), s.startRule)) {
            hedgeSide(s, side);
        }
        if (s.deHedgeAuto && hedged(s, side) &&
            bitSet(state(buy ? op::kHExitBuy : op::kHExitSell), s.startRule)) {
            deHedgeSide(s, side);
        }
    }
}

void Terminal::openEngineSession(std::size_t engine, std::int64_t now) {
    const Engine& e = engines_[engine];
    Session s;
    s.number = nextSession_++;
    s.startTime = now;
    s.engine = engine;
    s.operation = *code(Vocabulary::Operation, e.record.field(designer::B_OPERATION));
    s.startRule = entryRule(e.record.field(designer::B_STARTRULE));
    s.parameters = e.record;
    s.buySellAuto = e.buySell;
    s.exitAuto = e.exit;
    s.hedgeAuto = e.hedge;
    s.deHedgeAuto = e.deHedge;
    sessions_.push_back(std::move(s));
    Session& added = sessions_.back();
    const double lots = std::max(0.01, roundLots(designer::readDouble(added.property(kIlot))));
    for (const Side side : {Side::Buy, Side::Sell}) {
        if (added.hasSide(side))
            openOrder(added, side, lots, now);
    }
    announce(added, designer::nameOfCode(Vocabulary::Operation, added.operation).value_or("BUY"));
    out_.push_back(soundText(sound::kSessionOpened));
}

void Terminal::averageIn(Session& s, Side side, std::int64_t now) {
    const Order* last = nullptr;
    int count = 0;
    for (const auto& o : s.orders) {
        if (!o.closed && !o.hedge && o.side == side) {
            ++count;
            last = &o;
        }
    }
    const double ilot = std::max(0.01, designer::readDouble(s.property(kIlot)));
    if (last == nullptr) {
        // The side was closed and its rule fires again: it enters anew.
        openOrder(s, side, roundLots(ilot), now);
        announce(s, sideName(side));
        return;
    }
    const int maxCount = designer::readInt(s.property(kMaxCount));
    const int pipStep = designer::readInt(s.property(kPipStep));
    const int timeStep = designer::readInt(s.property(kTimeStep));
    if (count >= maxCount || pipStep <= 0)
        return;
    if (timeStep > 0 && now - last->openTime < timeStep)
        return;
    const Quote q = price_.quote();
    const double price = side == Side::Buy ? q.ask : q.bid;
    const double step = pipStep * setup_.pip;
    // Against the position: a buy averages down, a sell up; forward adds in the position's favour.
    const double against = side == Side::Buy ? last->openPrice - price : price - last->openPrice;
    const std::string direction = s.property(kDirection);
    const bool backward = against >= step;
    const bool forward = -against >= step;
    const bool go = direction == "FORWARD" ? forward : (direction == "ANY" ? backward || forward : backward);
    if (!go)
        return;
    const double factor = std::max(0.0, designer::readDouble(s.property(kRecoveryValue)));
    double maxLot = designer::readDouble(s.property(kMaxLot));
    if (maxLot <= 0)
        maxLot = ilot;
    const double lots = std::clamp(roundLots(ilot * std::pow(factor, count)), 0.01, std::max(0.01, maxLot));
    openOrder(s, side, lots, now);
    announce(s, sideName(side));
}

void Terminal::checkTargets(Session& s, std::int64_t now) {
    if (s.ended)
        return;
    const SessionFigures f = figures(s);
    const auto amount = [&](int k) { return designer::readDouble(s.property(k)); };
    if (amount(kTp) > 0 && f.profit >= amount(kTp)) {
        endSession(s, "take profit reached");
        return;
    }
    if (amount(kSl) > 0 && f.profit <= -amount(kSl)) {
        endSession(s, "stop loss reached");
        return;
    }
    const int maxTime = designer::readInt(s.property(kMaxTime));
    if (maxTime > 0 && now - s.startTime >= std::int64_t{maxTime} * 60) {
        endSession(s, "its time is up");
        return;
    }
    struct SideTarget {
        Side side;
        int tp, sl;
        double profit;
        int trades;
    };
    for (const SideTarget t : {SideTarget{Side::Buy, kBuyTp, kBuySl, f.buyProfit, f.buyTrades},
                               SideTarget{Side::Sell, kSellTp, kSellSl, f.sellProfit, f.sellTrades}}) {
        if (!s.sideActive(t.side) || t.trades == 0)
            continue;
        if ((amount(t.tp) > 0 && t.profit >= amount(t.tp)) || (amount(t.sl) > 0 && t.profit <= -amount(t.sl)))
            closeSide(s, t.side, true);
    }
}

void Terminal::reportSignals() {
    if (!random_.chance(0.25))
        return;
    // Signals that just came on, of objects the catalogs name and links they list, on M15 and longer, and
    // only those the signal filters let through when there are filters.
    std::vector<SignalReport> candidates;
    for (const auto& onset : signals_.onsets()) {
        if (onset.period < 2)
            continue;
        const auto* object = catalogs_.objectByNumber(onset.object);
        if (object == nullptr)
            continue;
        const auto linked = catalogs_.linkedSignals(*object);
        if (std::none_of(linked.begin(), linked.end(),
                         [&](const auto* s) { return s->number == onset.signal; }))
            continue;
        if (filters_.rows > 0 && !filters_.allows(onset.object, onset.signal, onset.period))
            continue;
        candidates.push_back({onset.object, onset.signal, onset.period,
                              signals_.value(onset.object, onset.signal, onset.period)});
    }
    if (candidates.empty())
        return;
    std::vector<SignalReport> chosen;
    chosen.push_back(
        candidates[static_cast<std::size_t>(random_.below(static_cast<int>(candidates.size())))]);
    out_.push_back(signalText(chosen));
}

}  // namespace meridan::termsim
