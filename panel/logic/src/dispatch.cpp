// The receive side of the command language: DispatchTerminalText and one handler per incoming kind.
#include <algorithm>
#include <array>
#include <unordered_map>

#include "designer/text_util.h"
#include "designer/vocabulary.h"
#include "panel/news.h"
#include "panel/panel_model.h"
#include "panel/terminal_text.h"

namespace meridan::panel {

namespace {

// A page's sessions by start date and number, so that a snapshot finds each of its sessions without a scan of
// the list (a snapshot names every session: a scan per session grows with their square).
class SessionIndex {
  public:
    // Builds the index from the page's list as it stands; the map holds raw pointers to the
    // records that the list's shared pointers own, so the index is only usable while the list
    // keeps those records, which is the span of one onEngine call.
    explicit SessionIndex(const std::vector<std::shared_ptr<SessionRecord>>& sessions) {
        records_.reserve(sessions.size());
        for (const auto& record : sessions)
            add(*record);
    }
    // The first record of that date and number, as a scan from the top finds it.
    SessionRecord* find(std::string_view date, std::string_view session) const {
        // Builds the same composite key that add uses and looks it up in a single map probe;
        // nullptr when no record carries that date and number.
        const auto it = records_.find(key(date, session));
        return it == records_.end() ? nullptr : it->second;
    }
    void add(SessionRecord& record) {
        // emplace leaves an existing key alone, so when two records share a date and number the
        // first one added keeps the entry, matching what a scan from the top would find.
        records_.emplace(key(record.slot(slot::kStartDate), record.slot(slot::kSession)), &record);
    }

