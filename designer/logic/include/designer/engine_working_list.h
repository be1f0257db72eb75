#pragma once
// The engine editor's working copies of a terminal's engines, the start rules and operations still free for
// a new engine, and what its controls show of an engine and store back. Nothing here reaches the terminal's
// list or file; the editor's Apply does that.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/engine_record.h"

namespace meridan::designer {

// The operations an engine can have, in the order new engines take them.
inline constexpr std::array<std::string_view, 3> kEngineOperations = {"BUY", "SELL", "BUYSELL"};

class EngineWorkingList {
  public:
    // Each copy gets an id that stays its own while the list lives (tree items refer to copies by id).
    using Id = std::uint64_t;
    struct Entry {
        Id id;
        EngineRecord record;
    };

    explicit EngineWorkingList(const std::vector<EngineRecord>& engines = {});

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<EngineRecord> records() const;
    EngineRecord* find(Id id);
    const EngineRecord* find(Id id) const;

    // Start-rule letters "A" to "R" for which some operation is still free, in letter order.
    std::vector<std::string> freeStartRules() const;
    // "BUY", "SELL", "BUYSELL", in this order, that no engine with this start rule has yet.
    std::vector<std::string> freeOperations(std::string_view startRule) const;

    // A new engine with the first free start rule and its first free operation, every other field at its
    // default; nothing when every letter has all three operations.
    std::optional<Id> addNew();
    // Removes exactly the copy with this id; false when there is none.
    bool remove(Id id);

  private:
    std::vector<Entry> entries_;
    Id nextId_ = 1;
};

// The texts of an engine's controls, by field (B_NAME ... B_SELLLOTSL): a list's chosen item, an edit's text.
using EngineForm = std::array<std::string, kEngineFieldCount>;

// What the editor's controls show for an engine: their texts and, for lists, their items in list order.
struct EngineShow {
    EngineForm texts;
    std::array<std::vector<std::string>, kEngineFieldCount> items;
};

// The controls for an engine of the list: the start-rule list holds the free letters and the engine's own,
// the operation list its own operation first and then the free ones, the five rule lists the start rule and
// "-1". Every list shows the engine's value; a value without an item of its own is added as one (so that
// nothing another engine left selected stands in for it). Keep Buy/Sell "1" shows as "TRUE", as the
// terminal reads it.
EngineShow showEngine(const EngineRecord& engine, const EngineWorkingList& list);

// The controls' texts back into the engine. A control that still shows what it was shown keeps its field as
// it was, so showing an engine and storing it again changes nothing (a "1" shown as "TRUE" stays "1"). Texts
// a field cannot hold (a comma) leave the field as it was.
void storeEngine(EngineRecord& engine, const EngineForm& shown, const EngineForm& current);

}  // namespace meridan::designer
