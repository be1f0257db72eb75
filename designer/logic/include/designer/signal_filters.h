#pragma once
// Signal filters: on which chart periods a signal of an object interests the terminal's expert. The grid
// of (object, signal) rows with one cell per period, and its file MR_SignalFilters.csv.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/catalogs.h"
#include "designer/terminal_files.h"

namespace meridan::designer {

inline constexpr std::string_view kSignalFiltersFileName = "MR_SignalFilters.csv";
inline constexpr std::string_view kCantOpenSignalFilters = "Can't open Signal Filters File ";
// Written as line 1 and never read. The data lines hold W1 before MN, as the grid's columns do.
inline constexpr std::string_view kSignalFiltersHeader = "OBJECT,SIGNAL,M1,M5,M15,M30,H1,H4,D1,MN,W1";

inline constexpr std::size_t kFilterPeriodCount = 9;
// Grid columns: object, signal, then the periods M1 ... MN.
inline constexpr int kFilterFirstPeriodColumn = 2;
inline constexpr int kFilterColumnCount = kFilterFirstPeriodColumn + static_cast<int>(kFilterPeriodCount);

struct FilterRow {
    std::string object;
    std::string signal;
    // "1" (the filter is set for the period) or "0"; a row read from a short line has empty cells.
    std::array<std::string, kFilterPeriodCount> periods{};
    friend bool operator==(const FilterRow&, const FilterRow&) = default;
};

// The grid column of a period name ("M1" is 2 ... "MN" is 10); nothing for another text.
std::optional<int> filterColumnOfPeriod(std::string_view period);

class FilterGrid {
  public:
    const std::vector<FilterRow>& rows() const { return rows_; }
    void setRows(std::vector<FilterRow> rows) { rows_ = std::move(rows); }

    // The first row of this object and signal (exact, case-sensitive); nothing when there is none.
    std::optional<std::size_t> find(std::string_view object, std::string_view signal) const;
    // Sets the period of (object, signal); a pair without a row gets a new one at the top with "0" in every
    // period. Returns the row, or nothing when the object or signal is empty or the period unknown.
    std::optional<std::size_t> add(std::string_view object, std::string_view signal, std::string_view period);
    // "1" becomes "0", anything else "1". False for a cell that is not a period cell.
    bool toggle(std::size_t row, int column);
    // Text of a cell by grid column; empty outside the grid.
    std::string cell(std::size_t row, int column) const;
    // Writes an object or signal cell (columns 0 and 1) as an in-place edit does.
    bool setName(std::size_t row, int column, std::string_view text);
    // Removes a row; the row to select afterwards: the one now at the same place, else the new last one.
    std::optional<std::size_t> remove(std::size_t row);

  private:
    std::vector<FilterRow> rows_;
};

// The rows of a file's text (LF line ends): line 1 skipped, empty lines skipped, field k to column k, fields
// beyond the eleventh ignored. Cells over 49 characters are cut.
std::vector<FilterRow> parseSignalFilters(std::string_view text);
// The header and one line per row in grid order.
std::string formatSignalFilters(const std::vector<FilterRow>& rows);

struct FiltersLoad {
    bool ok = false;
    std::string error;  // the "MR_Command Error" text when !ok
    std::vector<FilterRow> rows;
};
FiltersLoad loadSignalFiltersFile(const std::string& path);
// The file is written beside the old one and renamed over it: a failed write keeps the old file whole.
struct FiltersSave {
    bool ok = false;
    std::string error;
};
FiltersSave saveSignalFiltersFile(const std::string& path, const std::vector<FilterRow>& rows);

// What "Sound" says of a row: "Period  chart <object label> is <signal label>"; nothing when the object or
// the signal is not in the catalogs.
std::optional<std::string> filterAnnouncement(const Catalogs& catalogs, const FilterRow& row);
// At most this many characters are spoken.
inline constexpr std::size_t kMaxSpokenFilterText = 500;

}  // namespace meridan::designer
