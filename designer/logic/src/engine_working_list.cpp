/*
 * Keeps the engines being edited as entries tagged with an id from nextId_, so the interface can
 * address an engine across adds and removes even though its position changes. Free start rules and
 * free operations are worked out on each call by scanning the entries: a start rule letter stays
 * free while at least one operation is not yet paired with it. showEngine turns one record into
 * display texts plus a choice list for each field. storeEngine writes back only the fields the
 * user changed, through setField, so the record's limits still hold.
 */
#include "designer/engine_working_list.h"

#include <algorithm>

#include "designer/vocabulary.h"

namespace meridan::designer {

namespace {

constexpr std::array<int, 5> kRuleFields = {B_BUYRULE, B_SELLRULE, B_EXITBUYRULE, B_EXITSELLRULE, B_EXITRULE};

bool isRuleField(int field) {
    return std::find(kRuleFields.begin(), kRuleFields.end(), field) != kRuleFields.end();
}

// Keeps the first-seen order and adds nothing twice, so a value already in the list is not shown
// again.
void addIfMissing(std::vector<std::string>& items, const std::string& value) {
    if (std::find(items.begin(), items.end(), value) == items.end())
        items.push_back(value);
}

std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// The list items of a field by its vocabulary (sorted, as the lists show them).
std::vector<std::string> vocabularyItems(int field) {
    std::vector<std::string> items;
    // propertyOfEngineField is dereferenced without a check, so every field passed here must have
    // a property. A field without a vocabulary gives an empty list, which showEngine treats as a
    // free-text edit.
    const auto vocabulary = vocabularyOfProperty(*propertyOfEngineField(field));
    if (!vocabulary)
        return items;
    for (const auto name : vocabularyNames(*vocabulary))
        items.emplace_back(name);
    return sorted(std::move(items));
}

}  // namespace

// Ids count up from nextId_'s starting value, one per engine, in the order given.
EngineWorkingList::EngineWorkingList(const std::vector<EngineRecord>& engines) {
    for (const auto& engine : engines)
        entries_.push_back({nextId_++, engine});
}

// Copies of the records in list order, as saving needs them.
std::vector<EngineRecord> EngineWorkingList::records() const {
    std::vector<EngineRecord> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_)
        out.push_back(entry.record);
    return out;
}

EngineRecord* EngineWorkingList::find(Id id) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    return found == entries_.end() ? nullptr : &found->record;
}

// Reuses the non-const search; the const_cast only serves that call, and nothing is modified.
const EngineRecord* EngineWorkingList::find(Id id) const {
    return const_cast<EngineWorkingList*>(this)->find(id);
}

// An operation is free for a start rule when no entry pairs that start rule with it; the result
// keeps kEngineOperations order. Each operation scans every entry.
std::vector<std::string> EngineWorkingList::freeOperations(std::string_view startRule) const {
    std::vector<std::string> free;
    for (const auto operation : kEngineOperations) {
        const bool used = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return e.record.field(B_STARTRULE) == startRule && e.record.field(B_OPERATION) == operation;
        });
        if (!used)
            free.emplace_back(operation);
    }
    return free;
}

std::vector<std::string> EngineWorkingList::freeStartRules() const {
    std::vector<std::string> free;
    // Only the first kEntryRuleCount rule letters can start an engine. A letter is offered while
    // at least one operation is still free for it.
    for (const auto letter : vocabularyNames(Vocabulary::RuleLetter).first(kEntryRuleCount)) {
        if (!freeOperations(letter).empty())
            free.emplace_back(letter);
    }
    return free;
}

// Takes the first free letter and its first free operation, so new engines fill letters in order.
// Returns nullopt once every letter and operation pair is in use. operations cannot be empty here,
// because freeStartRules only lists letters that have a free operation.
std::optional<EngineWorkingList::Id> EngineWorkingList::addNew() {
    const auto letters = freeStartRules();
    if (letters.empty())
        return std::nullopt;
    const auto operations = freeOperations(letters.front());
    // The entry takes nextId_ before the increment below, so the returned id is the stored one.
    entries_.push_back({nextId_, EngineRecord::newEngine(letters.front(), operations.front())});
    return nextId_++;
}

// An unknown id returns false and leaves the list unchanged.
bool EngineWorkingList::remove(Id id) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (found == entries_.end())
        return false;
    entries_.erase(found);
    return true;
}

// Builds each field's text and its item list; an empty item list means the field is edited as free
// text.
EngineShow showEngine(const EngineRecord& engine, const EngineWorkingList& list) {
    EngineShow show;
    const std::string& startRule = engine.field(B_STARTRULE);
    for (int field = 0; field < kEngineFieldCount; ++field) {
        show.texts[static_cast<std::size_t>(field)] = engine.field(field);
        auto& items = show.items[static_cast<std::size_t>(field)];
        if (field == B_STARTRULE) {
            // The engine's own letter can be missing from the free letters once all its operations
            // are used; it is added below with the shown text.
            items = list.freeStartRules();
        } else if (field == B_OPERATION) {
            items = {engine.field(B_OPERATION)};
            for (auto& operation : list.freeOperations(startRule))
                addIfMissing(items, operation);
            // Leaving here also skips the sorting step below.
            continue;  // the engine's own first, then the free ones
        } else if (isRuleField(field)) {
            // A rule field offers only the start rule letter or "-1".
            items = {startRule, "-1"};
        } else if (field != B_NAME) {
            items = vocabularyItems(field);
        }
        if (items.empty())
            continue;  // an edit
        // For example, a stored "1" shows as TRUE and "0" as FALSE, while a text such as "yes" is
        // kept and is added to the items.
        if (field == B_KEEPBUYSELL) {
            // The terminal reads the field as a number; 1 is TRUE, anything else FALSE.
            const std::string& text = engine.field(field);
            show.texts[static_cast<std::size_t>(field)] = text == "TRUE" || text == "1" ? "TRUE" : "FALSE";
            if (text != "TRUE" && text != "FALSE" && text != "1" && text != "0")
                show.texts[static_cast<std::size_t>(field)] = text;  // an unknown text is shown as it is
        }
        // The shown text is always among the items, even when it is not in the vocabulary, so the
        // list can display it; the list is then sorted.
        addIfMissing(items, show.texts[static_cast<std::size_t>(field)]);
        items = sorted(std::move(items));
    }
    return show;
}

// Compares the two forms field by field and writes only the texts that differ, so an unchanged
// field keeps its stored text. For example, a KEEPBUYSELL of "1" shown as TRUE is not rewritten as
// TRUE. A text that setField refuses leaves the field as it was.
void storeEngine(EngineRecord& engine, const EngineForm& shown, const EngineForm& current) {
    for (int field = 0; field < kEngineFieldCount; ++field) {
        const auto k = static_cast<std::size_t>(field);
        if (current[k] != shown[k])
            engine.setField(field, current[k]);
    }
}

}  // namespace meridan::designer