  private:
    // A text of the terminal ends at its first NUL, so none is inside a date or number.
    static std::string key(std::string_view date, std::string_view session) {
        // Date, one NUL, then the number: without the separator, date "1" with session "23" and
        // date "12" with session "3" would both give "123".
        std::string text;
        text.reserve(date.size() + 1 + session.size());
        text.append(date).push_back('\0');
        text.append(session);
        return text;
    }
    // Composite key to record; the pointed-to records live in the page's sessions list, not here.
    std::unordered_map<std::string, SessionRecord*> records_;
};

// Longest text spoken for one announcement; signal announcements may be longer.
constexpr std::size_t kMaxSpoken = 250;
constexpr std::size_t kMaxSpokenSignal = 500;
// Longest path of a sound file, "<terminal path>/sounds/<name>".
constexpr std::size_t kMaxSoundPath = 255;

// The value of a run of digits, with an optional sign, at the start of text; nothing without any digit.
std::optional<int> digitsValue(std::string_view text) {
    // Leading spaces and one sign are stepped over only to check that a digit follows; the whole
    // text, spaces and sign included, then goes to designer::readInt. So "-" or "ab" give nothing,
    // while " -3" passes the check.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    return designer::readInt(text);
}

// Where a session slot item of "ENGINE" goes: session part only, or both parts.
struct EngineSlotItem {
    std::string_view key;
    int slot;
    // True lets the item also be taken after "Engine = [-1]", where it still fills the last
    // session named.
    bool alsoInAccountPart;
};

// Only BuyLot, SellLot, BuyAverage and SellAverage are also taken in the account part; "Profit"
// and "TotalProfit" fill session slots before "Engine = [-1]" and the account fields of
// kAccountItems after it.
constexpr std::array<EngineSlotItem, 14> kEngineSlotItems = {{
    {"Start", slot::kStart, false},
    {"BuyLot", slot::kBuyLots, true},
    {"SellLot", slot::kSellLots, true},
    {"BuyAverage", slot::kBuyAverage, true},
    {"SellAverage", slot::kSellAverage, true},
    {"NbrBuy", slot::kBuyTrades, false},
    {"NbrSell", slot::kSellTrades, false},
    {"BProfit", slot::kBuyProfit, false},
    {"SProfit", slot::kSellProfit, false},
    {"HedgeBuyProfit", slot::kBuyHedgeProfit, false},
    {"HedgeSellProfit", slot::kSellHedgeProfit, false},
    {"HedgeType", slot::kHedgeType, false},
    {"Profit", slot::kProfit, false},
    {"TotalProfit", slot::kTotalProfit, false},
}};

// Linear search over the fourteen entries with exact key match; nullptr for any other key.
const EngineSlotItem* engineSlotItem(std::string_view key) {
    for (const auto& item : kEngineSlotItems) {
        if (item.key == key)
            return &item;
    }
    return nullptr;
}

struct AccountItem {
    std::string_view key;
    // Pointer to the TerminalInfo member that receives the value, so one loop can fill any of the
    // six fields.
    std::string TerminalInfo::*field;
    AccountValue which;
};

// Account-part keys, their TerminalInfo field and the order panel label that shows them.
const std::array<AccountItem, 6> kAccountItems = {{
    {"Profit", &TerminalInfo::profit, AccountValue::Profit},
    {"TotalProfit", &TerminalInfo::totalProfit, AccountValue::TotalProfit},
    {"NbrLots", &TerminalInfo::numberOfLots, AccountValue::NumberOfLots},
    {"Equity", &TerminalInfo::equity, AccountValue::Equity},
    {"Balance", &TerminalInfo::balance, AccountValue::Balance},
    {"FreeMargin", &TerminalInfo::freeMargin, AccountValue::FreeMargin},
}};

// Property parts copied as they stand: position, length, slot.
struct PropertyPart {
    std::size_t position;
    std::size_t length;
    int slot;
};

// Each entry copies property characters [position, position + length) into the slot unchanged:
// {14, 3, kPipStep} puts characters 14 to 16 into slot 19.
constexpr std::array<PropertyPart, 11> kPlainPropertyParts = {{
    {13, 1, slot::kDirection},
    {14, 3, slot::kPipStep},
    {17, 2, slot::kMaxCount},
    {19, 1, slot::kRecoveryMode},
    {20, 3, slot::kRecoveryValue},
    {23, 1, slot::kHedgeMagnitude},
    {24, 1, slot::kOrderType},
    {25, 1, slot::kKeepBuySell},
    {26, 1, slot::kExitMode},
    {27, 1, slot::kExitBuyFlag},
    {28, 1, slot::kExitSellFlag},
}};

}  // namespace

// Reads fixed-width fields of one session's property text into its record. A field is used only
// when it lies wholly inside the text, so a short property leaves later slots as they were: with
// 20 characters, {19, 1} is read (19 + 1 = 20) but {20, 3} is skipped (23 > 20).
void decodeSessionProperty(std::string_view property, SessionRecord& record) {
    // Nothing for a field that would run past the end of the property text.
    const auto part = [&](std::size_t position, std::size_t length) -> std::optional<std::string_view> {
        if (position + length > property.size())
            return std::nullopt;
        return property.substr(position, length);
    };
    // Characters 10 and 11 hold the start rule's code; a code with no digit, a negative code or
    // one without a name in the RuleLetter vocabulary leaves slot 6 unchanged.
    if (const auto rule = part(10, 2)) {
        const auto code = digitsValue(*rule);
        if (code && *code >= 0) {
            if (const auto letter = designer::nameOfCode(designer::Vocabulary::RuleLetter, *code)) {
                record.setSlot(slot::kStartRule, *letter);
            }
        }
    }
    // Character 12 is the operation code; its name goes to slot 5.
    if (const auto op = part(12, 1)) {
        const auto code = digitsValue(*op);
        if (code) {
            record.setSlot(slot::kOperation, *designer::nameOfCode(designer::Vocabulary::Operation, *code));
            // A one-sided session has no values on its other side.
            if (*code == 1) {
                for (int s : {slot::kBuyLots, slot::kBuyTrades, slot::kBuyProfit, slot::kSellHedgeProfit}) {
                    record.setSlot(s, "-");
                }
            } else if (*code == 0) {
                for (int s : {slot::kSellLots, slot::kSellTrades, slot::kSellProfit, slot::kBuyHedgeProfit}) {
                    record.setSlot(s, "-");
                }
            }
        }
    }
    for (const auto& plain : kPlainPropertyParts) {
        if (const auto text = part(plain.position, plain.length))
            record.setSlot(plain.slot, *text);
    }
    // Characters 29 and 30 hold a switch mask; bits 2, 4, 8 and 16 give BuySell, Exit, Hedge and
    // DeHedge, and bit 1 is not read here. For 6 (bits 2 and 4): BuySell and Exit "Auto", Hedge
    // and DeHedge "Manual".
    if (const auto switches = part(29, 2)) {
        if (const auto mask = digitsValue(*switches)) {
            record.setSlot(slot::kBuySell, (*mask & 2) != 0 ? "Auto" : "Manual");
            record.setSlot(slot::kExit, (*mask & 4) != 0 ? "Auto" : "Manual");
            record.setSlot(slot::kHedge, (*mask & 8) != 0 ? "Auto" : "Manual");
            record.setSlot(slot::kDeHedge, (*mask & 16) != 0 ? "Auto" : "Manual");
        }
    }
}

// Returns 0 for a connection no page owns, a page that is not selected, an empty or refused text;
// -1 when the selected page's connection delivers no buffer; otherwise the result of
// dispatchSelected, which is 1.
int PanelModel::DispatchTerminalText(ConnectionHandle connection, std::optional<std::string_view> buffer) {
    const auto owner = pageOfConnection(connection);
    if (!owner)
        return 0;
    const HealthTime now = healthClock_();
    // Texts from unselected pages are counted for health but never parsed, so only the selected
    // tab's models change.
    if (!selected_ || *owner != *selected_ || !buffer) {
        // Not listened to, but the terminal is alive.
        pages_[*owner].health.textReceived(now);
        // Optionals compare equal only when both hold the same page, so -1 is returned just for
        // the selected page with no buffer.
        return owner == selected_ ? -1 : 0;
    }
    const std::size_t index = *owner;
    std::string_view text = *buffer;
    // Everything from the first NUL on is dropped, so later parsing and trace excerpts see only
    // the text proper.
    text = text.substr(0, text.find('\0'));
    // Counts the text as refused in the page's health, hands it to the journal when one is set,
    // and writes a trace line only when a reason is given; NoLeadingStar passes none and leaves no
    // trace line.
    const auto refuse = [&](const char* why) {
        pages_[index].health.textRefused(now);
        if (journal_ != nullptr)
            journal_->refused(index, text);
        if (why != nullptr)
            trace_.trace(std::string("terminal text refused, ") + why + ": " + traceExcerpt(text));
        return 0;
    };

    const SplitText split = splitTerminalText(text);
    switch (split.error) {
        case TextError::None:
            break;
        // An empty text counts as heard but is neither refused nor dispatched.
        case TextError::Empty:
            pages_[index].health.textReceived(now);
            return 0;
        case TextError::NoLeadingStar:
            return refuse(nullptr);
        case TextError::NoSpaceAfterVerb:
            return refuse("no space after its verb");
        case TextError::VerbTooLong:
            return refuse("verb longer than 251 characters");
    }
    // Counted as received only once the split succeeded, so a refused text is never also counted
    // here.
    pages_[index].health.textReceived(now);
    return dispatchSelected(index, split);
}

// SIGNAL and DATA carry bracketed groups rather than "key = [value]" items and get the raw
// arguments; every other verb is scanned into items first. An unknown verb is scanned, does
// nothing and still returns 1.
int PanelModel::dispatchSelected(std::size_t index, const SplitText& split) {
    const std::string_view verb = split.verb;
    TerminalPage& page = pages_[index];

    if (verb == "SIGNAL") {
        onSignal(index, split.arguments);
        return 1;
    }
    if (verb == "DATA") {
        onData(split.arguments);
        return 1;
    }

    // The spare vector is moved out and back at the end so that its storage is reused from one
    // text to the next; scanItems empties it first.
    std::vector<Item> items = std::move(spareItems_);
    scanItems(split.arguments, items);
    // Each item too long to use leaves a trace line with its 1-based position; the handlers skip
    // it but it keeps its place in the list.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].tooLong) {
            trace_.trace(std::string(verb) + ": item " + std::to_string(i + 1) +
                         " refused, key or value longer than 250 characters: " + traceExcerpt(items[i].key));
        }
    }
    if (verb == "ENGINE") {
        onEngine(index, items);
    } else if (verb == "SESSION") {
        onSession(page, items);
    } else if (verb == "ENGINEFLAGS") {
        onEngineFlags(items);
    } else if (verb == "RULEFLAGS") {
        onRuleFlags(index, items);
    } else if (verb == "SET_PROPERTIES") {
        onSetProperties(index, items);
    } else if (verb == "INIT") {
        onInit(page, items);
    } else if (verb == "SOUND") {
        onSound(page, items);
    } else if (verb == "NEWS" || verb == "OPERATION" || verb == "SYSTEM") {
        onAnnouncement(index, verb, items);
    } else if (verb == "DOWNLOAD") {
        onDownload(page, items);
    }
    spareItems_ = std::move(items);
    return 1;
}

