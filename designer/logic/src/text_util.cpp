/*
 * Text helpers for the file readers and writers: number readers that never fail, a byte cut that
 * avoids splitting a UTF-8 sequence, line and field splitting, and fixed-point formatting. The
 * readers skip leading whitespace, accept one sign, stop at the first unusable character and read
 * text with no number as 0. The split functions return views into the text passed in, so that text
 * must outlive their results.
 */
#include "designer/text_util.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace meridan::designer {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view skipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

}  // namespace

// An out-of-range value clamps to the int64 limits instead of wrapping, e.g.
// "99999999999999999999" gives the int64 maximum and "-99999999999999999999" the minimum.
std::int64_t readInt64(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accumulate as a negative number so that the lowest value fits exactly.
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (char c : text) {
        if (!isDigit(c))
            break;
        const int digit = c - '0';
        // Stops before value * 10 - digit would go below the lowest int64, and this form of the
        // test cannot overflow itself. For "-9223372036854775808", the last step checks
        // -922337203685477580 against (kLowest + 8) / 10, which is equal, so the lowest value is
        // reached exactly.
        if (value < (kLowest + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? kLowest : std::numeric_limits<std::int64_t>::max();
    if (negative)
        return value;
    // Negating the lowest value would overflow, so "9223372036854775808" with no minus sign clamps
    // to the maximum.
    return value == kLowest ? std::numeric_limits<std::int64_t>::max() : -value;
}

// Reads as int64 first and then clamps, e.g. "3000000000" gives the int maximum instead of a
// wrapped value.
int readInt(std::string_view text) {
    const std::int64_t value = readInt64(text);
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

double readDouble(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars reads no leading sign here, so "+-1" stays unreadable as it is for strtod.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // On this error result.ptr still marks the end of the number, which lets the sign of its
    // exponent be checked.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: overflow gives infinity, underflow gives 0, as strtod does.
        const std::string_view number = text.substr(0, static_cast<std::size_t>(result.ptr - text.data()));
        const std::size_t e = number.find_first_of("eE");
        // Only a negative exponent counts as underflow, e.g. "1e-400" gives 0 and "1e400" gives
        // infinity.
        const bool underflow = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        // Text with no number, e.g. "abc", reads as 0.
        return 0.0;
    }
    return negative ? -value : value;
}

// Keeps at most maxBytes bytes, and steps back further only so as not to split a UTF-8 sequence.
std::string cutText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t cut = maxBytes;
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // For example, "aé" (bytes 61 C3 A9) with maxBytes 2: byte 2 is a continuation byte, its lead
    // C3 at byte 1 starts a 2-byte sequence ending past the cut, so cut moves to 1 and only "a" is
    // kept.
    if ((byteAt(cut) & 0xC0) == 0x80) {
        // The first dropped byte continues a sequence: find its lead byte among the kept ones.
        std::size_t lead = cut;
        // The search is bounded to a few bytes, so a long run of continuation bytes cannot walk
        // the cut far back.
        while (lead > 0 && cut - lead < 4 && (byteAt(lead - 1) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const unsigned char first = byteAt(lead - 1);
            std::size_t length = 0;
            if ((first & 0xE0) == 0xC0)
                length = 2;
            else if ((first & 0xF0) == 0xE0)
                length = 3;
            else if ((first & 0xF8) == 0xF0)
                length = 4;
            // Only a real UTF-8 sequence is left out whole; other 8-bit text is cut where asked.
            if (length > 0 && lead - 1 + length > cut)
                cut = lead - 1;
        }
    }
    return std::string(text.substr(0, cut));
}

// A last line without a newline is kept, a trailing newline adds no empty line, and a '\r' stays
// in its line. For example, "a\n\nb" gives "a", an empty line and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Always returns at least one field, so a line with no separator gives one field and "a," gives
// two.
std::vector<std::string_view> splitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

std::string formatFixed(double value, int decimals, int minWidth) {
    std::string out;
    if (std::isnan(value)) {
        out = std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
        out = value < 0 ? "-inf" : "inf";
    } else {
        // Large enough for the integer digits of the largest double, about 309, plus a sign and a
        // few decimals; if to_chars fails anyway, out is left empty before padding.
        char buffer[400];  // enough for the largest double in fixed notation with a few decimals
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        out.assign(buffer, result.ec == std::errc() ? result.ptr : buffer);
    }
    // Pads on the left with spaces, e.g. 3.14159 with 2 decimals and width 6 gives "  3.14".
    if (static_cast<int>(out.size()) < minWidth)
        out.insert(0, static_cast<std::size_t>(minWidth) - out.size(), ' ');
    return out;
}

}  // namespace meridan::designer
