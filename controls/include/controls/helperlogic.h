#pragma once
// Rules of the small dialog helpers that need no widgets.

#include <QString>

namespace meridan::controls {

// Digit allowance the order panel gives its lot-size box.
inline constexpr int kOrderVolumeDigits = 3;
// Largest lot size an order may carry.
inline constexpr float kMaxOrderVolume = 8.0f;

// A lot-size text (its first 30 characters) is valid when it is not empty, holds only digits and
// at most one '.', its value v (taken at single precision) has 0 < v <= 8, and it is at most
// digitAllowance + 2 characters long.
bool isValidVolumeText(const QString& text, int digitAllowance);

// The caption line of the engine editor: start rule and operation joined by one space.
QString engineCaption(const QString& startRule, const QString& operation);

}  // namespace meridan::controls
