/*
 * Turns spin-control values into text and back, and places them on an integer scale.
 * formatSpinValue uses the settings' printf format when it holds exactly one floating conversion.
 * Otherwise it uses %g, or a fixed or exponent form with optional trimmed zeros. All printing runs
 * under the C locale, so the point is '.' before it is swapped for the settings' decimal point,
 * and readSpinValue undoes that swap before parsing. integerRangeFor and positionFromValue map
 * values onto a 0..range scale, and stepSpinValue moves by whole deltas, clamping or wrapping at
 * the bounds.
 */
#include "controls/numspinlogic.h"

#include "controls/listlogic.h"

#include <locale.h>
#include <clocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace meridan::controls {

namespace {

// The process locale is the user's (the application object sets it), but value texts are
// written with the C locale's point so that they read back the same everywhere.
class CNumericLocale {
  public:
    // The C locale is made once for the process; uselocale switches only the calling thread and
    // returns the locale to restore. If either call yields null, nothing is switched or restored.
    CNumericLocale() : previous_(c_ != nullptr ? ::uselocale(c_) : nullptr) {}
    ~CNumericLocale() {
        if (previous_ != nullptr) {
            ::uselocale(previous_);
        }
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

  private:
    static inline locale_t c_ = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous_;
};

// The caller guarantees that `format` takes exactly one double.
std::string printDouble(const std::string& format, double value) {
    // Held for the whole function so that both snprintf passes format under the C locale.
    CNumericLocale cLocale;
    char small[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // snprintf returns the full length the text needs, even when the 64-byte buffer cuts it short;
    // a negative result is an error and yields an empty string.
    const int needed = std::snprintf(small, sizeof small, format.c_str(), value);
    if (needed < 0) {
        return {};
    }
    if (static_cast<std::size_t>(needed) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(needed));
    }
    // Long texts get a second pass into a buffer one byte longer than needed, for the terminator,
    // which resize then drops.
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), value);
#pragma GCC diagnostic pop
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

// Drops trailing zeros and then a bare point: "2.500" becomes "2.5" and "3.000" becomes "3".
// Callers use it only on text that holds a point, since "100" would otherwise lose its zeros.
void trimFraction(std::string& text, char point) {
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == point) {
        text.pop_back();
    }
}

}  // namespace

// Accepts a printf format only if it has exactly one e/f/g/a conversion, with nothing but flags,
// width and precision before the letter, so printDouble can pass it a single double. "%.2f pips"
// passes; "%d", "%lf", "%*f", "%f %f", "100%%" (no conversion) and text beyond Latin-1 fail.
bool isSingleRealFormat(const QString& format) {
    const QByteArray f = format.toLatin1();
    if (QString::fromLatin1(f) != format) {
        return false;
    }
    int conversions = 0;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            continue;
        }
        // A "%%" escape is a literal percent, not a conversion.
        ++i;
        if (i < f.size() && f[i] == '%') {
            continue;
        }
        while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) {
            ++i;
        }
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
            ++i;
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
                ++i;
            }
        }
        // A lone '%' at the end, a length modifier or any other conversion letter fails the whole
        // format.
        if (i >= f.size() || std::string_view("eEfFgGaA").find(f[i]) == std::string_view::npos) {
            return false;
        }
        ++conversions;
    }
    return conversions == 1;
}

QString formatSpinValue(double value, const NumSpinSettings& s) {
    const char point = '.';
    std::string text;
    if (!s.format.isEmpty() && isSingleRealFormat(s.format)) {
        text = printDouble(s.format.toStdString(), value);
    } else if (s.decimals < 0) {
        text = printDouble("%g", value);
    } else {
        // The fixed form would print huge or tiny values digit by digit, so the exponent form is
        // chosen whenever %g shows one: 1.5e20 with 3 decimals gives "1.500e+20", trimmed to
        // "1.5e+20".
        const bool exponent = printDouble("%g", value).find('e') != std::string::npos;
        text = printDouble("%." + std::to_string(s.decimals) + (exponent ? "e" : "f"), value);
        if (s.trimZeros) {
            if (exponent) {
                const auto e = text.find('e');
                std::string mantissa = text.substr(0, e);
                if (mantissa.find(point) != std::string::npos) {
                    trimFraction(mantissa, point);
                }
                text = mantissa + text.substr(e);
            } else if (text.find(point) != std::string::npos) {
                trimFraction(text, point);
            }
        }
    }
    QString result = QString::fromStdString(text);
    // Every '.' is replaced, including any that literal text in s.format supplies.
    if (s.decimalPoint != QChar(u'.')) {
        result.replace(u'.', s.decimalPoint);
    }
    return result;
}

double readSpinValue(const QString& text, QChar decimalPoint) {
    if (decimalPoint == QChar(u'.')) {
        return readRealNumber(text);
    }
    QString copy = text;
    return readRealNumber(copy.replace(decimalPoint, u'.'));
}

int integerRangeFor(double minimum, double maximum, double delta) {
    constexpr int kLimit = 32767;
    // Example: 0 to 10 by 0.01 gives 1000; 0 to 1 by 0.3 gives 3.33, cut to 3.
    const double range = std::fabs((maximum - minimum) / delta);
    // The negated test also catches the NaN or infinity that a zero delta produces, returning the
    // cap.
    if (!(range < kLimit)) {
        return kLimit;
    }
    return static_cast<int>(range);
}

std::optional<int> positionFromValue(double value, const NumSpinSettings& s) {
    // Equal bounds would divide by zero, so no position is given.
    if (s.minimum == s.maximum) {
        return std::nullopt;
    }
    if (value < s.minimum) {
        return 0;
    }
    if (value > s.maximum) {
        return s.integerRange;
    }
    // Rounded half up: value 2.5 between 0 and 10 on a range of 1000 gives 250.
    return static_cast<int>(std::floor((value - s.minimum) / (s.maximum - s.minimum) * s.integerRange + 0.5));
}

double stepSpinValue(double current, int steps, const NumSpinSettings& s, bool wrap) {
    double next = current + steps * s.delta;
    const bool down = steps < 0;
    const double bound = down ? s.minimum : s.maximum;
    // The tolerance is 1e-9 of the larger of next and the bound, and at least 1e-9. A sum that
    // rounding puts a hair past the bound is kept as it is. Only the bound in the step direction
    // is checked, and zero steps count as upward.
    const double tolerance = std::max(1e-9, std::fabs(std::max(next, bound)) * 1e-9);
    if (down && s.minimum - next > tolerance) {
        next = wrap ? s.maximum : s.minimum;
    } else if (!down && next - s.maximum > tolerance) {
        next = wrap ? s.minimum : s.maximum;
    }
    return next;
}

}  // namespace meridan::controls
