#pragma once
// Number handling of the numeric spin control: the value text, reading it back, the position of
// the underlying up-down control and the step with its tolerance.

#include <QChar>
#include <QString>

#include <optional>

namespace meridan::controls {

struct NumSpinSettings {
    double minimum = 0.0;
    double maximum = 100.0;
    double delta = 1.0;
    int integerRange = 100;  // positions of the up-down control: 0 ... integerRange
    int decimals = -1;       // digits after the decimal point; negative = "%g"
    bool trimZeros = true;   // drop trailing zeros after the decimal point (with decimals only)
    QString format;          // printf format with one real conversion; empty (or unusable) = automatic
    // The point the texts carry. Values are printed as in the C locale, so '.' unless an owner
    // wants its texts shown with another point.
    QChar decimalPoint = u'.';
};

// True when the format prints exactly one double: one of %e %E %f %F %g %G %a %A with optional
// flags, width and precision (no '*', no length modifier), and any number of "%%".
bool isSingleRealFormat(const QString& format);

// The value text: the explicit format; else "%g" with decimals < 0; else "%.Ne" when "%g" gives
// exponent form and "%.Nf" otherwise, trimmed of trailing zeros and a bare point when asked.
QString formatSpinValue(double value, const NumSpinSettings& settings);

// The text read as a real number (atof, with the settings' decimal point); 0 when it is none.
double readSpinValue(const QString& text, QChar decimalPoint = u'.');

// |(maximum - minimum) / delta|, truncated, at most 32767. delta must not be 0.
int integerRangeFor(double minimum, double maximum, double delta);

// The up-down position for a value: 0 below the minimum, the integer range above the maximum,
// otherwise the proportional position rounded half up. No value when minimum = maximum.
std::optional<int> positionFromValue(double value, const NumSpinSettings& settings);

// The value after `steps` clicks (negative = down). Overshooting the bound by more than the
// tolerance (1e-9, or 1e-9 of the larger magnitude) stops at the bound, or wraps to the other end.
double stepSpinValue(double current, int steps, const NumSpinSettings& settings, bool wrap);

}  // namespace meridan::controls
