#pragma once
// One engine's parameter set as the engines file and the terminal's expert share it, and the numbering of
// engine properties (PropertyIndex) that switch masks, session slots and the override payload use.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::designer {

inline constexpr int kEngineFieldCount = 41;
// Each field is a 50-byte slot on the terminal's side: 49 characters and the terminator.
inline constexpr std::size_t kEngineFieldMaxLength = 49;

// Field numbers, named after the columns of the engines file.
enum EngineField : int {
    B_NAME = 0,
    B_OPERATION,
    B_STARTRULE,
    B_BUYRULE,
    B_SELLRULE,
    B_EXITBUYRULE,
    B_EXITSELLRULE,
    B_EXITRULE,
    B_ILOT,
    B_MAXLOT,
    B_MAXCOUNT,
    B_DIRECTION,
    B_DIRECTIONTYPE,
    B_RECOVERYMODE,
    B_RECOVERYVALUE,
    B_PIPSTEP,
    B_TIMESTEP,
    B_ORDERTYPE,
    B_KEEPBUYSELL,
    B_EXITMODE,
    B_MAXTIME,
    B_STARTIMEE,
    B_HEDGEMAGNITUDE,
    B_MINPROFIT,
    B_BUYMINPROFIT,
    B_SELLMINPROFIT,
    B_TP,
    B_TS,
    B_SL,
    B_BUYTP,
    B_BUYTS,
    B_BUYSL,
    B_SELLTP,
    B_SELLTS,
    B_SELLSL,
    B_BUYLOTTP,
    B_BUYLOTTS,
    B_BUYLOTSL,
    B_SELLLOTTP,
    B_SELLLOTTS,
    B_SELLLOTSL,
};

// Column name of field k ("B_NAME" ...); empty outside 0..40.
std::string_view engineFieldName(int k);

class EngineRecord {
  public:
    enum class SetResult { Stored, Cut, Refused };

    // All 41 fields empty.
    EngineRecord() = default;

    // A new engine as the editor creates it: the given start-rule letter and operation, every other field at
    // its default (name "<letter> <operation>", the five rule fields set to the start-rule letter, ...).
    static EngineRecord newEngine(std::string_view startRule, std::string_view operation);

    // Text of field k; an empty text outside 0..40.
    const std::string& field(int k) const;

    // Stores text into field k. Texts longer than 49 characters keep their first 49 (Cut). A text with a
    // comma or a line end cannot be written to the engines file and is refused, as is a k outside 0..40
    // (Refused); the field keeps its old text then.
    SetResult setField(int k, std::string_view text);

    friend bool operator==(const EngineRecord&, const EngineRecord&) = default;

  private:
    std::array<std::string, kEngineFieldCount> fields_{};
};

// PropertyIndex: 0..4 are the five automatic switches, 5 + j is engine field 1 + j (j = 0..39).
inline constexpr int kPropertyCount = 45;
enum PropertyIndex : int {
    kStartSwitch = 0,
    kBuySellSwitch = 1,
    kExitSwitch = 2,
    kHedgeSwitch = 3,
    kDeHedgeSwitch = 4,
    kFirstFieldProperty = 5,
};

// Engine field of a property (5..44 give 1..40); nothing for the switches and outside 0..44.
constexpr std::optional<int> engineFieldOfProperty(int property) {
    if (property < kFirstFieldProperty || property >= kPropertyCount)
        return std::nullopt;
    return property - kFirstFieldProperty + 1;
}

// Property of an engine field (1..40 give 5..44); nothing for B_NAME, which no mask or slot carries.
constexpr std::optional<int> propertyOfEngineField(int field) {
    if (field < 1 || field >= kEngineFieldCount)
        return std::nullopt;
    return field - 1 + kFirstFieldProperty;
}

// "Start", "Buy/Sell", "Exit", "Hedge", "DeHedge" for the switches, the column name for the others; empty
// outside 0..44.
std::string_view propertyName(int property);

}  // namespace meridan::designer
