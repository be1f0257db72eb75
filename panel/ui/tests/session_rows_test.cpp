/*
 * Tests SessionRows, which turns a list of shared session records into a redraw Plan: the row ids
 * inserted and removed, plus, per row, the cells to write with their looks and the columns to
 * whiten. The helpers build records from slot texts and flatten one row of a plan into
 * "column=text" strings. The tests show that SessionRows remembers what each row last showed, so a
 * second redraw of unchanged records writes no cells. They also show that a row is tied to its
 * record object (the shared pointer), not to its texts. cellEdited updates that remembered text,
 * so the next redraw compares against the edit.
 */
#include "panel/ui/session_rows.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace meridan::panel;
using namespace meridan::panel::ui;
using Row = SessionRows::RowId;

// Sets the session number and start date first, then the extra slots, so an extra slot with the
// same number as kSession or kStartDate would overwrite them.
std::shared_ptr<SessionRecord> session(const std::string& number, const std::string& date,
                                       const std::map<int, std::string>& slots = {}) {
    auto record = std::make_shared<SessionRecord>();
    record->setSlot(slot::kSession, number);
    record->setSlot(slot::kStartDate, date);
    for (const auto& [n, text] : slots)
        record->setSlot(n, text);
    return record;
}

// The columns a redraw of one row changes, as "column=text".
std::vector<std::string> changed(const SessionRows::Plan& plan, Row row) {
    std::vector<std::string> out;
    // Walks every redraw in the plan rather than stopping at the first match, so several redraws
    // of one row would have their cells joined in plan order.
    for (const auto& redraw : plan.rows) {
        if (redraw.row != row)
            continue;
        for (const auto& cell : redraw.cells)
            out.push_back(std::to_string(cell.column) + "=" + cell.text);
    }
    return out;
}

// Returns a pointer into plan.rows, valid only while the plan lives; null when the plan holds no
// redraw for that row.
const SessionRows::RowRedraw* redrawOf(const SessionRows::Plan& plan, Row row) {
    for (const auto& redraw : plan.rows) {
        if (redraw.row == row)
            return &redraw;
    }
    return nullptr;
}

// Record 7 sets only four slots, which the plan writes at columns 0, 1, 6 and 18; unset slots
// produce no cell on a first redraw.
TEST(SessionRows, NewRecordsGetRowsAtTheTopAndOnlyChangedCellsAreRedrawn) {
    SessionRows rows;
    std::vector<std::shared_ptr<SessionRecord>> sessions = {
        session("7", "01/02/24 10:00:00", {{slot::kBuySell, "Auto"}, {slot::kProfit, "-3.5"}}),
        session("8", "01/02/24 11:00:00")};
    const auto first = rows.redraw(sessions);
    ASSERT_EQ(first.inserted.size(), 2u);
    EXPECT_TRUE(first.removed.empty());
    const Row seven = first.inserted[0];
    const Row eight = first.inserted[1];  // inserted last: topmost
    EXPECT_EQ(rows.record(seven), sessions[0]);
    EXPECT_EQ(rows.rowOf(*sessions[1]), eight);
    EXPECT_EQ(changed(first, seven),
              (std::vector<std::string>{"0=7", "1=01/02/24 10:00:00", "6=Auto", "18=-3.5"}));
    const auto* profit = redrawOf(first, seven);
    ASSERT_NE(profit, nullptr);
    // The last cell is column 18; its text "-3.5" is negative, giving white with dark red.
    EXPECT_EQ(profit->cells.back().look, (CellLook{colour::kWhite, look::kDarkRed}));
    EXPECT_EQ(profit->cells[2].look, (CellLook{colour::kGrey, std::nullopt})) << "the Auto switch cell";

    // Nothing changed: no row comes or goes, no cell is written.
    const auto again = rows.redraw(sessions);
    EXPECT_TRUE(again.inserted.empty());
    EXPECT_TRUE(again.removed.empty());
    EXPECT_TRUE(changed(again, seven).empty());
    EXPECT_TRUE(changed(again, eight).empty());
}

