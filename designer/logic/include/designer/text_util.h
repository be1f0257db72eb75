#pragma once
// Small text helpers shared by every reader of the terminal's files and texts. They read numbers the way the
// terminal's side writes them (a decimal prefix, no digits give 0) without depending on the process locale,
// and they never read past the text they are given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::designer {

// Leading white space, an optional sign, then decimal digits up to the first other character; no digits give
// 0. Values beyond the 32-bit range are held at its ends instead of wrapping.
int readInt(std::string_view text);

// The same prefix reading into 64 bits (held at the 64-bit ends).
std::int64_t readInt64(std::string_view text);

// Leading white space, then the longest decimal number (sign, digits, point, exponent); nothing readable
// gives 0.0. Always uses "." as the decimal point, whatever the process locale says.
double readDouble(std::string_view text);

// The first maxBytes bytes of text. When the cut would split a UTF-8 sequence, the whole sequence is left
// out, so a cut name never ends in half a character.
std::string cutText(std::string_view text, std::size_t maxBytes);

// Lines of a text as a line-by-line reader sees them: split at LF, the last line needs no LF, and a final LF
// does not start another (empty) line. The views point into text.
std::vector<std::string_view> splitLines(std::string_view text);

// Fields of one line split at every separator; "a,,b" gives three fields and "" gives one empty field.
std::vector<std::string_view> splitFields(std::string_view line, char separator = ',');

// Fixed-point text with the given number of decimals and at least minWidth characters (padded with spaces on
// the left), like printf's "%W.Pf" in the C locale.
std::string formatFixed(double value, int decimals, int minWidth = 0);

}  // namespace meridan::designer
