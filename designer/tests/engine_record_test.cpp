/*
 * Tests the numbering that links form properties to engine fields, the code tables behind the
 * choice fields, and the limits an engine record puts on what it stores. Properties are indices in
 * which the switches come first, and only some of them map to engine fields. Field texts are
 * capped at 49 characters, and any text that would break a line of the comma-separated engines
 * file is refused. A new engine built from a rule letter and an operation gets fixed default
 * values.
 */
#include "designer/engine_record.h"

#include <gtest/gtest.h>

#include <string>

#include "designer/vocabulary.h"

using namespace meridan::designer;

namespace {

// Property and field indices map both ways, and a missing mapping comes back empty rather than as
// a number. A switch property maps to no field, and B_NAME has no property. An out-of-range index
// gives an empty name.
TEST(PropertyIndex, SwitchesComeFirstThenEngineFieldsFromOperation) {
    EXPECT_EQ(engineFieldOfProperty(kFirstFieldProperty), B_OPERATION);
    EXPECT_EQ(engineFieldOfProperty(6), B_STARTRULE);
    EXPECT_EQ(engineFieldOfProperty(26), B_HEDGEMAGNITUDE);
    EXPECT_EQ(engineFieldOfProperty(44), B_SELLLOTSL);
    EXPECT_FALSE(engineFieldOfProperty(kDeHedgeSwitch));
    EXPECT_FALSE(engineFieldOfProperty(kPropertyCount));
    EXPECT_EQ(propertyOfEngineField(B_ILOT), 12);
    EXPECT_FALSE(propertyOfEngineField(B_NAME));
    EXPECT_EQ(propertyName(kBuySellSwitch), "Buy/Sell");
    EXPECT_EQ(propertyName(25), "B_STARTIMEE");
    EXPECT_EQ(propertyName(-1), "");
}

// A code is the position of a name in its table. Operation accepts codes 0 to 14 only. RuleLetter
// alone also accepts -1, which reads as the text "-1", while Direction refuses it. Name lookup is
// exact, so lower-case "mono" is not found. Property 12 has no table because it is a plain value.
TEST(Vocabulary, CodesArePositionsAndStayInsideTheirTables) {
    EXPECT_EQ(nameOfCode(Vocabulary::Operation, 0), "BUY");
    EXPECT_EQ(nameOfCode(Vocabulary::Operation, 14), "HOLD");
    EXPECT_FALSE(nameOfCode(Vocabulary::Operation, 15));
    EXPECT_FALSE(nameOfCode(Vocabulary::Direction, -1));
    EXPECT_EQ(nameOfCode(Vocabulary::RuleLetter, -1), "-1");
    EXPECT_EQ(nameOfCode(Vocabulary::RuleLetter, 18), "S");
    EXPECT_FALSE(nameOfCode(Vocabulary::RuleLetter, 19));
    EXPECT_EQ(nameOfCode(Vocabulary::RecoveryMode, 8), "C");
    EXPECT_EQ(codeOfName(Vocabulary::ExitMode, "EXITANY"), 2);
    EXPECT_EQ(codeOfName(Vocabulary::KeepBuySell, "TRUE"), 1);
    EXPECT_EQ(codeOfName(Vocabulary::RuleLetter, "-1"), -1);
    EXPECT_FALSE(codeOfName(Vocabulary::OrderType, "mono"));
    EXPECT_EQ(vocabularyOfProperty(5), Vocabulary::Operation);
    EXPECT_EQ(vocabularyOfProperty(11), Vocabulary::RuleLetter);
    EXPECT_EQ(vocabularyOfProperty(17), Vocabulary::RecoveryMode);
    EXPECT_EQ(vocabularyOfProperty(23), Vocabulary::ExitMode);
    EXPECT_FALSE(vocabularyOfProperty(12));
    EXPECT_EQ(periodNames()[8], "MN");
}

// A text over 49 characters is kept as its first 49 and reported as Cut. A text holding a comma or
// a line break is refused and leaves the previous value in place. An out-of-range field is refused
// on set and reads as an empty string.
TEST(EngineRecord, FieldsHoldAtMost49CharactersAndNothingTheFileCannotCarry) {
    EngineRecord record;
    EXPECT_EQ(record.setField(B_NAME, std::string(49, 'n')), EngineRecord::SetResult::Stored);
    EXPECT_EQ(record.setField(B_NAME, std::string(60, 'x')), EngineRecord::SetResult::Cut);
    EXPECT_EQ(record.field(B_NAME), std::string(49, 'x'));
    EXPECT_EQ(record.setField(B_NAME, "a,b"), EngineRecord::SetResult::Refused);
    EXPECT_EQ(record.setField(B_NAME, "a\nb"), EngineRecord::SetResult::Refused);
    EXPECT_EQ(record.field(B_NAME), std::string(49, 'x'));
    EXPECT_EQ(record.setField(kEngineFieldCount, "x"), EngineRecord::SetResult::Refused);
    EXPECT_EQ(record.field(-1), "");
    EXPECT_EQ(engineFieldName(B_SELLLOTSL), "B_SELLLOTSL");
}

// The name is the rule letter and the operation joined by one space. Every field from B_STARTRULE
// to B_EXITRULE takes the rule letter.
TEST(EngineRecord, NewEngineTakesTheEditorsDefaults) {
    const auto engine = EngineRecord::newEngine("C", "BUYSELL");
    EXPECT_EQ(engine.field(B_NAME), "C BUYSELL");
    for (int k = B_STARTRULE; k <= B_EXITRULE; ++k)
        EXPECT_EQ(engine.field(k), "C") << k;
    EXPECT_EQ(engine.field(B_ILOT), "0.1");
    EXPECT_EQ(engine.field(B_MAXLOT), "3.2");
    EXPECT_EQ(engine.field(B_RECOVERYMODE), "C");
    EXPECT_EQ(engine.field(B_TIMESTEP), "-1");
    EXPECT_EQ(engine.field(B_STARTIMEE), "-1");
    EXPECT_EQ(engine.field(B_HEDGEMAGNITUDE), "1");
    EXPECT_EQ(engine.field(B_MINPROFIT), "0");
    EXPECT_EQ(engine.field(B_SELLLOTSL), "0");
}

}  // namespace
