/*
 * Tests reading the terminal table. parseSymbols turns name,port lines into entries plus issues
 * tied to line numbers, and entryForPort finds the entry for a connection's port. The disk tests
 * check the symbols file's path under a home folder, loading that file, and the error for a
 * missing one.
 */
#include "panel/terminal_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/textfile.h"

namespace fs = std::filesystem;
using namespace meridan::panel;

namespace {

// Expected entries in file order, then the line number of each reported issue.
struct SymbolsCase {
    const char* label;
    std::string text;
    std::vector<TerminalEntry> entries;
    std::vector<std::size_t> issueLines;
};

class ParseSymbols : public testing::TestWithParam<SymbolsCase> {};

TEST_P(ParseSymbols, GivesTheEntriesInFileOrderAndReportsWhatItLeftOut) {
    const auto& c = GetParam();
    const auto table = parseSymbols(c.text);
    EXPECT_EQ(table.entries, c.entries);
    std::vector<std::size_t> lines;
    for (const auto& issue : table.issues)
        lines.push_back(issue.line);
    EXPECT_EQ(lines, c.issueLines);
}

// Builds twelve lines, T1,5001 to T12,5012.
std::string elevenTerminals() {
    std::string text;
    for (int i = 1; i <= 12; ++i)
        text += "T" + std::to_string(i) + "," + std::to_string(5000 + i) + "\n";
    return text;
}

std::vector<TerminalEntry> firstTen() {
    std::vector<TerminalEntry> entries;
    for (int i = 1; i <= 10; ++i)
        entries.push_back({"T" + std::to_string(i), 5000 + i});
    return entries;
}

// With several commas, the last field is the port. A missing comma gives port 0 with an issue.
// Names keep their spaces, and the port reads its leading digits only, with no issue when there
// are none. An empty line is skipped with an issue, and an unnamed entry ends the list. Lines past
// the tenth are dropped, and names over 89 characters are cut, each with an issue. Ports out of
// range or repeated are kept but reported.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseSymbols,
    testing::Values(
        SymbolsCase{
            "three_terminals", "T1,5001\nT2,5002\nT3,5003\n", {{"T1", 5001}, {"T2", 5002}, {"T3", 5003}}, {}},
        SymbolsCase{"last_field_wins", "T1,5001,6000", {{"T1", 6000}}, {}},
        SymbolsCase{"no_comma_is_port_0", "T1\n", {{"T1", 0}}, {1}},
        SymbolsCase{"name_taken_as_written", " My T1 , 5001x\n", {{" My T1 ", 5001}}, {}},
        SymbolsCase{"port_without_digits", "T1,abc\n", {{"T1", 0}}, {}},
        SymbolsCase{"empty_line_skipped", "T1,5001\n\nT2,5002\n", {{"T1", 5001}, {"T2", 5002}}, {2}},
        SymbolsCase{"unnamed_entry_ends_the_list", "T1,5001\n,5002\nT3,5003\n", {{"T1", 5001}}, {2}},
        SymbolsCase{"more_than_ten", elevenTerminals(), firstTen(), {11, 12}},
        SymbolsCase{"long_name_cut", std::string(95, 'n') + ",5001", {{std::string(89, 'n'), 5001}}, {1}},
        SymbolsCase{"port_out_of_range", "T1,70000\n", {{"T1", 70000}}, {1}},
        SymbolsCase{"same_port_twice", "T1,5001\nT2,5001\n", {{"T1", 5001}, {"T2", 5001}}, {2}},
        SymbolsCase{"empty_file", "", {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// When two entries share port 5002, the earlier one (index 1, T2) is found. The first issue
// mentions T2.
TEST(TerminalTable, ConnectionsOnASharedPortFindTheEarlierEntry) {
    const auto table = parseSymbols("T1,5001\nT2,5002\nT3,5002\n");
    EXPECT_EQ(entryForPort(table.entries, 5002), 1u);
    EXPECT_FALSE(entryForPort(table.entries, 5004));
    EXPECT_NE(table.issues[0].text.find("T2"), std::string::npos);
}

class SymbolsOnDisk : public testing::Test {
  protected:
    // Each test gets its own folder, named after the process id and the test, so runs and tests
    // never share files.
    fs::path home =
        fs::temp_directory_path() / ("symbols_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(home / "experts" / "files"); }
    void TearDown() override { fs::remove_all(home); }
};

TEST_F(SymbolsOnDisk, ReadsTheTextModeFileBesideTheProgram) {
    const auto path = symbolsFilePath(home.string());
    EXPECT_EQ(path, home.string() + "/experts/files/MR_Symbols.csv");
    // The file is written with CRLF line ends and no final newline; loading still gives both
    // entries with clean names and ports.
    ASSERT_TRUE(meridan::textfile::replaceBytes(path, "T1,5001\r\nT2,5002"));
    const auto load = loadSymbolsFile(path);
    ASSERT_TRUE(load.ok);
    EXPECT_EQ(load.table.entries, (std::vector<TerminalEntry>{{"T1", 5001}, {"T2", 5002}}));
}

TEST_F(SymbolsOnDisk, MissingFileGivesTwoSpacesBeforeThePath) {
    // A home with nothing beneath it, so the file cannot be opened.
    const auto path = symbolsFilePath(home.string() + "/absent");
    const auto load = loadSymbolsFile(path);
    EXPECT_FALSE(load.ok);
    EXPECT_TRUE(load.table.entries.empty());
    EXPECT_EQ(load.error, "Can't open Symbol File  " + path);
}

}  // namespace
