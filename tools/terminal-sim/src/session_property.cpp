#include "termsim/session_property.h"

#include <algorithm>
#include <cmath>

#include "termsim/expert_texts.h"

namespace meridan::termsim {

namespace {

// Right-aligned in width characters, held at what the width can show.
std::string number(int value, std::size_t width) {
    int high = 1;
    for (std::size_t i = 0; i < width; ++i)
        high *= 10;
    const int low = -(high / 10 - 1);
    std::string text = std::to_string(std::clamp(value, low, high - 1));
    return std::string(width - text.size(), ' ') + text;
}

char code(int value) {
    return value >= 0 && value <= 9 ? static_cast<char>('0' + value) : '?';
}

// Three characters: whole values right-aligned ("  1", " 10"), others with one decimal ("0.5", "1.5").
std::string recoveryValue(double value) {
    if (!std::isfinite(value) || value < 0)
        value = 0;
    // 9.95 and up would round to four characters with a decimal.
    if (value >= 9.95 || std::floor(value) == value)
        return number(static_cast<int>(std::lround(std::min(value, 999.0))), 3);
    return fixed(value, 1);
}

}  // namespace

std::string encodeSessionProperty(const SessionProperty& p) {
    std::string text = p.symbol.substr(0, 10);
    text.resize(10, ' ');
    text += number(p.startRule, 2);
    text += code(p.operation);
    text += code(p.direction);
    text += number(p.pipStep, 3);
    text += number(p.maxCount, 2);
    text += p.recoveryMode;
    text += recoveryValue(p.recoveryValue);
    text += code(p.hedgeMagnitude);
    text += code(p.orderType);
    text += code(p.keepBuySell);
    text += code(p.exitMode);
    text += p.exitBuy ? '1' : '0';
    text += p.exitSell ? '1' : '0';
    text += number(std::clamp(p.switchMask, 0, 30), 2);
    return text;
}

}  // namespace meridan::termsim
