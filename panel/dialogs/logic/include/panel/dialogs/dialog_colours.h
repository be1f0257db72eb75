#pragma once
// Colours of the order panel, trade dialog and automatic-switch panel beyond the panel's common ones.
#include "panel/colour.h"

namespace meridan::panel::dialogcolour {
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kOrderRow{255, 255, 240};     // background of every order row
inline constexpr Rgb kClosedOrder{200, 200, 200};  // background of a closed order's row
inline constexpr Rgb kHedgeOrder{50, 69, 180};     // "Type" cell of a hedge order
inline constexpr Rgb kBuySellStart{0, 120, 160};   // "Start" text of a BUYSELL engine a rule would start
}  // namespace meridan::panel::dialogcolour
