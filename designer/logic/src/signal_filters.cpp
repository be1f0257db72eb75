/*
 * Keeps the signal filter grid. Each row names an object and a signal and holds one "0" or "1"
 * cell per chart period. Columns 0 and 1 address the names, and columns from
 * kFilterFirstPeriodColumn up to kFilterColumnCount address the periods. FilterGrid edits rows in
 * place: add puts new rows at the top and reuses an existing row for the same object and signal.
 * The parse and format functions convert the grid to and from a header plus comma-separated rows,
 * the load and save wrappers add file access, and filterAnnouncement looks a row's names up in the
 * catalogs to build a readable sentence.
 */
#include "designer/signal_filters.h"

#include "designer/text_util.h"
#include "designer/vocabulary.h"
#include "platform/textfile.h"

namespace meridan::designer {

namespace {

// Longest text kept in a cell, in bytes; cutText cuts there without splitting a UTF-8 sequence.
constexpr std::size_t kCellMaxLength = 49;

bool isPeriodColumn(int column) {
    return column >= kFilterFirstPeriodColumn && column < kFilterColumnCount;
}

std::size_t periodIndex(int column) {
    return static_cast<std::size_t>(column - kFilterFirstPeriodColumn);
}

}  // namespace

// Period i maps to column kFilterFirstPeriodColumn + i; a period name not in the list gives
// nullopt.
std::optional<int> filterColumnOfPeriod(std::string_view period) {
    const auto periods = periodNames();
    for (std::size_t i = 0; i < periods.size(); ++i) {
        if (periods[i] == period)
            return kFilterFirstPeriodColumn + static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<std::size_t> FilterGrid::find(std::string_view object, std::string_view signal) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].object == object && rows_[row].signal == signal)
            return row;
    }
    return std::nullopt;
}

std::optional<std::size_t> FilterGrid::add(std::string_view object, std::string_view signal,
                                           std::string_view period) {
    const auto column = filterColumnOfPeriod(period);
    if (object.empty() || signal.empty() || !column)
        return std::nullopt;
    // An existing row for the pair is reused, so adding a second period for the same object and
    // signal sets another cell instead of making a row.
    auto row = find(object, signal);
    if (!row) {
        FilterRow fresh{std::string(object), std::string(signal), {}};
        fresh.periods.fill("0");
        // A new row goes to the top with every period at "0", so index 0 now points to it and
        // every earlier row index moves down by one.
        rows_.insert(rows_.begin(), std::move(fresh));
        row = 0;
    }
    rows_[*row].periods[periodIndex(*column)] = "1";
    return row;
}

bool FilterGrid::toggle(std::size_t row, int column) {
    if (row >= rows_.size() || !isPeriodColumn(column))
        return false;
    std::string& cell = rows_[row].periods[periodIndex(column)];
    // Any cell that is not exactly "1", including text read from the file, toggles to "1".
    cell = cell == "1" ? "0" : "1";
    return true;
}

// A bad row or column gives an empty string instead of failing.
std::string FilterGrid::cell(std::size_t row, int column) const {
    if (row >= rows_.size())
        return {};
    if (column == 0)
        return rows_[row].object;
    if (column == 1)
        return rows_[row].signal;
    return isPeriodColumn(column) ? rows_[row].periods[periodIndex(column)] : std::string{};
}

bool FilterGrid::setName(std::size_t row, int column, std::string_view text) {
    // Only the two name columns can be set this way; a comma or line break is refused so that the
    // row stays one line of the file.
    if (row >= rows_.size() || (column != 0 && column != 1) || text.find_first_of(",\r\n") != text.npos)
        return false;
    (column == 0 ? rows_[row].object : rows_[row].signal) = cutText(text, kCellMaxLength);
    return true;
}

// Returns the row to select next: the same index, or the new last row when the last one was
// removed. Returns nullopt when the row was out of range or the grid is now empty.
std::optional<std::size_t> FilterGrid::remove(std::size_t row) {
    if (row >= rows_.size())
        return std::nullopt;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    if (rows_.empty())
        return std::nullopt;
    return std::min(row, rows_.size() - 1);
}

std::vector<FilterRow> parseSignalFilters(std::string_view text) {
    std::vector<FilterRow> rows;
    const auto lines = splitLines(text);
    // Skips the header and empty lines without reporting them.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        const auto fields = splitFields(lines[i]);
        FilterRow row;
        // Fields past kFilterColumnCount are dropped, and any missing trailing period cells keep
        // the value FilterRow gives them by default.
        for (std::size_t k = 0; k < fields.size() && k < static_cast<std::size_t>(kFilterColumnCount); ++k) {
            const std::string cell = cutText(fields[k], kCellMaxLength);
            if (k == 0)
                row.object = cell;
            else if (k == 1)
                row.signal = cell;
            else
                row.periods[k - kFilterFirstPeriodColumn] = cell;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string formatSignalFilters(const std::vector<FilterRow>& rows) {
    std::string text(kSignalFiltersHeader);
    text += '\n';
    for (const auto& row : rows) {
        text += row.object;
        text += ',';
        text += row.signal;
        for (const auto& cell : row.periods) {
            text += ',';
            text += cell;
        }
        text += '\n';
    }
    return text;
}

FiltersLoad loadSignalFiltersFile(const std::string& path) {
    FiltersLoad load;
    const auto text = textfile::read(path);
    if (!text) {
        load.error = cantOpenMessage(kCantOpenSignalFilters, path);
        return load;
    }
    load.ok = true;
    load.rows = parseSignalFilters(*text);
    return load;
}

FiltersSave saveSignalFiltersFile(const std::string& path, const std::vector<FilterRow>& rows) {
    FiltersSave save;
    if (!textfile::replace(path, formatSignalFilters(rows))) {
        save.error = cantOpenMessage(kCantOpenSignalFilters, path);
        return save;
    }
    save.ok = true;
    return save;
}

// Both names must be found in the catalogs, or the result is nullopt; the sentence uses their
// labels, not their names.
std::optional<std::string> filterAnnouncement(const Catalogs& catalogs, const FilterRow& row) {
    const ObjectEntry* object = catalogs.objectByName(row.object);
    const SignalEntry* signal = catalogs.signalByName(row.signal);
    if (object == nullptr || signal == nullptr)
        return std::nullopt;
    return "Period  chart " + object->label + " is " + signal->label;
}

}  // namespace meridan::designer
