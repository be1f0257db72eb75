#pragma once
// Colours the panel's logic decides and its windows paint.
#include <cstdint>

namespace meridan::panel {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

namespace colour {
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kVioletRed{199, 21, 133};
inline constexpr Rgb kGrey{169, 169, 169};       // an "Auto" switch cell
inline constexpr Rgb kLightGrey{220, 220, 220};  // a "Manual" switch cell
inline constexpr Rgb kWhite{255, 255, 255};
}  // namespace colour

}  // namespace meridan::panel