// One snapshot of the page's sessions. Before "Engine = [-1]", each "Session" sets a number and
// the following "StartDate" picks or creates the record that later items fill; after it, the
// account part sets account values. Every record named is marked present, and only a text that
// reached the account part drops the unmarked ones and clears the marks for the next snapshot.
void PanelModel::onEngine(std::size_t index, const std::vector<Item>& items) {
    TerminalPage& page = pages_[index];
    auto& sessions = page.info.sessions;
    bool accountPart = false;
    std::optional<std::string> sessionNumber;
    SessionRecord* current = nullptr;
    std::size_t withoutRecord = 0;
    // Built once per text; records created below are added to it, so a session named twice in the
    // same text lands in one record.
    SessionIndex known(sessions);

    for (const Item& item : items) {
        if (item.tooLong)
            continue;
        const std::string_view key = item.key;
        const std::string_view value = item.value;
        if (!accountPart) {
            if (key == "Session") {
                // The number is kept until the next StartDate, which is where it takes effect; it
                // does not change the current record.
                sessionNumber = designer::cutText(value, kSlotMaxLength);
            } else if (key == "StartDate") {
                // Cleared first so that items after a StartDate that yields no record are counted
                // as without a record instead of filling the previous session.
                current = nullptr;
                if (!sessionNumber) {
                    ++withoutRecord;
                    continue;
                }
                // The raw number becomes date text through formatDate_; that text, cut to 49
                // characters, is both the slot value and the lookup key.
                const std::string date =
                    designer::cutText(formatDate_(designer::readInt64(value)), kSlotMaxLength);
                if (SessionRecord* found = known.find(date, *sessionNumber)) {
                    current = found;
                } else if (sessions.size() >= kMaxSessions) {
                    trace_.trace("ENGINE: more than " + std::to_string(kMaxSessions) + " sessions, session " +
                                 *sessionNumber + " not kept");
                    continue;
                } else {
                    auto record = std::make_shared<SessionRecord>();
                    record->setSlot(slot::kSession, *sessionNumber);
                    record->setSlot(slot::kStartDate, date);
                    // The list stays ordered by start date: after the sessions of the same date.
                    const auto after = std::upper_bound(sessions.begin(), sessions.end(), date,
                                                        [](const std::string& d, const auto& other) {
                                                            return d < other->slot(slot::kStartDate);
                                                        });
                    // Inserting may move the shared pointers inside the vector, but not the
                    // records they own, so current and the raw pointers held by known stay valid.
                    current = sessions.insert(after, std::move(record))->get();
                    known.add(*current);
                }
                current->setSlot(slot::kPresent, "true");
            } else if (key == "Engine") {
                // "-1" is the switch to the account part, not an engine row; current is kept so
                // the account part can still fill the last session.
                if (value == "-1") {
                    accountPart = true;
                } else if (current != nullptr) {
                    current->setSlot(slot::kEngine, value);
                } else {
                    ++withoutRecord;
                }
            } else if (const EngineSlotItem* slotItem = engineSlotItem(key)) {
                if (current != nullptr) {
                    current->setSlot(slotItem->slot, value);
                } else {
                    ++withoutRecord;
                }
            } else if (key == "Property") {
                if (current != nullptr) {
                    current->setSlot(slot::kRawProperty, value);
                    decodeSessionProperty(value, *current);
                } else {
                    ++withoutRecord;
                }
            } else if (key == "Ask" || key == "Bid") {
                (key == "Ask" ? page.ask : page.bid) = designer::cutText(value, kPriceTextMaxLength);
                if (orderPanel_ != nullptr)
                    orderPanel_->showPrices(page.ask, page.bid);
            }
            continue;
        }
        // Account part: the account values, and the lots and averages of the last session named.
        if (const EngineSlotItem* slotItem = engineSlotItem(key);
            slotItem != nullptr && slotItem->alsoInAccountPart) {
            if (current != nullptr) {
                current->setSlot(slotItem->slot, value);
            } else {
                ++withoutRecord;
            }
            continue;
        }
        // Profit, TotalProfit, NbrLots, Equity, Balance and FreeMargin of the account part go to
        // the page's account fields, cut to 49 characters, and to the order panel.
        for (const auto& account : kAccountItems) {
            if (account.key != key)
                continue;
            page.info.*account.field = designer::cutText(value, kAccountTextMaxLength);
            if (orderPanel_ != nullptr)
                orderPanel_->showAccountValue(account.which, page.info.*account.field);
        }
    }
    if (withoutRecord > 0) {
        trace_.trace("ENGINE: " + std::to_string(withoutRecord) +
                     " item(s) without a session record (before the first StartDate) ignored");
    }
    if (accountPart) {
        // Records that this snapshot did not name are dropped; the view is redrawn after the list
        // has its final contents.
        std::erase_if(sessions, [](const auto& record) { return record->slot(slot::kPresent) != "true"; });
        if (pageViews_[index] != nullptr)
            pageViews_[index]->redrawSessions();
        // All marks go back to "false" so that the next snapshot must name each session again to
        // keep it.
        for (auto& record : sessions)
            record->setSlot(slot::kPresent, "false");
    }
    // The session values dialog refreshes its live row after every ENGINE text, whether or not it
    // reached the account part.
    if (sessionValues_ != nullptr)
        sessionValues_->RefreshLiveRow();
}

