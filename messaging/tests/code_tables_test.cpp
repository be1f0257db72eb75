/*
 * Tests the code table registry: the built-in EBCDIC/Windows tables, lookup by name or by
 * code-page pair in either order, translation text and files, and inline hex-row tables. Each test
 * builds its own CodeTables, loads or looks up tables, and checks single bytes of the forward and
 * backward ByteMaps. Text whose two set names match a built-in pair is written into a copy that
 * then shadows the built-in table. Other names register a table of their own. A rejected load
 * returns null and registers nothing, and a missing file is checked through the trace reports.
 */
#include "messaging/code_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace meridan::messaging;
using messaging_test::TraceDir;

namespace {

// Looks a built-in table up through a fresh CodeTables and records a non-fatal failure when it is
// absent. Returning the empty static table in that case lets the caller go on, so one missing name
// fails only its own checks.
const CodeTable& builtIn(std::string_view name) {
    CodeTables tables;
    const CodeTable* table = tables.find(name);
    EXPECT_NE(table, nullptr) << name;
    // Has no name and no data, and is static so the returned reference stays valid after the call.
    static const CodeTable none("", "", "", {}, {});
    return table != nullptr ? *table : none;
}

// Characters every EBCDIC page and every Windows page agree on, and the control bytes the tables keep.
struct Known {
    // Becomes the test name through the lambda passed to INSTANTIATE_TEST_SUITE_P, so it must be a
    // unique identifier.
    const char* label;
    const char* table;
    // The byte on the EBCDIC side, used as the index into forward().
    std::uint8_t ebcdic;
    // The expected Windows byte; 0 where the table maps the byte to nothing.
    std::uint8_t windows;
};

class BuiltInTables : public testing::TestWithParam<Known> {};

// forward() is indexed by the EBCDIC byte and yields the Windows byte.
TEST_P(BuiltInTables, MapTheCodePages) {
    const Known& k = GetParam();
    EXPECT_EQ(builtIn(k.table).forward()[k.ebcdic], k.windows);
}

// The zero cases mark bytes the tables drop, such as 0x25 and 0xFF on the French page. The Turkish
// page instead sends 0xFF to the space and drops 0x05, which the French page keeps as the tab
// 0x09.
INSTANTIATE_TEST_SUITE_P(
    Pages, BuiltInTables,
    testing::Values(Known{"french_space", "EbcdicFrench-WindowsExtended", 0x40, 0x20},
                    Known{"french_letter_a", "EbcdicFrench-WindowsExtended", 0xC1, 'A'},
                    Known{"french_small_z", "EbcdicFrench-WindowsExtended", 0xA9, 'z'},
                    Known{"french_digit_9", "EbcdicFrench-WindowsExtended", 0xF9, '9'},
                    Known{"french_a_grave", "EbcdicFrench-WindowsExtended", 0x7C, 0xE0},
                    Known{"french_pound", "EbcdicFrench-WindowsExtended", 0x7B, 0xA3},
                    Known{"french_tab", "EbcdicFrench-WindowsExtended", 0x05, 0x09},
                    Known{"french_carriage_return", "EbcdicFrench-WindowsExtended", 0x0D, 0x0D},
                    Known{"french_new_line", "EbcdicFrench-WindowsExtended", 0x15, 0x0A},
                    Known{"french_other_control", "EbcdicFrench-WindowsExtended", 0x25, 0x00},
                    Known{"french_eight_ones", "EbcdicFrench-WindowsExtended", 0xFF, 0x00},
                    Known{"english_pound", "EbcdicEnglish-WindowsExtended", 0x5B, 0xA3},
                    Known{"english_dollar", "EbcdicEnglish-WindowsExtended", 0x4A, '$'},
                    Known{"english_new_line", "EbcdicEnglish-WindowsExtended", 0x15, 0x0A},
                    Known{"turkish_dotted_capital_i", "EbcdicTurc-WindowsTurc", 0x5B, 0xDD},
                    Known{"turkish_s_cedilla", "EbcdicTurc-WindowsTurc", 0x6A, 0xFE},
                    Known{"turkish_eight_ones_is_space", "EbcdicTurc-WindowsTurc", 0xFF, 0x20},
                    Known{"turkish_keeps_no_tab", "EbcdicTurc-WindowsTurc", 0x05, 0x00}),
    [](const auto& info) { return std::string(info.param.label); });

// For every built-in table and every byte with a nonzero target, backward() must return a byte no
// higher than b that maps forward to the same target. Targets reached from several bytes therefore
// go back to the lowest of them. Target 0 is skipped because many control bytes share it.
TEST(BuiltInBackward, UndoesTheForwardTableAndKeepsTheSpaceForTheSpace) {
    for (const CodeTable& table : builtInCodeTables()) {
        SCOPED_TRACE(table.name());
        for (int b = 0; b < 256; ++b) {
            const std::uint8_t target = table.forward()[static_cast<std::size_t>(b)];
            if (target == 0)
                continue;
            // Where two bytes share a target, the lower one is the way back.
            const std::uint8_t back = table.backward()[target];
            EXPECT_LE(back, b);
            EXPECT_EQ(table.forward()[back], target);
        }
        // On the Turkish page both 0x40 and 0xFF go to 0x20, and the lowest-wins rule sends 0x20
        // back to 0x40.
        EXPECT_EQ(table.backward()[0x20], 0x40) << "the space goes back to the EBCDIC space";
        EXPECT_EQ(table.backward()['A'], 0xC1);
        // Holds for every built-in table, since several bytes sharing the target 0 cannot all be
        // undone.
        EXPECT_FALSE(table.isBijective()) << "the control range maps to 0";
    }
}

// findPair matches the two code-page names in either order, and reversed tells whether the match
// runs against the table's own direction. A pair that no table joins converts to false.
TEST(TableLookup, ByNameAndByPairInEitherOrder) {
    CodeTables tables;
    const TableMatch forward = tables.findPair("297", "1004");
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward.table->name(), "EbcdicFrench-WindowsExtended");
    EXPECT_FALSE(forward.reversed);

