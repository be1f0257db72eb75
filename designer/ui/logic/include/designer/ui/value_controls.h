#pragma once
// The value controls of the engine editor and of the session values dialog: per engine property its check
// box, its control with the control's limits, and the spin beside it. Both windows build their controls
// from these tables and tests check what they show against them.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controls/valueeditlogic.h"

namespace meridan::designer::ui {

enum class ValueKind {
    List,     // drop-down list, sorted
    Numeric,  // masked numeric edit with the limits
    Plain,    // edit without limits (it still holds no comma)
    Time,     // time edit: "HH:mm" or "-1"
};

// The group box a control stands in.
enum class ValueGroup { Property, Rules, MinimumProfit, SessionProfitLoss, LotProfitLoss };

struct SpinSpec {
    int id = 0;  // 0: no spin
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    bool noDecimals = false;  // writes whole numbers
};

struct ValueControl {
    int property;  // PropertyIndex
    ValueGroup group;
    int checkBox;
    std::string_view caption;
    int control;
    ValueKind kind;
    controls::NumericEditFormat limits{};  // Numeric only
    SpinSpec spin{};
};

// Properties 7 to 44 of the session values dialog.
std::span<const ValueControl> sessionValueControls();
// Properties 5 to 44 of the engine editor.
std::span<const ValueControl> engineEditorControls();
// The entry of `property`; nullptr when the table has none.
const ValueControl* findValueControl(std::span<const ValueControl> table, int property);

// How the editors name a property (the accessible name of its value control, since captions repeat between
// groups): "Initial Lot", "SESSION MinProfit (amount)", "BUY Take Profit per lot (pips)", ...; empty for
// the switches and outside 5..44.
std::string_view propertyLabel(int property);

// The items of a list control, sorted as the list shows them: the names of the property's vocabulary; for
// the five rule lists the start-rule letter and "-1".
std::vector<std::string> listItems(int property, std::string_view startRule);

}  // namespace meridan::designer::ui
