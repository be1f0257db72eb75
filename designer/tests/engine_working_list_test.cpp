/*
 * Tests the in-memory list of engines being edited, and how it turns a record into form texts and
 * choice lists and back. New engines take the first rule letter that still lacks an operation, and
 * within that letter the first free operation of BUY, SELL and BUYSELL, so 18 letters allow 54
 * engines. Entries carry ids, and find and remove work through those ids rather than through
 * record contents. showEngine builds a text and an item list for each field from the record and
 * the list. storeEngine takes a record, the texts as shown and the texts as edited, and writes the
 * results back into the record.
 */
#include "designer/engine_working_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/engines_file.h"

using namespace meridan::designer;

namespace {

using Strings = std::vector<std::string>;

// Builds a list from (rule letter, operation) pairs, each made with the newEngine defaults.
EngineWorkingList listOf(const std::vector<std::pair<const char*, const char*>>& engines) {
    std::vector<EngineRecord> records;
    for (const auto& [rule, operation] : engines)
        records.push_back(EngineRecord::newEngine(rule, operation));
    return EngineWorkingList(records);
}

// With nothing yet in use, the first letter and the first operation are chosen, giving exactly
// newEngine("A", "BUY").
TEST(EngineWorkingList, NewOnAnEmptyListIsABuyWithTheDefaults) {
    EngineWorkingList list;
    const auto id = list.addNew();
    ASSERT_TRUE(id.has_value());
    const EngineRecord* engine = list.find(*id);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(*engine, EngineRecord::newEngine("A", "BUY"));
    EXPECT_EQ(engine->field(B_NAME), "A BUY");
    EXPECT_EQ(engine->field(B_EXITRULE), "A");
    EXPECT_EQ(engine->field(B_MAXLOT), "3.2");
}

// Letter A has all three operations, so none are free for it and it drops out of the free start
// rules, leaving 17 letters from B to R. B already has SELL, so addNew gives it BUY, the first
// free operation in order.
TEST(EngineWorkingList, FreeLettersAndOperationsFollowTheEnginesPresent) {
    auto list = listOf({{"A", "BUY"}, {"A", "SELL"}, {"A", "BUYSELL"}, {"B", "SELL"}});
    EXPECT_EQ(list.freeOperations("A"), Strings{});
    EXPECT_EQ(list.freeOperations("B"), (Strings{"BUY", "BUYSELL"}));
    const Strings letters = list.freeStartRules();
    ASSERT_EQ(letters.size(), 17u);
    EXPECT_EQ(letters.front(), "B");
    EXPECT_EQ(letters.back(), "R");
    const auto id = list.addNew();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(list.find(*id)->field(B_NAME), "B BUY");
}

// 18 letters times 3 operations fills the list. The last engine added is R BUYSELL, and after that
// addNew returns nullopt without changing the list.
TEST(EngineWorkingList, NewDoesNothingWhenEveryLetterHasAllThreeOperations) {
    EngineWorkingList list;
    for (int i = 0; i < 18 * 3; ++i)
        ASSERT_TRUE(list.addNew().has_value()) << i;
    EXPECT_EQ(list.entries().back().record.field(B_NAME), "R BUYSELL");
    EXPECT_EQ(list.addNew(), std::nullopt);
    EXPECT_EQ(list.entries().size(), 54u);
}

// Removal goes by id, so the second entry goes and the first stays. A second remove with the same
// id finds nothing and returns false.
TEST(EngineWorkingList, RemoveTakesTheCopyItIsGivenNotTheFirstOfItsPair) {
    auto first = EngineRecord::newEngine("C", "BUY");
    auto second = first;
    second.setField(B_NAME, "second of the pair");
    EngineWorkingList list({first, second});
    const auto secondId = list.entries()[1].id;
    EXPECT_TRUE(list.remove(secondId));
    EXPECT_FALSE(list.remove(secondId));
    EXPECT_EQ(list.records(), std::vector<EngineRecord>{first});
}

// Starts from the D SELL defaults and applies each field in turn, ignoring setField's result, so a
// refused text leaves the default in place.
EngineRecord engineWith(std::initializer_list<std::pair<int, const char*>> fields) {
    auto engine = EngineRecord::newEngine("D", "SELL");
    for (const auto& [field, text] : fields)
        engine.setField(field, text);
    return engine;
}

// Coded fields show the table name for a known code and the raw text otherwise. An unknown text is
// added to that field's items. Across these cases the items come out in byte order, so "" sorts
// first and lower-case "forward" follows "FORWARD". Rule lists hold "-1", the engine's own letter
// and any other letter it uses. The operation list puts the engine's own operation first and then
// the ones still free for its letter. A plain edit field shows its text with no items.
TEST(ShowEngine, ListsHoldTheEnginesOwnValues) {
    const auto list = listOf({{"A", "BUY"}, {"A", "SELL"}, {"A", "BUYSELL"}, {"D", "BUY"}});
    const struct {
        const char* label;
        EngineRecord engine;
        int field;
        const char* shown;
        Strings items;
    } cases[] = {
        {"keep_1_is_true", engineWith({{B_KEEPBUYSELL, "1"}}), B_KEEPBUYSELL, "TRUE", {"FALSE", "TRUE"}},
        {"keep_0_is_false", engineWith({{B_KEEPBUYSELL, "0"}}), B_KEEPBUYSELL, "FALSE", {"FALSE", "TRUE"}},
        {"keep_unknown_shown_as_is",
         engineWith({{B_KEEPBUYSELL, "yes"}}),
         B_KEEPBUYSELL,
         "yes",
         {"FALSE", "TRUE", "yes"}},
        {"rule_of_another_letter_added", engineWith({{B_BUYRULE, "F"}}), B_BUYRULE, "F", {"-1", "D", "F"}},
        {"rule_not_set", engineWith({{B_SELLRULE, "-1"}}), B_SELLRULE, "-1", {"-1", "D"}},
        {"unknown_direction_added",
         engineWith({{B_DIRECTION, "forward"}}),
         B_DIRECTION,
         "forward",
         {"ANY", "BACKWARD", "FORWARD", "forward"}},
        {"empty_mode_added",
         engineWith({{B_EXITMODE, ""}}),
         B_EXITMODE,
         "",
         {"", "EXITANY", "EXITBUYFIRST", "EXITSELLFIRST"}},
        {"own_operation_first", engineWith({}), B_OPERATION, "SELL", {"SELL", "BUYSELL"}},
        {"used_up_letter_kept", EngineRecord::newEngine("A", "SELL"), B_STARTRULE, "A", Strings{}},
        {"edit_text_as_is", engineWith({{B_MAXTIME, "120000"}}), B_MAXTIME, "120000", {}},
    };
    for (const auto& c : cases) {
        const EngineShow show = showEngine(c.engine, list);
        EXPECT_EQ(show.texts[static_cast<std::size_t>(c.field)], c.shown) << c.label;
        // Start-rule items depend on the whole list, so they are checked separately below.
        if (c.field != B_STARTRULE) {
            EXPECT_EQ(show.items[static_cast<std::size_t>(c.field)], c.items) << c.label;
        }
    }
    // The start-rule list: the free letters and the engine's own, in letter order.
    const Strings letters = showEngine(EngineRecord::newEngine("A", "SELL"), list).items[B_STARTRULE];
    ASSERT_EQ(letters.size(), 18u);
    EXPECT_EQ(letters[0], "A");
    EXPECT_EQ(letters[1], "B");
}

// The three engines cover regular values, odd and lower-case values, empty fields and a line with
// only four fields. Passing the shown texts as both before and after must leave each record
// exactly as loaded.
TEST(ShowEngine, ShowingAndStoringWithoutEditsKeepsEveryField) {
    const std::string file =
        std::string(kEnginesHeader) +
        "\n"
        "H4 Trend "
        "Buy,BUY,B,B,B,B,B,B,0.1,3.2,6,BACKWARD,MINMAX,C,1,10,-1,MONO,FALSE,EXITANY,-1,-1,1,0,0,0,40,0,80,"
        "0,0,0,0,0,0,0,0,0,0,0,0\n"
        "Odd,buy,Q,F,-1,Q,Q,,0.005,99,0,any,LEVEL,Z,1.55,700,7000,HEDGE,1,EXITSELLFIRST,9000,9:30 "
        "AM,7,-9999,,"
        "0,5000,0,-3000,0,0,0,0,0,0,400,0,0,0,0,1\n"
        "Short,SELL,C,C\n";
    const auto engines = parseEngines(file).engines;
    ASSERT_EQ(engines.size(), 3u);
    const EngineWorkingList list(engines);
    for (const auto& engine : engines) {
        EngineRecord stored = engine;
        const EngineShow show = showEngine(engine, list);
        storeEngine(stored, show.texts, show.texts);
        EXPECT_EQ(stored, engine) << engine.field(B_NAME);
    }
}

// The edited "FALSE" is stored as that text and not turned back into the code "1" it stood for.
TEST(ShowEngine, EditedControlsAreStored) {
    const auto engine = engineWith({{B_KEEPBUYSELL, "1"}});
    const EngineWorkingList list({engine});
    const EngineShow show = showEngine(engine, list);
    EngineForm edited = show.texts;
    edited[B_ILOT] = "0.25";
    edited[B_KEEPBUYSELL] = "FALSE";
    edited[B_NAME] = "D BUYSELL";
    edited[B_PIPSTEP] = "1,5";  // no field holds a comma
    EngineRecord stored = engine;
    storeEngine(stored, show.texts, edited);
    EXPECT_EQ(stored.field(B_ILOT), "0.25");
    EXPECT_EQ(stored.field(B_KEEPBUYSELL), "FALSE");
    EXPECT_EQ(stored.field(B_NAME), "D BUYSELL");
    // The comma text was refused, so the old value remains.
    EXPECT_EQ(stored.field(B_PIPSTEP), engine.field(B_PIPSTEP));
}

}  // namespace