// Record 7 is changed in place through the same pointer and keeps its row, while sessions[1] is
// replaced by a new record with identical texts, which counts as one removal plus one insertion.
TEST(SessionRows, ARowStaysWithItsRecordWhateverItsCellsShow) {
    SessionRows rows;
    std::vector<std::shared_ptr<SessionRecord>> sessions = {session("7", "d1"), session("8", "d2")};
    const auto first = rows.redraw(sessions);
    const Row seven = first.inserted[0];
    const Row eight = first.inserted[1];

    // The terminal renumbers session 7 (a "SESSION" may write any slot): the same row shows the new number.
    sessions[0]->setSlot(slot::kSession, "70");
    // Session 8 ends; a new session comes with the texts session 8 had.
    sessions[1] = session("8", "d2");
    const auto next = rows.redraw(sessions);
    EXPECT_EQ(next.removed, std::vector<Row>{eight});
    ASSERT_EQ(next.inserted.size(), 1u);
    EXPECT_NE(next.inserted[0], eight) << "a row belongs to its record, not to its texts";
    EXPECT_EQ(changed(next, seven), std::vector<std::string>{"0=70"});
    EXPECT_EQ(rows.record(seven), sessions[0]);
    EXPECT_EQ(rows.record(eight), nullptr);
    // Two rows: seven and the row of the new record.
    EXPECT_EQ(rows.size(), 2u);

    // Dropped records lose their rows; a record without a row has no row id.
    const SessionRecord stranger;
    EXPECT_FALSE(rows.rowOf(stranger));
    // An empty list removes both remaining rows.
    EXPECT_EQ(rows.redraw({}).removed.size(), 2u);
    EXPECT_EQ(rows.size(), 0u);
}

TEST(SessionRows, AnEditInPlaceIsWhatTheNextRedrawComparesWith) {
    SessionRows rows;
    const std::vector<std::shared_ptr<SessionRecord>> sessions = {session("7", "d", {{slot::kExit, "Auto"}})};
    const Row row = rows.redraw(sessions).inserted[0];
    // Stores "Manual" as what column kExitAutomatic shows without touching the record, so the
    // record's "Auto" now differs and column 5 is written back.
    rows.cellEdited(row, column::kExitAutomatic, "Manual");
    // The terminal still reports Auto: the cell is set back, with its colour.
    const auto plan = rows.redraw(sessions);
    ASSERT_EQ(changed(plan, row), std::vector<std::string>{"5=Auto"});
    EXPECT_EQ(redrawOf(plan, row)->cells[0].look, (CellLook{colour::kGrey, std::nullopt}));
    // Once the terminal agrees, nothing is written.
    rows.cellEdited(row, column::kExitAutomatic, "Manual");
    // The vector is const, but its pointees are not, so setSlot still changes the record.
    sessions[0]->setSlot(slot::kExit, "Manual");
    EXPECT_TRUE(changed(rows.redraw(sessions), row).empty());
}

TEST(SessionRows, HedgeTypeWhitensItsColumnsOnEveryRedraw) {
    SessionRows rows;
    const std::vector<std::shared_ptr<SessionRecord>> sessions = {
        session("1", "d", {{slot::kHedgeType, "1"}}), session("2", "d", {{slot::kHedgeType, "0"}}),
        session("3", "d", {{slot::kHedgeType, "2"}})};
    // The second pass writes no changed cells, yet each of the three rows is still in plan.rows
    // with its whiteColumns: "1" gives 16, "0" gives 17, "2" gives both.
    for (int pass = 0; pass < 2; ++pass) {
        const auto plan = rows.redraw(sessions);
        ASSERT_EQ(plan.rows.size(), 3u);
        EXPECT_EQ(plan.rows[0].whiteColumns, std::vector<int>{16});
        EXPECT_EQ(plan.rows[1].whiteColumns, std::vector<int>{17});
        EXPECT_EQ(plan.rows[2].whiteColumns, (std::vector<int>{16, 17}));
    }
}

}  // namespace
