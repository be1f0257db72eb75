#pragma once
// Rules of the editable list that need no widgets: typed comparison of cell texts, the
// direction a column sorts in, colour precedence and the walk of the Tab key.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace meridan::controls {

// How a column compares its cell texts. Any other value compares as kSortText.
enum SortType : int {
    kSortNone = 0,                // every pair compares equal: rows keep their order
    kSortWhole = 1,               // whole numbers, read like atoi
    kSortReal = 2,                // real numbers, read like atof
    kSortText = 3,                // text, case-sensitive
    kSortNumberOrText = 4,        // numbers when both texts are plain numbers, else as kSortText
    kSortTextNoCase = 5,          // text, case-insensitive
    kSortNumberOrTextNoCase = 6,  // numbers when both texts are plain numbers, else as kSortTextNoCase
    kSortDateTime = 7,            // dates and times as the user's locale writes them
};

// Sort flags of a column.
enum SortFlag : int {
    kSortAscending = 1,
    kSortDescending = 2,
    kSortToggle = 4,  // the user may flip the direction by clicking the header
};

// atoi: leading blanks, a sign and digits; 0 when there are none. Saturates instead of overflowing.
std::int64_t readWholeNumber(const QString& text);
// atof in the C locale whatever the process locale is: the longest leading number, 0 when there is none.
double readRealNumber(const QString& text);
// A non-zero whole number written exactly as its decimal rendering ("7" is, "007", "+7", "0" are not).
bool isPlainWholeNumber(const QString& text, std::int64_t* value = nullptr);
// A date, a time or both, as the user's locale writes them (short or long form), or in ISO or the
// terminal's "yyyy.MM.dd hh:mm[:ss]" form. Times alone count from day 0.
std::optional<QDateTime> readDateTime(const QString& text, const QLocale& locale = QLocale());

// A cell text prepared once for repeated comparison under one sort type.
struct SortKey {
    QString text;
    std::int64_t whole = 0;
    double real = 0.0;
    bool plainNumber = false;
    bool hasTime = false;
    qint64 msecs = 0;
};
SortKey makeSortKey(const QString& text, int sortType, const QLocale& locale = QLocale());
// < 0, 0 or > 0 as a sorts before, with or after b in ascending order.
int compareSortKeys(const SortKey& a, const SortKey& b, int sortType);
int compareByType(const QString& a, const QString& b, int sortType, const QLocale& locale = QLocale());

// The outcome of a sort request on a column.
struct SortDecision {
    int flags = 0;  // the column's flags after the request (the direction may have changed)
    bool ascending = true;
};
// A header click passes toggle = true, a re-sort after an edit passes false. No value when the
// column has no sort flags. A togglable column without direction starts descending so that the
// first toggle sorts ascending.
std::optional<SortDecision> decideSort(int flags, bool toggle);

// Colours as QColor::rgba() gives them; an empty optional is "not set".
using Rgb = std::uint32_t;
struct ColorPair {
    std::optional<Rgb> background;
    std::optional<Rgb> text;
    bool operator==(const ColorPair&) const = default;
};
// The first colour that is set, looking at the cell, then the row, then the column, then the list;
// background and text are looked up separately.
ColorPair resolveColors(const ColorPair& cell, const ColorPair& row, const ColorPair& column,
                        const ColorPair& list);

struct CellPos {
    int row = 0;
    int column = 0;
    bool operator==(const CellPos&) const = default;
};

// What the Tab walk needs to know about the list. rowCount is asked again after an append.
struct TabGrid {
    std::function<int()> rowCount;
    int columnCount = 0;
    // Tries to start an edit at the cell; true when one started.
    std::function<bool(CellPos)> tryEdit;
    // Set only when tabbing past the last cell appends: asks the owner for a new row, true when
    // it added one.
    std::function<bool()> appendRow;
};

// Moves from the cursor one cell right (backward: left), wrapping to the next (previous) row and
// around the list, until an edit starts. Past the last cell an owner that appends on Tab is asked
// once per key for a new row; if it declines the walk stops. An empty list asks for a row too.
// Returns the cell where the edit started.
std::optional<CellPos> walkTab(const TabGrid& grid, CellPos cursor, bool backward);

}  // namespace meridan::controls
