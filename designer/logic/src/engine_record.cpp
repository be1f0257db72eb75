/*
 * Holds an engine as a fixed row of text fields indexed by field number, gives names for fields
 * and designer properties, and builds a new engine from default texts. Every write goes through
 * setField. It refuses an out-of-range index and any text holding a comma or newline, and it cuts
 * longer texts to kEngineFieldMaxLength, so a stored field can always be written back as one cell
 * of a comma-separated row. Reading an out-of-range index returns a shared empty string instead of
 * failing.
 */
#include "designer/engine_record.h"

#include <string>

namespace meridan::designer {

namespace {

// engineFieldName returns entry k for field k, so this order must match the field numbers used
// with setField.
constexpr std::array<std::string_view, kEngineFieldCount> kFieldNames = {
    "B_NAME",
    "B_OPERATION",
    "B_STARTRULE",
    "B_BUYRULE",
    "B_SELLRULE",
    "B_EXITBUYRULE",
    "B_EXITSELLRULE",
    "B_EXITRULE",
    "B_ILOT",
    "B_MAXLOT",
    "B_MAXCOUNT",
    "B_DIRECTION",
    "B_DIRECTIONTYPE",
    "B_RECOVERYMODE",
    "B_RECOVERYVALUE",
    "B_PIPSTEP",
    "B_TIMESTEP",
    "B_ORDERTYPE",
    "B_KEEPBUYSELL",
    "B_EXITMODE",
    "B_MAXTIME",
    "B_STARTIMEE",
    "B_HEDGEMAGNITUDE",
    "B_MINPROFIT",
    "B_BUYMINPROFIT",
    "B_SELLMINPROFIT",
    "B_TP",
    "B_TS",
    "B_SL",
    "B_BUYTP",
    "B_BUYTS",
    "B_BUYSL",
    "B_SELLTP",
    "B_SELLTS",
    "B_SELLSL",
    "B_BUYLOTTP",
    "B_BUYLOTTS",
    "B_BUYLOTSL",
    "B_SELLLOTTP",
    "B_SELLLOTTS",
    "B_SELLLOTSL",
};

// Names of the properties numbered below kFirstFieldProperty, indexed by property number.
constexpr std::array<std::string_view, 5> kSwitchNames = {"Start", "Buy/Sell", "Exit", "Hedge", "DeHedge"};

// field() returns this by reference for a bad index, so it must outlive every caller; a
// namespace-scope object does.
const std::string kEmpty;

}  // namespace

std::string_view engineFieldName(int k) {
    if (k < 0 || k >= kEngineFieldCount)
        return {};
    return kFieldNames[static_cast<std::size_t>(k)];
}

// Properties from 0 up to kFirstFieldProperty give a switch name, higher ones map through
// engineFieldOfProperty to a field name, and anything else gives an empty view.
std::string_view propertyName(int property) {
    if (property >= 0 && property < kFirstFieldProperty)
        return kSwitchNames[static_cast<std::size_t>(property)];
    if (auto field = engineFieldOfProperty(property))
        return engineFieldName(*field);
    return {};
}

const std::string& EngineRecord::field(int k) const {
    if (k < 0 || k >= kEngineFieldCount)
        return kEmpty;
    return fields_[static_cast<std::size_t>(k)];
}

EngineRecord::SetResult EngineRecord::setField(int k, std::string_view text) {
    if (k < 0 || k >= kEngineFieldCount)
        return SetResult::Refused;
    // A comma or newline would break the row layout of the engines file, so such text is refused
    // and the slot keeps its old value.
    if (text.find_first_of(",\n") != std::string_view::npos)
        return SetResult::Refused;
    auto& slot = fields_[static_cast<std::size_t>(k)];
    // A longer text is stored cut to its first kEngineFieldMaxLength bytes and reported as Cut, so
    // the caller can warn while still keeping the value.
    if (text.size() > kEngineFieldMaxLength) {
        slot.assign(text.substr(0, kEngineFieldMaxLength));
        return SetResult::Cut;
    }
    slot.assign(text);
    return SetResult::Stored;
}

EngineRecord EngineRecord::newEngine(std::string_view startRule, std::string_view operation) {
    EngineRecord record;
    // The name joins the start rule and the operation with a space, e.g. "A" and "BUY" give "A
    // BUY".
    std::string name(startRule);
    name += ' ';
    name += operation;
    record.setField(B_NAME, name);
    record.setField(B_OPERATION, operation);
    record.setField(B_STARTRULE, startRule);
    // Walks the field numbers from B_BUYRULE through B_EXITRULE, so it relies on the five rule
    // fields being consecutive; each one starts as the start rule letter.
    for (int k = B_BUYRULE; k <= B_EXITRULE; ++k)
        record.setField(k, startRule);
    struct Default {
        int field;
        std::string_view text;
    };
    // These texts pass the setField checks, so every default is stored whole.
    static constexpr Default kDefaults[] = {
        {B_ILOT, "0.1"},           {B_MAXLOT, "3.2"},           {B_MAXCOUNT, "6"},
        {B_DIRECTION, "BACKWARD"}, {B_DIRECTIONTYPE, "MINMAX"}, {B_RECOVERYMODE, "C"},
        {B_RECOVERYVALUE, "1"},    {B_PIPSTEP, "10"},           {B_TIMESTEP, "-1"},
        {B_ORDERTYPE, "MONO"},     {B_KEEPBUYSELL, "FALSE"},    {B_EXITMODE, "EXITANY"},
        {B_MAXTIME, "-1"},         {B_STARTIMEE, "-1"},         {B_HEDGEMAGNITUDE, "1"},
    };
    for (const auto& d : kDefaults)
        record.setField(d.field, d.text);
    // Minimum profits and every take-profit, trailing-stop and stop-loss target start at "0".
    for (int k = B_MINPROFIT; k <= B_SELLLOTSL; ++k)
        record.setField(k, "0");
    return record;
}

}  // namespace meridan::designer