// "Session" selects the first record with that number, whatever its date; each following item's
// key is read as a slot number and its value is stored there, cut to 49 characters. An unknown
// number ends the text. The numbers selected go to the open session values dialog in order, even
// when there are none.
void PanelModel::onSession(TerminalPage& page, const std::vector<Item>& items) {
    SessionRecord* selected = nullptr;
    std::vector<std::string> named;
    std::size_t withoutSession = 0;
    for (const Item& item : items) {
        if (item.tooLong)
            continue;
        if (item.key == "Session") {
            const auto& sessions = page.info.sessions;
            const auto found = std::find_if(sessions.begin(), sessions.end(), [&](const auto& record) {
                return record->slot(slot::kSession) == item.value;
            });
            if (found == sessions.end()) {
                trace_.trace("SESSION: unknown session " + traceExcerpt(item.value) +
                             ", rest of the text ignored");
                break;
            }
            selected = found->get();
            named.emplace_back(item.value);
            continue;
        }
        if (selected == nullptr) {
            ++withoutSession;
            continue;
        }
        // A key "18" writes slot 18 (the recovery value); "90" fails setSlot and leaves only a
        // trace line.
        const int number = designer::readInt(item.key);
        if (!selected->setSlot(number, item.value)) {
            trace_.trace("SESSION: slot " + std::to_string(number) + " is not 0 to 81, item ignored");
        }
    }
    if (withoutSession > 0) {
        trace_.trace("SESSION: " + std::to_string(withoutSession) + " item(s) before any Session ignored");
    }
    if (sessionValues_ != nullptr)
        sessionValues_->ApplySessionValues(named);
}

