#pragma once
// Validator of the dialogs' whole-number fields (stop loss, take profit, pip distances).
// The panel's logic comes before Qt, whose keyword macros would rewrite its "signals" members.
#include "panel/dialogs/order_logic.h"

#include <QValidator>

#include <cstddef>
#include <optional>

namespace meridan::panel {

class WholeNumberValidator final : public QValidator {
  public:
    WholeNumberValidator(std::size_t maxLength, std::optional<int> maxValue, QObject* parent)
        : QValidator(parent), maxLength_(maxLength), maxValue_(maxValue) {}

    State validate(QString& input, int&) const override {
        switch (checkWholeNumberEntry(input.toStdString(), maxLength_, maxValue_)) {
            case NumberEntry::Acceptable:
                return Acceptable;
            case NumberEntry::Intermediate:
                return Intermediate;
            case NumberEntry::Invalid:
                break;
        }
        return Invalid;
    }

  private:
    std::size_t maxLength_;
    std::optional<int> maxValue_;
};

}  // namespace meridan::panel