    const TableMatch reversed = tables.findPair("1004", "297");
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed.table, forward.table);
    EXPECT_TRUE(reversed.reversed);

    // A reversed match still yields the same pointer that find returns by name.
    EXPECT_EQ(tables.findPair("1254", "1026").table, tables.find("EbcdicTurc-WindowsTurc"));
    EXPECT_FALSE(tables.findPair("297", "1254"));
    EXPECT_EQ(tables.find("ebcdicfrench-windowsextended"), nullptr) << "names are exact";
}

// What a translation file leaves in a table, the file given as its text.
struct XltCase {
    const char* label;
    // The whole file content; the set names come first, then the byte lines.
    std::string text;
    // Whether loadText should return a table rather than null.
    bool registers;
    std::vector<std::pair<int, int>> forward;   // byte, expected value
    std::vector<std::pair<int, int>> backward;  // byte, expected value
};

class TranslationFile : public testing::TestWithParam<XltCase> {};

TEST_P(TranslationFile, SetsWhatItsLinesSay) {
    const XltCase& c = GetParam();
    CodeTables tables;
    // The second argument names a new table. It is not used when the set names match a built-in
    // pair, as the later copy test shows.
    const CodeTable* table = tables.loadText(c.text, "file");
    ASSERT_EQ(table != nullptr, c.registers);
    // A rejected text must leave own() empty, so a failed load registers nothing.
    if (table == nullptr) {
        EXPECT_TRUE(tables.own().empty());
        return;
    }
    for (const auto& [byte, value] : c.forward)
        EXPECT_EQ(table->forward()[static_cast<std::size_t>(byte)], value) << "forward " << byte;
    for (const auto& [byte, value] : c.backward)
        EXPECT_EQ(table->backward()[static_cast<std::size_t>(byte)], value) << "backward " << byte;
}

