/*
 * Checks the logic behind the session values dialog and its tables. It covers the request cycle,
 * which waits for one override mask and then for its own session's values. It also covers how
 * stored slot texts become the text shown, how overridden pairs are packed into a SETFLAG payload
 * and checked against the terminal's length and character rules, the live row's columns and
 * colours, and the value-control tables shared by the session dialog and the engine editor. Most
 * tests walk a table of cases and print the inputs on failure, so the failing row can be found.
 */
#include "designer/ui/session_values.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "designer/ui/value_controls.h"

using namespace meridan::designer::ui;
using meridan::panel::Rgb;
using meridan::panel::SessionRecord;

namespace {

// The cycle counts as answered only after both steps. takeFlags accepts the first mask and refuses
// later ones. takeValues accepts a list only when it names the cycle's own session, and only once.
TEST(SessionValuesCycle, MovesForwardOnceAndOnlyOnItsOwnSession) {
    SessionValuesCycle cycle("12", 3);
    EXPECT_FALSE(cycle.answered());
    const std::vector<std::string> other{"11"};
    // A list without "12" is not this session's answer and leaves the cycle waiting.
    EXPECT_FALSE(cycle.takeValues(other));
    EXPECT_FALSE(cycle.valuesReceived());

    // Bits 5..44 set but 12 and 15: the session overrides Initial Lot and Direction.
    const std::uint64_t mask = ((std::uint64_t{1} << 45) - 32) & ~(std::uint64_t{1} << 12) & ~(std::uint64_t{1} << 15);
    // 2^45 - 32 sets bits 5 to 44, and clearing 12 and 15 leaves a low word of 0xFFFF6FE0 and a
    // high word of 0x1FFF, passed low word first.
    EXPECT_TRUE(cycle.takeFlags(static_cast<std::uint32_t>(mask), static_cast<std::uint32_t>(mask >> 32)));
    // A second mask, even an all-clear one, is refused and leaves the stored mask as it was.
    EXPECT_FALSE(cycle.takeFlags(0, 0));
    EXPECT_EQ(cycle.mask(), mask);
    // A cleared bit means overridden: bit 12 was cleared, bit 13 was not.
    EXPECT_TRUE(cycle.overrides(12));
    EXPECT_FALSE(cycle.overrides(13));
    // Flags alone do not complete the cycle.
    EXPECT_FALSE(cycle.answered());

    const std::vector<std::string> named{"11", "12"};
    EXPECT_TRUE(cycle.takeValues(named));
    // The same list again is refused, so a repeated reply is not applied twice.
    EXPECT_FALSE(cycle.takeValues(named));
    EXPECT_TRUE(cycle.answered());

    // setOverrides changes single bits after the answer, as ticking or clearing a box in the
    // dialog does.
    cycle.setOverrides(13, true);
    cycle.setOverrides(12, false);
    EXPECT_TRUE(cycle.overrides(13));
    EXPECT_FALSE(cycle.overrides(12));
}

// sessionValueText gives the text a session slot is shown as. List-valued properties map their
// stored code to an item name, and free-text ones pass the slot through unchanged. An unknown
// code, or a property outside the session range, gives no text.
TEST(SessionValueText, CodesBecomeNamesAndTextsStay) {
    SessionRecord record;
    const struct {
        int property;
        const char* slot;
        std::optional<std::string> shown;
    } cases[] = {
        {7, "2", "C"},           {8, "-1", "-1"},          {9, "18", "S"},      {10, "19", std::nullopt},
        {15, "1", "FORWARD"},    {15, "5", std::nullopt},  {15, "x", "BACKWARD"},  // no digits: code 0
        {17, "8", "C"},          {22, "1", "TRUE"},        {23, "2", "EXITANY"}, {12, "0.20", "0.20"},
        {25, "-1", "-1"},        {19, "abc", "abc"},       {6, "2", std::nullopt},  // not a session value
    };
    // One record serves every case; each case writes its slot just before reading it, and a
    // failure prints the property and slot.
    for (const auto& c : cases) {
        record.setSlot(c.property, c.slot);
        EXPECT_EQ(sessionValueText(c.property, record), c.shown) << c.property << " " << c.slot;
    }
    // Slot 6 is read by sessionStartRule instead, which gives a rule name for code 3 and no value
    // for -1.
    record.setSlot(6, "3");
    EXPECT_EQ(sessionStartRule(record), "D");
    record.setSlot(6, "-1");
    EXPECT_EQ(sessionStartRule(record), std::nullopt);
}

// overridePayload writes each property number and value followed by one space, in the order given,
// so an empty list gives an empty payload.
TEST(OverridePayload, PairsInOrderEachFollowedByASpace) {
    const std::vector<PropertyValue> values{{12, "0.2"}, {15, "FORWARD"}};
    EXPECT_EQ(overridePayload(values), "12 0.2 15 FORWARD ");
    EXPECT_EQ(setFlagProblem("7", values), std::nullopt);
    EXPECT_EQ(overridePayload({}), "");
}

// Values travel space-separated inside square brackets, so an empty value, one holding a space or
// one holding a closing bracket would be split or cut short at the other end. setFlagProblem
// refuses such values and names the property by its label.
TEST(OverridePayload, ValuesTheTerminalWouldMisreadAreNotSent) {
    const struct {
        const char* label;
        std::vector<PropertyValue> values;
        const char* problem;
    } cases[] = {
        {"empty", {{12, ""}}, "Not sent: Initial Lot holds no value that can be sent"},
        {"space", {{25, "9 30"}}, "Not sent: Start Time holds no value that can be sent"},
        {"bracket", {{30, "5]"}}, "Not sent: SESSION Take Profit (amount) holds no value that can be sent"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setFlagProblem("7", c.values), std::string(c.problem)) << c.label;
}

// A pair such as "30 -2000 " takes nine characters, so 38 wide pairs plus the command's own text
// run well past the 249-character limit.
TEST(OverridePayload, CommandsBeyondTheTerminalsLimitAreRefused) {
    // Every property overridden with the widest values its control takes.
    std::vector<PropertyValue> values;
    for (int k = kFirstSessionProperty; k <= kLastSessionProperty; ++k)
        values.emplace_back(k, k == 23 ? "EXITSELLFIRST" : "-2000");
    const std::string command = "SETFLAG 7 = [" + overridePayload(values) + "]";
    // Guards the test itself: if these values ever fitted, the refusal below would prove nothing.
    ASSERT_GT(command.size(), 249u);
    const auto problem = setFlagProblem("7", values);
    ASSERT_TRUE(problem.has_value());
    // The message gives the value count and the exact command length, so the user can judge how
    // many boxes to clear.
    EXPECT_EQ(*problem, "Not sent: 38 values make " + std::to_string(command.size()) +
                            " characters, the terminal takes 249; clear some check boxes");
    // Just within the limit is sent.
    values.resize(19);
    // The first 19 values build a command within 249 characters, so no problem is reported.
    EXPECT_EQ(setFlagProblem("7", values), std::nullopt);
}

// liveRowColumns describes sixteen columns, each with a title, a width and a slot, where -1 means
// the column reads no slot.
TEST(LiveRow, ColumnsAndTheirLooks) {
    const auto columns = liveRowColumns();
    ASSERT_EQ(columns.size(), 16u);
    EXPECT_EQ(columns[0].title, "SesNbr");
    EXPECT_EQ(columns[12].title, "Total Profit");
    EXPECT_EQ(columns[12].width, 95);
    EXPECT_EQ(columns[13].slot, -1);  // "HH" has no slot

    const Rgb gain{0, 64, 0}, loss{128, 0, 0}, figures{240, 255, 255}, white{255, 255, 255};
    // A look is a text colour and a background. Column 3 has no text colour, while columns 7 to 11
    // colour their text by sign: negative as loss, zero or above as gain.
    EXPECT_EQ(liveCellLook(3, "1.5"), (LiveCellLook{std::nullopt, figures}));
    EXPECT_EQ(liveCellLook(7, "-12.5"), (LiveCellLook{loss, figures}));
    EXPECT_EQ(liveCellLook(8, "0"), (LiveCellLook{gain, figures}));
    EXPECT_EQ(liveCellLook(11, "3"), (LiveCellLook{gain, white}));
    EXPECT_EQ(liveCellLook(9, "-1"), (LiveCellLook{loss, Rgb{153, 217, 234}}));
    EXPECT_EQ(liveCellLook(10, "1"), (LiveCellLook{gain, Rgb{255, 128, 128}}));
    // Columns outside the coloured range, such as 0 and 14, get no look at all.
    EXPECT_EQ(liveCellLook(0, "7"), std::nullopt);
    EXPECT_EQ(liveCellLook(14, "1"), std::nullopt);

    // liveWhiteColumns takes the hedge type: "1" whitens column 9, "0" whitens column 10, and any
    // other text, even a non-number, whitens both.
    EXPECT_EQ(liveWhiteColumns("1"), (std::vector<int>{9}));
    EXPECT_EQ(liveWhiteColumns("0"), (std::vector<int>{10}));
    EXPECT_EQ(liveWhiteColumns("2"), (std::vector<int>{9, 10}));
    EXPECT_EQ(liveWhiteColumns("x"), (std::vector<int>{9, 10}));
}

// Each table must list consecutive properties from its first up to 44. No number may repeat across
// check boxes, controls and spins within a table, since the dialogs find widgets by these numbers;
// a spin id of 0 marks a value with no spin. Labels must be distinct as well.
TEST(ValueControlTables, EveryPropertyOnceWithItsOwnNumbers) {
    const struct {
        const char* window;
        std::span<const ValueControl> table;
        int first;
    } tables[] = {{"session values", sessionValueControls(), 7}, {"engine editor", engineEditorControls(), 5}};
    for (const auto& t : tables) {
        std::set<int> numbers;
        std::set<std::string_view> labels;
        int property = t.first;
        for (const auto& c : t.table) {
            EXPECT_EQ(c.property, property++) << t.window;
            EXPECT_TRUE(numbers.insert(c.checkBox).second) << t.window << " " << c.checkBox;
            EXPECT_TRUE(numbers.insert(c.control).second) << t.window << " " << c.control;
            if (c.spin.id != 0) {
                EXPECT_TRUE(numbers.insert(c.spin.id).second) << t.window << " " << c.spin.id;
            }
            EXPECT_TRUE(labels.insert(propertyLabel(c.property)).second) << propertyLabel(c.property);
        }
        // After the loop the counter has passed 44, the last property in both tables.
        EXPECT_EQ(property, 45) << t.window;
    }
    // The session table starts at 7, so property 6 has no entry; the engine editor's property 12
    // uses control 1109, the number the session dialog uses for Initial Lot.
    EXPECT_EQ(findValueControl(sessionValueControls(), 6), nullptr);
    EXPECT_EQ(findValueControl(engineEditorControls(), 12)->control, 1109);
}

// listItems returns a property's choices sorted by text; a property without a list, such as 12,
// gives none.
TEST(ValueControlTables, ListItemsAreSorted) {
    EXPECT_EQ(listItems(7, "C"), (std::vector<std::string>{"-1", "C"}));
    EXPECT_EQ(listItems(15, ""), (std::vector<std::string>{"ANY", "BACKWARD", "FORWARD"}));
    EXPECT_EQ(listItems(23, ""), (std::vector<std::string>{"EXITANY", "EXITBUYFIRST", "EXITSELLFIRST"}));
    EXPECT_EQ(listItems(5, ""), (std::vector<std::string>{"BUY", "BUYSELL", "SELL"}));
    EXPECT_EQ(listItems(6, "").size(), 18u);
    EXPECT_EQ(listItems(12, ""), std::vector<std::string>{});
}

}  // namespace