// Row numbers run on across items: values "1/0 2/0" and "3/0" give rows 0, 1 and 2. Each row's
// 64-bit mask goes to the switch panel, and the two words go to the session values dialog when its
// engine row matches.
void PanelModel::onEngineFlags(const std::vector<Item>& items) {
    std::size_t row = 0;
    for (const Item& item : items) {
        // A refused item hides how many rows it held, so the rows after it cannot be told apart.
        if (item.tooLong)
            break;
        for (const EngineFlagToken& token : parseEngineFlagTokens(item.value)) {
            if (autoPanel_ != nullptr)
                autoPanel_->engineFlags(row, token.mask());
            if (sessionValues_ != nullptr && sessionValues_->engineIndex() == row) {
                sessionValues_->ApplyOverrideFlags(token.low, token.high);
            }
            ++row;
        }
    }
}

void PanelModel::onRuleFlags(std::size_t index, const std::vector<Item>& items) {
    TerminalPage& page = pages_[index];
    PageView* view = pageViews_[index];
    RuleCounters& counters = page.rules;
    // Orientation is reset on every text and becomes Up or Down only when rule 16 is counted
    // below; when both happen, the later item decides.
    counters.orientation = Orientation::Sideway;
    for (std::size_t position = 0; position < items.size(); ++position) {
        const Item& item = items[position];
        if (item.tooLong)
            continue;
        const auto kind = ruleKindOfKey(item.key);
        if (!kind)
            continue;
        // Whether an item is a start flag depends on its 0-based position among all items,
        // too-long ones included.
        const bool start = isStartFlag(*kind, position);
        // Bit r of the value is rule r: "5" sets rules 0 and 2, so a state item of BUY gives a buy
        // count of 2.
        const std::int64_t mask = designer::readInt64(item.value);
        int* counter = nullptr;
        switch (*kind) {
            case RuleKind::Buy:
                counter = &counters.buy;
                break;
            case RuleKind::Sell:
                counter = &counters.sell;
                break;
            case RuleKind::ExitBuy:
                counter = &counters.exitBuy;
                break;
            case RuleKind::ExitSell:
                counter = &counters.exitSell;
                break;
            default:
                break;
        }
        // Only the four counted kinds are zeroed, and only when their item appears; counters of
        // kinds missing from this text keep their previous values.
        if (counter != nullptr)
            *counter = 0;
        for (int rule = 0; rule < designer::kEntryRuleCount; ++rule) {
            const bool bit = ((mask >> rule) & 1) != 0;
            // Start flags and the uncounted kinds update the panel and cell colours below but
            // count nothing.
            if (!start && bit && counter != nullptr) {
                ++*counter;
                // Rule Q (16) also gives the market's orientation.
                if (rule == 16 && *kind == RuleKind::Buy)
                    counters.orientation = Orientation::Up;
                if (rule == 16 && *kind == RuleKind::Sell)
                    counters.orientation = Orientation::Down;
            }
            if (autoPanel_ != nullptr)
                autoPanel_->ruleFlag(*kind, rule, bit, start);
            if (view != nullptr) {
                for (const CellColour& cell : ruleCellColours(page.info.sessions, *kind, rule, bit, start)) {
                    view->colourSessionCell(cell);
                }
            }
        }
    }
    // The strip is drawn once, from the counters after every item.
    if (view != nullptr)
        view->showRuleStrip(ruleStripLook(counters));
}

