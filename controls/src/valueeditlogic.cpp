/*
 * Checks, completes and steps the texts typed into numeric and clock fields. isNumericEditInput
 * and isTimeEditInput accept partial input while the user types. correctedNumericText and
 * completedTimeText turn a finished edit into a clamped number or a padded "HH:MM".
 * steppedTimeText moves a clock by hours or minutes around the day, parsing with readClock and
 * writing with clockText.
 */
#include "controls/valueeditlogic.h"

#include "controls/numspinlogic.h"

#include <QRegularExpression>

#include <cmath>

namespace meridan::controls {

namespace {

struct Clock {
    int hours = 0;
    int minutes = 0;
};

constexpr int kMinutesPerDay = 24 * 60;

// "H", "HH", "H:", "HH:m", "HH:mm" and so on, with the parts as numbers when present.
std::optional<Clock> readClock(const QString& text) {
    // Minutes are read as typed, not as tens: "9:5" gives 09:05, and "9" or "9:" gives 09:00.
    // Hours over 23 or minutes over 59 are refused.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})(?::(\\d{0,2}))?$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    Clock clock;
    clock.hours = match.captured(1).toInt();
    const QString minutes = match.captured(2);
    if (!minutes.isEmpty())
        clock.minutes = minutes.toInt();
    if (clock.hours > 23 || clock.minutes > 59)
        return std::nullopt;
    return clock;
}

QString clockText(Clock clock) {
    return QStringLiteral("%1:%2")
        .arg(clock.hours, 2, 10, QLatin1Char('0'))
        .arg(clock.minutes, 2, 10, QLatin1Char('0'));
}

}  // namespace

bool isNumericEditInput(const QString& text, const NumericEditFormat& format) {
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'-') {
        if (format.noMinus)
            return false;
        ++i;
    }
    int whole = 0;
    // Only ASCII digits count; digits of other scripts end the run and fail the text.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        ++whole;
        ++i;
    }
    if (whole > format.wholeDigits)
        return false;
    // Partial entries such as "" and, when a minus is allowed, "-" pass, so typing can start from
    // an empty field.
    if (i == text.size())
        return true;
    if (format.decimals <= 0 || text[i] != u'.')
        return false;
    ++i;
    int fraction = 0;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        ++fraction;
        ++i;
    }
    return i == text.size() && fraction <= format.decimals;
}

QString numericBoundText(double value, int decimals) {
    NumSpinSettings settings;
    // Negative decimals are raised to 0 so formatSpinValue takes the fixed form, not %g: a bound
    // of 8 with 2 decimals prints "8.00", trimmed to "8".
    settings.decimals = std::max(decimals, 0);
    settings.trimZeros = true;
    return formatSpinValue(value, settings);
}

QString correctedNumericText(const QString& text, const NumericEditFormat& format) {
    const double value = readSpinValue(text);
    // An out-of-range value is replaced by the bound itself, before the text's own form is looked
    // at.
    if (value < format.minimum)
        return numericBoundText(format.minimum, format.decimals);
    if (value > format.maximum)
        return numericBoundText(format.maximum, format.decimals);
    // Unfinished forms are finished: no digits at all is 0, a trailing point goes.
    if (!text.contains(QRegularExpression(QStringLiteral("\\d"))))
        return QStringLiteral("0");
    if (text.endsWith(u'.'))
        return text.chopped(1);
    return text;
}

bool isTimeEditInput(const QString& text) {
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String(kTimeNotSet))
        return true;
    return readClock(text).has_value();
}

std::optional<QString> completedTimeText(const QString& text) {
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String(kTimeNotSet))
        return QString::fromLatin1(kTimeNotSet);
    if (const auto clock = readClock(text))
        return clockText(*clock);
    return std::nullopt;
}

QString steppedTimeText(const QString& text, int steps, TimeSection section) {
    const auto clock = text == QLatin1String(kTimeNotSet) ? std::nullopt : readClock(text);
    // An unset or unreadable clock steps to midnight, whatever the direction.
    if (!clock)
        return QStringLiteral("00:00");
    const int unit = section == TimeSection::Hours ? 60 : 1;
    // Hours step by 60 minutes and keep the minutes, and the day wraps: 23:30 plus one hour is
    // 1470 % 1440 = 30, so "00:30".
    int minutes = (clock->hours * 60 + clock->minutes + steps * unit) % kMinutesPerDay;
    // The C++ remainder keeps the sign: 00:10 minus one hour is -50, plus 1440 gives 1390, so
    // "23:10".
    if (minutes < 0)
        minutes += kMinutesPerDay;
    return clockText({minutes / 60, minutes % 60});
}

}  // namespace meridan::controls
