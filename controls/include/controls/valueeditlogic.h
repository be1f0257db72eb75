#pragma once
// Rules of the value edits of the engine editor and the session values dialog, without widgets: the masked
// numeric edit (whole digits, decimals, range, no minus) and the time edit ("HH:mm", or "-1" for not set).
// Texts always carry "." as the decimal point, whatever the user's locale: a comma would split a field of
// the comma-separated engines file.

#include <QString>

#include <optional>

namespace meridan::controls {

struct NumericEditFormat {
    int wholeDigits = 6;  // digits before the point
    int decimals = 0;     // digits after it; 0 = whole numbers only
    double minimum = 0.0;
    double maximum = 0.0;
    bool noMinus = false;
};

// Whether the text may stand in the edit while the user types: an optional "-" (not with noMinus), at most
// wholeDigits digits, then (with decimals) "." and at most that many digits. Unfinished forms ("", "-",
// "12.") pass too.
bool isNumericEditInput(const QString& text, const NumericEditFormat& format);

// The text a numeric edit keeps when it loses the focus: a value outside the range (an empty or unreadable
// text counts as 0) becomes the nearer end; a value inside keeps its text as typed, finished: a text without
// digits becomes "0", a trailing point is dropped.
QString correctedNumericText(const QString& text, const NumericEditFormat& format);

// A range end as the edit shows it: at most `decimals` decimals, trailing zeros dropped ("0.01", "10").
QString numericBoundText(double value, int decimals);

// The time edit's text for "not set".
inline constexpr char kTimeNotSet[] = "-1";

// Whether the text may stand in the time edit while the user types: "-1" or a beginning of it, or a
// beginning of "HH:mm" with hours 00..23 and minutes 00..59 ("1", "14:", "14:3").
bool isTimeEditInput(const QString& text);

// The text the time edit keeps when it loses the focus: "HH:mm" with two digits each ("7:5" gives
// "07:05", "14" gives "14:00"), "-1" for an empty text or a lone "-". Nothing for a text that is no time.
std::optional<QString> completedTimeText(const QString& text);

enum class TimeSection { Hours, Minutes };

// One step of the time edit's spin: the section moves by `steps`, wrapping within the day (minutes carry
// into the hours). A text that is not set, or no time, starts at "00:00".
QString steppedTimeText(const QString& text, int steps, TimeSection section);

}  // namespace meridan::controls
