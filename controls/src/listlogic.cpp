/*
 * Helpers for sorting list cells by their text, resolving layered colors and moving an edit cursor
 * with Tab. makeSortKey parses a cell text once into the number or date its sort type needs, and
 * compareSortKeys orders two keys of the same sort type as -1, 0 or 1; compareByType chains both
 * for a one-off comparison. decideSort turns a column's sort flags and a toggle request into the
 * flags to keep and a direction. resolveColors and walkTab do not depend on the sorting code.
 */
#include "controls/listlogic.h"

#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace meridan::controls {

namespace {

// Space and the control characters from tab through carriage return count as blank.
bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

template <class T>
int threeWay(const T& a, const T& b) {
    // Yields 1, 0 or -1 using only operator<, so no subtraction can overflow.
    return (b < a) - (a < b);
}

}  // namespace

// Skips leading blanks, takes one optional sign, then reads digits up to the first non-digit: "
// -42px" gives -42 and text with no digits gives 0. A magnitude beyond the 64-bit range saturates
// at max, or at min when negative.
std::int64_t readWholeNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // Checked before multiplying, so value * 10 + digit can never pass kMax.
        if (value > (kMax - digit) / 10) {
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double readRealNumber(const QString& text) {
    // Cell texts are ASCII numbers or not numbers at all; anything else ends the number.
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && isBlank(QChar(*p))) {
        ++p;
    }
    // from_chars rejects a leading '+', so one is skipped; "+-5" keeps its '+', fails to parse and
    // gives 0.
    if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-') {
        ++p;
    }
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; atof gives 0 on underflow and infinity on overflow.
        const std::string_view number(p, static_cast<std::size_t>(result.ptr - p));
        const auto e = number.find_first_of("eE");
        // A minus right after the exponent means the magnitude was too small, so "1e-999" gives 0
        // and "1e999" gives infinity, each keeping the number's sign.
        const bool underflow = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        const bool negative = number.starts_with('-');
        if (underflow) {
            return negative ? -0.0 : 0.0;
        }
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    // Any other failure, such as text with no leading number, gives 0; text after a valid number
    // is ignored.
    return result.ec == std::errc() ? value : 0.0;
}

bool isPlainWholeNumber(const QString& text, std::int64_t* value) {
    // atoi(text) != 0 and its rendering is exactly as long as the text: that leaves an optional
    // minus, a leading digit 1-9 and more digits, within the 32-bit range atoi returns.
    qsizetype i = 0;
    if (text.startsWith(u'-')) {
        i = 1;
    }
    // The first digit must be 1-9, so empty text, a bare minus, "0", "-0" and "007" are all
    // rejected.
    if (i >= text.size() || text[i] < u'1' || text[i] > u'9') {
        return false;
    }
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text[k] < u'0' || text[k] > u'9') {
            return false;
        }
    }
    // More than ten digits cannot fit in 32 bits, which also keeps readWholeNumber below
    // saturation; "2147483648" passes this test but fails the range check below.
    if (text.size() - i > 10) {
        return false;
    }
    const std::int64_t v = readWholeNumber(text);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    if (value != nullptr) {
        *value = v;
    }
    return true;
}