// Items are taken by position, not by key: position 1 is the sound mask, positions 2 to 1 + the
// number of chart switches follow chartSwitches() in order, and later items are matched by key. A
// too-long item is skipped but still takes its position.
void PanelModel::onSetProperties(std::size_t index, const std::vector<Item>& items) {
    TerminalPage& page = pages_[index];
    const auto charts = chartSwitches();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.tooLong)
            continue;
        const std::size_t position = i + 1;
        if (position == 1) {
            page.sounds = SoundSwitches::fromMask(designer::readInt(item.value));
            if (panelView_ != nullptr)
                panelView_->setSoundBoxes(page.sounds);
        } else if (position <= 1 + charts.size()) {
            // Position 2 is chartSwitches()[0], position 3 is [1], and so on.
            const ChartSwitchInfo& chart = charts[position - 2];
            // Only the exact text "false" unchecks a box; "true", an empty value or anything else
            // checks it.
            const bool checked = item.value != "false";
            chartSwitches_[static_cast<std::size_t>(chart.which)] = checked;
            if (panelView_ != nullptr)
                panelView_->setChartBox(chart.which, checked);
        } else {
            std::string* target = nullptr;
            if (item.key == "TerminalPath")
                target = &page.info.terminalPath;
            if (item.key == "TerminalName")
                target = &page.info.terminalName;
            if (item.key == "TerminalCompany")
                target = &page.info.terminalCompany;
            if (target == nullptr)
                continue;
            // A cut or empty path would name another folder than the terminal's: keep the previous one.
            if (item.value.size() > kTerminalTextMaxLength ||
                (item.value.empty() && item.key == "TerminalPath")) {
                trace_.trace("SET_PROPERTIES: " + std::string(item.key) +
                             " refused (empty or longer than 249 " +
                             "characters): " + traceExcerpt(item.value));
                continue;
            }
            *target = item.value;
        }
    }
    // The texts come from the selected terminal only, so its files are the selected tab's.
    if (page.catalogsPending) {
        loadTerminalFiles();
        page.catalogsPending = false;
    }
}

// Account name and number are cut to 49 characters and the start date to 10; the identity is shown
// even when no item matched, with the values kept from before.
void PanelModel::onInit(TerminalPage& page, const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.tooLong)
            continue;
        if (item.key == "AccountName")
            page.info.accountName = designer::cutText(item.value, kAccountTextMaxLength);
        if (item.key == "AccountNumber") {
            page.info.accountNumber = designer::cutText(item.value, kAccountTextMaxLength);
        }
        if (item.key == "StartDate")
            page.info.startDate = designer::cutText(item.value, kStartDateMaxLength);
    }
    if (orderPanel_ != nullptr) {
        orderPanel_->showAccountIdentity(page.info.accountName, page.info.accountNumber, page.info.startDate);
    }
}

