/*
 * Tests turning the object and signal catalogs into the SignalNames.h header. Each valid name
 * becomes "constexpr int32_t S_<name> = <number>;", and names that are not identifiers or that
 * clash are left out with one problem text each. One test compiles a kit rule against the written
 * header with g++. Another checks that missing catalog files are reported while the header is
 * still written, without declarations.
 */
#include "rules/signal_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;
using meridan::designer::Catalogs;
using meridan::rules::makeSignalNames;
using meridan::rules::writeSignalNames;
using meridan::testsupport::readFile;
using meridan::testsupport::writeFile;

namespace {

// Builds a Catalogs through its replace calls, objects first, then signals.
Catalogs catalogs(std::vector<meridan::designer::ObjectEntry> objects,
                  std::vector<meridan::designer::SignalEntry> signals) {
    Catalogs result;
    result.replaceObjects(std::move(objects));
    result.replaceSignals(std::move(signals));
    return result;
}

bool declares(const std::string& header, const std::string& line) {
    // Requires the line end right after the text, so nothing may follow the declaration on its
    // line.
    return header.find(line + "\n") != std::string::npos;
}

// Objects and signals share the S_ prefix, and number 0 is declared like any other.
TEST(SignalNames, ObjectsAndSignalsBecomeNumberedIdentifiers) {
    const auto names =
        makeSignalNames(catalogs({{53, "SUPERTREND", "Super Trend"}, {43, "TREND_FILTER", "Trend Filter"}},
                                 {{18, "TREND_UP", "trending up"}, {0, "UP", "going up"}}));
    EXPECT_TRUE(names.problems.empty());
    EXPECT_TRUE(declares(names.header, "constexpr int32_t S_SUPERTREND = 53;"));
    EXPECT_TRUE(declares(names.header, "constexpr int32_t S_TREND_FILTER = 43;"));
    EXPECT_TRUE(declares(names.header, "constexpr int32_t S_TREND_UP = 18;"));
    EXPECT_TRUE(declares(names.header, "constexpr int32_t S_UP = 0;"));
}

TEST(SignalNames, ClashesAndNonIdentifiersAreLeftOutAndReported) {
    const auto names =
        makeSignalNames(catalogs({{5, "LEVEL", ""}, {6, "TWO WORDS", ""}, {7, "", ""}},
                                 {{12, "LEVEL", ""}, {13, "FLAT", ""}, {13, "FLAT", ""}, {14, "-", ""}}));
    EXPECT_TRUE(declares(names.header, "constexpr int32_t S_LEVEL = 5;"));
    EXPECT_EQ(names.header.find("S_LEVEL = 12"), std::string::npos);
    EXPECT_EQ(names.header.find("TWO"), std::string::npos);
    // The same name with the same number twice is no clash.
    EXPECT_TRUE(declares(names.header, "constexpr int32_t S_FLAT = 13;"));
    // Searching again after the first match proves S_FLAT occurs only once.
    EXPECT_EQ(names.header.find("S_FLAT", names.header.find("S_FLAT") + 1), std::string::npos);
    // Problems follow the input order, objects before signals: "TWO WORDS", the empty name,
    // S_LEVEL clashing (the first declaration, 5, is kept), then "-". The exact duplicate of FLAT
    // adds neither a line nor a problem.
    ASSERT_EQ(names.problems.size(), 4u) << testing::PrintToString(names.problems);
    EXPECT_NE(names.problems[0].find("\"TWO WORDS\""), std::string::npos);
    EXPECT_NE(names.problems[1].find("\"\""), std::string::npos);
    EXPECT_NE(names.problems[2].find("S_LEVEL clashes"), std::string::npos);
    EXPECT_NE(names.problems[3].find("\"-\""), std::string::npos);
}

// The written header works where it is meant to: a rule of the kit names objects and signals by it.
TEST(SignalNames, RuleUsingTheNamesCompilesWithTheKit) {
    meridan::testsupport::TempDir terminal;
    ASSERT_EQ(meridan::testsupport::runToEnd({MR_INSTALL_KIT, terminal.string()}), 0);
    ASSERT_TRUE(writeFile(terminal / "experts/files/MR_Objects.csv",
                          "n,k,label,name\r\n53,I,Super Trend,SUPERTREND\r\n"));
    ASSERT_TRUE(writeFile(terminal / "experts/files/MR_Signals.csv", "n,name,label\r\n18,TREND_UP,up\r\n"));
    const fs::path input = terminal / "experts/files/rules/input";
    // Reads the catalogs from the terminal folder and writes the header into input; an empty list
    // means both were read without problems.
    EXPECT_TRUE(writeSignalNames(terminal.path(), input).empty());
    ASSERT_TRUE(writeFile(input / "R_B.cpp",
                          "#include \"EntryRules.h\"\n"
                          "void R_B_RULE() {\n"
                          "    if (AndS(S_SUPERTREND, S_TREND_UP, P_H4))\n"
                          "        Set_Rule(OP_BUY, T_START, R_B, 1, -1.0);\n"
                          "}\n"));
    meridan::testsupport::ChildOptions options;
    options.workingDirectory = input;
    // -fsyntax-only in the input folder: the rule must compile with the kit's header and the
    // written names, and produce nothing.
    EXPECT_EQ(meridan::testsupport::runToEnd({"g++", "-std=c++17", "-fsyntax-only", "R_B.cpp"}, options), 0);
}

TEST(SignalNames, UnreadableCatalogsAreReportedAndTheHeaderStillWritten) {
    meridan::testsupport::TempDir terminal;
    // An empty folder holds neither catalog, so there are two problems, objects first, and a
    // header with no declarations.
    const auto problems = writeSignalNames(terminal.path(), terminal.path());
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("Can't open Objects File"), std::string::npos);
    EXPECT_NE(problems[1].find("Can't open Signals File"), std::string::npos);
    const auto header = readFile(terminal / "SignalNames.h");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->find("constexpr"), std::string::npos);
}

}  // namespace