namespace {

// Each parsed time is taken as UTC, so no local-time conversion shifts the key.
QDateTime makeDateTime(QDate date, QTime time) {
    return QDateTime(date, time, Qt::UTC);
}

// "yyyy.MM.dd" or "yyyy-MM-dd", then optionally " hh:mm" or "Thh:mm" with optional ":ss": the
// terminal's and the ISO form, read by hand because the general parsers are slow.
std::optional<QDateTime> readFixedForm(const QString& t) {
    // Reads exactly length decimal digits starting at at into out, failing on any non-digit or if
    // the text ends first.
    auto number = [&t](qsizetype at, int length, int& out) {
        out = 0;
        for (qsizetype i = at; i < at + length; ++i) {
            if (i >= t.size() || t[i] < u'0' || t[i] > u'9') {
                return false;
            }
            out = out * 10 + (t[i].unicode() - u'0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The separators at positions 4 and 7 must be the same character, so a mixed "yyyy.MM-dd" text
    // is rejected.
    if (t.size() < 10 || !(t[4] == u'.' || t[4] == u'-') || t[7] != t[4] || !number(0, 4, year) ||
        !number(5, 2, month) || !number(8, 2, day)) {
        return std::nullopt;
    }
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    if (t.size() == 10) {
        return makeDateTime(date, QTime(0, 0));
    }
    if (!(t[10] == u' ' || t[10] == u'T') || t.size() < 16 || t[13] != u':' || !number(11, 2, hour) ||
        !number(14, 2, minute)) {
        return std::nullopt;
    }
    // Only lengths 16 and 19 pass, so any suffix after the time, such as a zone, makes this form
    // fail and leaves the text to the general parsers.
    if (t.size() == 19 && t[16] == u':') {
        if (!number(17, 2, second)) {
            return std::nullopt;
        }
    } else if (t.size() != 16) {
        return std::nullopt;
    }
    const QTime time(hour, minute, second);
    return time.isValid() ? std::optional<QDateTime>(makeDateTime(date, time)) : std::nullopt;
}

}  // namespace

std::optional<QDateTime> readDateTime(const QString& raw, const QLocale& locale) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // The cheap fixed form goes first, then locale date-time, ISO date-time, locale date only,
    // locale time only and ISO time, in that order.
    if (auto fixed = readFixedForm(text)) {
        return fixed;
    }
    auto make = makeDateTime;
    for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (QDateTime dt = locale.toDateTime(text, format); dt.isValid()) {
            return make(dt.date(), dt.time());
        }
    }
    if (QDateTime dt = QDateTime::fromString(text, Qt::ISODate); dt.isValid()) {
        return make(dt.date(), dt.time());
    }
    for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (QDate d = locale.toDate(text, format); d.isValid()) {
            return make(d, QTime(0, 0));
        }
    }
    for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (QTime t = locale.toTime(text, format); t.isValid()) {
            // A time with no date is put on one fixed day, so all such cells compare by time of
            // day alone.
            return make(QDate(1899, 12, 30), t);
        }
    }
    if (QTime t = QTime::fromString(text, Qt::ISODate); t.isValid()) {
        return make(QDate(1899, 12, 30), t);
    }
    return std::nullopt;
}

SortKey makeSortKey(const QString& text, int sortType, const QLocale& locale) {
    SortKey key;
    key.text = text;
    switch (sortType) {
        case kSortNone:
            break;
        case kSortWhole:
            key.whole = readWholeNumber(text);
            break;
        case kSortReal:
            key.real = readRealNumber(text);
            break;
        case kSortNumberOrText:
        case kSortNumberOrTextNoCase:
            // Only plain integers get a numeric key; any other text is compared as a string later.
            key.plainNumber = isPlainWholeNumber(text, &key.whole);
            break;
        case kSortDateTime:
            // Texts no parser reads keep hasTime false, which compareSortKeys places first.
            if (auto dt = readDateTime(text, locale)) {
                key.hasTime = true;
                // Day number and time of day: immune to daylight-saving gaps.
                key.msecs = dt->date().toJulianDay() * 86'400'000LL + dt->time().msecsSinceStartOfDay();
            }
            break;
        default:
            break;
    }
    return key;
}

int compareSortKeys(const SortKey& a, const SortKey& b, int sortType) {
    switch (sortType) {
        case kSortNone:
            return 0;
        case kSortWhole:
            return threeWay(a.whole, b.whole);
        case kSortReal: {
            const double d = a.real - b.real;
            return (d > 0) - (d < 0);  // a NaN difference counts as equal
        }
        case kSortNumberOrText:
            // Numeric order applies only when both cells are plain numbers, so "10" against "9"
            // compares numerically but "10" against "9a" compares as text.
            if (a.plainNumber && b.plainNumber) {
                return threeWay(a.whole, b.whole);
            }
            return sign(QString::compare(a.text, b.text, Qt::CaseSensitive));
        // This type needs only the text, which makeSortKey fills for every sort type.
        case kSortTextNoCase:
            return sign(QString::compare(a.text, b.text, Qt::CaseInsensitive));
        case kSortNumberOrTextNoCase:
            if (a.plainNumber && b.plainNumber) {
                return threeWay(a.whole, b.whole);
            }
            return sign(QString::compare(a.text, b.text, Qt::CaseInsensitive));
        case kSortDateTime:
            if (a.hasTime != b.hasTime) {
                return a.hasTime ? 1 : -1;  // unreadable dates before all others
            }
            // Two unreadable texts compare equal.
            return a.hasTime ? threeWay(a.msecs, b.msecs) : 0;
        default:
            return sign(QString::compare(a.text, b.text, Qt::CaseSensitive));
    }
}

