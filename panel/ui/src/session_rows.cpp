/*
 * Keeps the session list's rows in step with the latest list of session records and works out the
 * least drawing each update needs. Rows are keyed by ids that only grow and map back to records
 * through weak pointers. Each row remembers the text every cell last showed, so redraw emits only
 * cells whose slot text changed. A record is matched by address and by its weak pointer still
 * locking to that same record, so a new record reusing a freed address gets a new row.
 */
#include "panel/ui/session_rows.h"

namespace meridan::panel::ui {

// Example: rows 1 and 2 hold records a and b, and the list is b, c. b keeps row 2, c gets row 3
// and is reported inserted, and row 1 is reported removed. Only the cells of b that differ from
// what they showed, plus every non-empty cell of c, are redrawn.
SessionRows::Plan SessionRows::redraw(const std::vector<std::shared_ptr<SessionRecord>>& sessions) {
    Plan plan;
    std::map<const SessionRecord*, RowId> kept;
    for (const auto& record : sessions) {
        if (!record || kept.count(record.get()) != 0)
            continue;
        const auto found = byRecord_.find(record.get());
        // A record at the address of one that has gone is a new session: its row went with the old one.
        if (found != byRecord_.end() && rows_.at(found->second).record.lock() == record) {
            kept.emplace(record.get(), found->second);
            continue;
        }
        // Ids start at 1 and are never reused, so a removed row's id cannot come back for another
        // record.
        const RowId id = ++lastId_;
        rows_.emplace(id, Row{record, {}});
        kept.emplace(record.get(), id);
        plan.inserted.push_back(id);
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        const auto record = it->second.record.lock();
        const auto held = record ? kept.find(record.get()) : kept.end();
        // A row stays only while its record is alive, listed, and mapped to this very id; a row
        // whose record has expired locks to null and goes.
        if (held == kept.end() || held->second != it->first) {
            plan.removed.push_back(it->first);
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    byRecord_ = std::move(kept);

    const auto columns = sessionColumns();
    for (const auto& record : sessions) {
        if (!record)
            continue;
        const auto found = byRecord_.find(record.get());
        if (found == byRecord_.end())
            continue;
        Row& row = rows_.at(found->second);
        // A RowRedraw is produced for every listed record even when no cell changed, so the hedge
        // columns' whitening is reapplied on each redraw; a record listed twice gets a second
        // entry with no cells.
        RowRedraw redraw{found->second, {}, hedgeWhiteColumns(record->slot(slot::kHedgeType))};
        for (int c = 0; c < kSessionColumnCount; ++c) {
            const std::string& value = record->slot(columns[static_cast<std::size_t>(c)].slot);
            std::string& shown = row.shown[static_cast<std::size_t>(c)];
            // A new row starts with empty texts, so an empty slot value draws nothing there.
            if (shown == value)
                continue;
            shown = value;
            redraw.cells.push_back({c, value, redrawCellLook(c, value)});
        }
        plan.rows.push_back(std::move(redraw));
    }
    return plan;
}

std::shared_ptr<SessionRecord> SessionRows::record(RowId row) const {
    const auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : it->second.record.lock();
}

std::optional<SessionRows::RowId> SessionRows::rowOf(const SessionRecord& record) const {
    const auto it = byRecord_.find(&record);
    if (it == byRecord_.end() || rows_.at(it->second).record.lock().get() != &record)
        return std::nullopt;
    return it->second;
}

void SessionRows::cellEdited(RowId row, int column, std::string text) {
    const auto it = rows_.find(row);
    // Storing the edited text means the next redraw leaves the cell alone while the record still
    // carries that text, and puts the record's text back if it differs; unknown rows and
    // out-of-range columns are ignored.
    if (it != rows_.end() && column >= 0 && column < kSessionColumnCount)
        it->second.shown[static_cast<std::size_t>(column)] = std::move(text);
}

}  // namespace meridan::panel::ui
