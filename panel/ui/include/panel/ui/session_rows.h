#pragma once
// Which row of a terminal page's session list shows which session record, and what a redraw after a
// snapshot changes in the list. Rows are known by ids handed out here; the list keeps each row's id as the
// row's value, which moves with the row when the trader sorts the list. Nothing is read back from the cells:
// a row belongs to its session record, whatever its cells show. Standard C++ only.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/session_record.h"
#include "panel/ui/session_view.h"

namespace meridan::panel::ui {

class SessionRows {
  public:
    using RowId = std::uint64_t;

    // A cell whose text changes, with the colours a redraw gives it (nothing: the text only).
    struct CellChange {
        int column = 0;
        std::string text;
        std::optional<CellLook> look;
        friend bool operator==(const CellChange&, const CellChange&) = default;
    };
    struct RowRedraw {
        RowId row = 0;
        std::vector<CellChange> cells;
        // Background set back to white after the cells, by the session's hedge type.
        std::vector<int> whiteColumns;
    };
    // What the list does, in this order: delete the removed rows, insert one empty row at the top per
    // inserted id (in this order, so the last one ends topmost), then apply every row's redraw.
    struct Plan {
        std::vector<RowId> removed;
        std::vector<RowId> inserted;
        std::vector<RowRedraw> rows;
    };

    // The records in list order: each keeps its row, a record without one gets a new row, a row whose
    // record is not among them goes.
    Plan redraw(const std::vector<std::shared_ptr<SessionRecord>>& sessions);

    // The record a row shows; nothing for an unknown row or a record that is gone.
    std::shared_ptr<SessionRecord> record(RowId row) const;
    std::optional<RowId> rowOf(const SessionRecord& record) const;
    // An edit in place left this text in a cell; a later redraw compares the record with it.
    void cellEdited(RowId row, int column, std::string text);
    std::size_t size() const { return rows_.size(); }

  private:
    struct Row {
        std::weak_ptr<SessionRecord> record;
        std::array<std::string, kSessionColumnCount> shown;
    };
    std::map<RowId, Row> rows_;
    std::map<const SessionRecord*, RowId> byRecord_;
    RowId lastId_ = 0;
};

}  // namespace meridan::panel::ui