// Only "File" items with a plain name are played; the path is the terminal path, "/sounds/", then
// the name, so the default "./" gives ".//sounds/<name>". Paths longer than 255 characters are not
// played.
void PanelModel::onSound(TerminalPage& page, const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.tooLong || item.key != "File")
            continue;
        if (!news::isPlainFileName(item.value)) {
            trace_.trace("SOUND: file name refused, not a plain name of the sounds folder: " +
                         traceExcerpt(item.value));
            continue;
        }
        std::string path = page.info.terminalPath + "/sounds/" + std::string(item.value);
        if (path.size() > kMaxSoundPath) {
            trace_.trace("SOUND: sound path longer than 255 characters, not played: " + traceExcerpt(path));
            continue;
        }
        if (announcer_ != nullptr)
            announcer_->playSound(path);
    }
}

// NEWS takes "Description" items and OPERATION and SYSTEM take "Code" items. Each one sets the
// status line, highlighted only for NEWS, and goes to speakIf with the verb's sound switch and the
// limit of 250.
void PanelModel::onAnnouncement(std::size_t index, std::string_view verb, const std::vector<Item>& items) {
    const bool news = verb == "NEWS";
    const std::string_view key = news ? "Description" : "Code";
    const SoundSwitches& sounds = pages_[index].sounds;
    const bool spoken = news ? sounds.news : (verb == "OPERATION" ? sounds.operations : sounds.system);
    for (const Item& item : items) {
        if (item.tooLong || item.key != key)
            continue;
        setStatus(index, std::string(item.value), news);
        speakIf(spoken, item.value, kMaxSpoken);
    }
}

// The key is lowercase "file". The name is recorded in newsFile even when there is no fetcher to
// download it.
void PanelModel::onDownload(TerminalPage& page, const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.tooLong || item.key != "file")
            continue;
        if (!news::isPlainFileName(item.value)) {
            trace_.trace("DOWNLOAD: file name refused, not a plain name of the files folder: " +
                         traceExcerpt(item.value));
            continue;
        }
        page.newsFile = item.value;
        if (newsFetcher_ == nullptr) {
            trace_.trace("DOWNLOAD: no news server link, " + page.newsFile + " not fetched");
            continue;
        }
        newsFetcher_->download(page.info.terminalPath, page.newsFile);
    }
}

// Each group needs its object and signal in the page's catalogs and a period 0 to 8, otherwise it
// is skipped with a trace line. The text reads "<period> chart <object> is <signal>"; signal 12
// instead adds the group's value, formatted by designer::formatFixed. The status line is set and
// speakIf gets the trade signals switch with the limit of 500.
void PanelModel::onSignal(std::size_t index, std::string_view arguments) {
    TerminalPage& page = pages_[index];
    const SignalGroups parsed = parseSignalGroups(arguments);
    if (parsed.malformed > 0) {
        trace_.trace("SIGNAL: " + std::to_string(parsed.malformed) + " malformed group(s) skipped");
    }
    const auto& catalogs = page.info.catalogs;
    for (const SignalGroup& group : parsed.groups) {
        const auto* object = catalogs.objectByNumber(group.object);
        const auto* signal = catalogs.signalByNumber(group.signal);
        const std::string_view period = signalPeriodName(group.period);
        if (object == nullptr || signal == nullptr || period.empty()) {
            trace_.trace("SIGNAL: group skipped, object " + std::to_string(group.object) + ", signal " +
                         std::to_string(group.signal) + " or period " + std::to_string(group.period) +
                         " unknown to the catalogs");
            continue;
        }
        std::string text(period);
        text += " chart ";
        text += object->label;
        if (group.signal == 12) {
            text += "  ";
            text += signal->label;
            text += " is ";
            text += designer::formatFixed(group.value, 4, 2);
        } else {
            text += " is ";
            text += signal->label;
        }
        setStatus(index, text);
        speakIf(page.sounds.tradeSignals, text, kMaxSpokenSignal);
    }
}

// The records are parsed only while the trade dialog is open; otherwise the text is dropped.
void PanelModel::onData(std::string_view arguments) {
    if (tradeDialog_ == nullptr)
        return;
    tradeDialog_->showOrders(parseDataRecords(arguments));
}

}  // namespace meridan::panel