// The first two lines name the character sets, and a seven-character name rejects the file. A line
// of the form 'hh = hh' sets both tables, '>' sets only the forward table and '<' only the
// backward one. Values are one or two hex digits in either case. Spaces, tabs and CR are ignored,
// ';' starts a comment, and so does '*' at the start of a line. Malformed lines are skipped
// without failing the load. Lines are cut at 80 characters: '41 = 42' plus 74 spaces is 81
// characters, so the trailing '43' is dropped instead of making an extra token that would void the
// line.
INSTANTIATE_TEST_SUITE_P(
    Lines, TranslationFile,
    testing::Values(
        XltCase{"equals_sets_both", "ABC\nDEF\n41 = C1\n", true, {{0x41, 0xC1}}, {{0xC1, 0x41}}},
        XltCase{"greater_sets_forward_only", "ABC\nDEF\n41 > C1\n", true, {{0x41, 0xC1}}, {{0xC1, 0}}},
        XltCase{"less_sets_backward_only", "ABC\nDEF\n41 < C1\n", true, {{0x41, 0}}, {{0xC1, 0x41}}},
        XltCase{"spaces_and_single_digits", "  ABC \r\n\tDEF\r\n  a=b  \r\n", true, {{0xA, 0xB}}, {}},
        XltCase{"comments_and_blank_lines",
                "; a translation\n* from ABC\nABC ; first\n\nDEF\n41 = 42 ; set\n* 43 = 44\n;45=46\n",
                true,
                {{0x41, 0x42}, {0x43, 0}, {0x45, 0}},
                {}},
        XltCase{"other_forms_ignored",
                "ABC\nDEF\n41 - 42\n141 = 42\n43 = \n= 44\n45 = 46 47\nzz = 01\n48=49\n",
                true,
                {{0x41, 0}, {0x43, 0}, {0x45, 0}, {0x48, 0x49}},
                {{0x42, 0}, {0x46, 0}}},
        XltCase{"long_line_cut_at_80",
                "ABC\nDEF\n41 = 42" + std::string(74, ' ') + "43\n",
                true,
                {{0x41, 0x42}},
                {}},
        XltCase{"first_set_name_of_7_characters", "ABCDEFG\nDEF\n41 = 42\n", false, {}, {}},
        XltCase{"second_set_name_of_7_characters", "ABC\nDEFGHIJ\n41 = 42\n", false, {}, {}},
        XltCase{"only_one_set_name", "ABC\n", false, {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The set names 1004 and 297 are the built-in French pair written Windows first, so each line
// applies reversed. '41 = 42' sets forward[0x42] to 0x41 and backward[0x41] to 0x42. '>' writes
// the backward table and '<' the forward one.
TEST(TranslationFiles, AFileNamingABuiltInPairChangesAContextCopyInItsOwnDirection) {
    CodeTables tables;
    const CodeTable& shared = builtIn("EbcdicFrench-WindowsExtended");
    // Taken before loading, to show afterwards that the shared built-in table did not change.
    const ByteMap forwardBefore = shared.forward();
    const ByteMap backwardBefore = shared.backward();
    // Written from the Windows side: "=" and ">" apply reversed.
    const CodeTable* copy = tables.loadText("1004\n297\n41 = 42\n61 > 62\n63 < 64\n", "ignored");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &shared);
    EXPECT_EQ(copy->name(), "EbcdicFrench-WindowsExtended");
    EXPECT_EQ(copy->forward()[0x42], 0x41);
    EXPECT_EQ(copy->backward()[0x41], 0x42);
    EXPECT_EQ(copy->backward()[0x61], 0x62);
    EXPECT_EQ(copy->forward()[0x64], 0x63);
    EXPECT_EQ(copy->forward()[0xC1], 'A') << "the rest of the built-in table stays";

    EXPECT_EQ(shared.forward(), forwardBefore) << "built-ins never change";
    EXPECT_EQ(shared.backward(), backwardBefore);
    // Once the copy exists, both find and findPair resolve to it instead of to the built-in table.
    EXPECT_EQ(tables.find("EbcdicFrench-WindowsExtended"), copy) << "the copy hides the built-in table";
    EXPECT_EQ(tables.findPair("297", "1004").table, copy);

    // A second file for the same pair adds to the same copy.
    EXPECT_EQ(tables.loadText("297\n1004\n20 = 40\n", "again"), copy);
    EXPECT_EQ(copy->forward()[0x20], 0x40);
    // The second load added to the existing copy rather than registering another table.
    EXPECT_EQ(tables.own().size(), 1u);
}

// Maps each byte b to 255-b in both directions, so backward undoes forward on all 256 bytes. A
// later file for the same AAA/BBB pair adds to this table. Its line '10 > 11' sets forward[0x10]
// to 0x11, but backward[0x11] stays 0xEE, so the round trip from 0x10 no longer returns 0x10.
TEST(TranslationFiles, BijectiveOnlyWhenBackwardUndoesForwardEverywhere) {
    std::string identity = "AAA\nBBB\n";
    for (int b = 0; b < 256; ++b) {
        char line[16];
        // %02x writes lower-case hex, which the parser accepts as well as upper case.
        std::snprintf(line, sizeof line, "%02x = %02x\n", b, 255 - b);
        identity += line;
    }
    CodeTables tables;
    const CodeTable* table = tables.loadText(identity, "mirror");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isBijective());
    tables.loadText("AAA\nBBB\n10 > 11\n", "again");
    EXPECT_FALSE(table->isBijective());
}

// addRows takes 16 rows of 32 hex digits, two per byte, so row r at offset 2*c holds the forward
// value of byte 16*r+c. Row 4 at offset 0 is byte 0x40, and row 15 at offset 30 is byte 0xFF. Both
// map to 0x20, and the derived backward table picks the lower byte, 0x40.
TEST(InlineTables, RowsAreCheckedAndTheBackwardTableDerived) {
    std::vector<std::string> rows(16, std::string(32, '0'));
    rows[4].replace(0, 2, "20");    // 0x40 -> 0x20
    rows[15].replace(30, 2, "20");  // 0xFF -> 0x20 as well
    std::vector<std::string_view> views(rows.begin(), rows.end());
    CodeTables tables;
    const CodeTable* table = tables.addRows("Inline", "EBC", "WIN", views);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->backward()[0x20], 0x40);
    EXPECT_EQ(tables.findPair("WIN", "EBC").table, table);

    // Replaced in place under its name, so converters that use it stay valid.
    rows[4].replace(0, 2, "21");
    views.assign(rows.begin(), rows.end());
    // Adding rows under an existing name returns the same pointer with the new contents.
    EXPECT_EQ(tables.addRows("Inline", "EBC", "WIN", views), table);
    EXPECT_EQ(table->forward()[0x40], 0x21);

    // Too few rows, a row of 31 digits and a non-hex digit each make addRows return null and
    // register nothing under the name.
    const std::vector<std::string_view> shortList(views.begin(), views.begin() + 15);
    EXPECT_EQ(tables.addRows("Bad", "EBC", "WIN", shortList), nullptr);
    rows[3] = std::string(31, '0');
    views.assign(rows.begin(), rows.end());
    EXPECT_EQ(tables.addRows("Bad", "EBC", "WIN", views), nullptr);
    rows[3] = std::string(31, '0') + "g";
    views.assign(rows.begin(), rows.end());
    EXPECT_EQ(tables.addRows("Bad", "EBC", "WIN", views), nullptr);
    EXPECT_EQ(tables.find("Bad"), nullptr);
}

class TranslationFileOnDisk : public TraceDir {};

// loadFile names the table after the file's stem ('latin'). A missing file returns null and leaves
// one trace report.
TEST_F(TranslationFileOnDisk, IsNamedAfterTheFileAndAMissingOneIsReported) {
    ASSERT_TRUE(meridan::textfile::write(dir() / "latin.xlt", "850\n1252\n82 = E9\n"));
    CodeTables tables;
    const CodeTable* table = tables.loadFile(dir() / "latin.xlt");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->name(), "latin");
    EXPECT_EQ(table->forward()[0x82], 0xE9);
    EXPECT_TRUE(newReports().empty());

    EXPECT_EQ(tables.loadFile(dir() / "absent.xlt"), nullptr);
    EXPECT_EQ(newReports(), std::vector<std::string>{"    TEXF001 $"});
}

}  // namespace