int compareByType(const QString& a, const QString& b, int sortType, const QLocale& locale) {
    return compareSortKeys(makeSortKey(a, sortType, locale), makeSortKey(b, sortType, locale), sortType);
}

std::optional<SortDecision> decideSort(int flags, bool toggle) {
    constexpr int kAll = kSortAscending | kSortDescending | kSortToggle;
    // With no direction bit and no toggle bit the column is not sortable.
    if ((flags & kAll) == 0) {
        return std::nullopt;
    }
    if (flags & kSortToggle) {
        // A toggle column with no direction yet starts descending, so its first toggle gives
        // ascending: kSortToggle with toggle true yields kSortToggle | kSortAscending and
        // ascending true. Without kSortToggle, toggle is ignored.
        if ((flags & (kSortAscending | kSortDescending)) == 0) {
            flags |= kSortDescending;
        }
        if (toggle) {
            if (flags & kSortAscending) {
                flags = (flags & ~kSortAscending) | kSortDescending;
            } else {
                flags = (flags & ~kSortDescending) | kSortAscending;
            }
        }
    }
    // Ascending unless only descending is set, so a column with both bits and no toggle sorts
    // ascending.
    return SortDecision{flags, (flags & kSortAscending) != 0 || (flags & kSortDescending) == 0};
}

ColorPair resolveColors(const ColorPair& cell, const ColorPair& row, const ColorPair& column,
                        const ColorPair& list) {
    // The fold keeps the first engaged optional, so a cell's color beats its row's, the row's
    // beats the column's, and the column's beats the list's. Background and text resolve
    // separately, so a cell can take its background from the row and its text color from the list.
    auto first = [](auto... layers) {
        std::optional<Rgb> found;
        ((found = found ? found : layers), ...);
        return found;
    };
    return {first(cell.background, row.background, column.background, list.background),
            first(cell.text, row.text, column.text, list.text)};
}

std::optional<CellPos> walkTab(const TabGrid& grid, CellPos cursor, bool backward) {
    const int columns = grid.columnCount;
    // rowCount and tryEdit must be set, while appendRow may be empty.
    if (columns <= 0 || !grid.rowCount || !grid.tryEdit) {
        return std::nullopt;
    }
    bool appended = false;
    // An empty grid gets one row, and the cursor is placed just outside it, so the first step
    // lands on its first cell, or on its last when going backward.
    if (grid.rowCount() <= 0) {
        if (!grid.appendRow || !grid.appendRow() || grid.rowCount() <= 0) {
            return std::nullopt;
        }
        appended = true;
        cursor = backward ? CellPos{grid.rowCount(), 0} : CellPos{0, -1};
    }
    // One step more than there are cells, enough for a full lap back to the start; if tryEdit
    // refuses every cell the walk returns nullopt.
    for (int visited = 0; visited <= grid.rowCount() * columns; ++visited) {
        if (backward) {
            if (--cursor.column < 0) {
                cursor.column = columns - 1;
                --cursor.row;
            }
        } else if (++cursor.column >= columns) {
            cursor.column = 0;
            ++cursor.row;
        }
        const int rows = grid.rowCount();
        if (cursor.row >= rows) {
            // Stepping past the last row appends at most one row per call and continues at that
            // row's first cell; without appendRow, or after one append, the walk wraps to the
            // top-left cell.
            if (grid.appendRow && !appended) {
                appended = true;
                if (!grid.appendRow() || cursor.row >= grid.rowCount()) {
                    return std::nullopt;
                }
                cursor.column = 0;
            } else {
                cursor = {0, 0};
            }
        } else if (cursor.row < 0) {
            // Going backward above the first row wraps to the last cell.
            cursor = {rows - 1, columns - 1};
        }
        // The first cell that tryEdit accepts ends the walk.
        if (grid.tryEdit(cursor)) {
            return cursor;
        }
    }
    return std::nullopt;
}

}  // namespace meridan::controls
