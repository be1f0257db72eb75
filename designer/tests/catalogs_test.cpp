/*
 * Tests the object and signal catalogs: parsing their files, linking signals to objects from the
 * object-signal file, lookups by number and by name, and loading from disk. The fixtures hold a
 * small objects list in which two rows share number 5, and a signals list whose numbers jump to
 * 12. loaded() builds catalogs from these fixtures and then applies an object-signal text.
 * linkedNumbers reads back the numbers of the signals linked to an object, and gives an empty list
 * for an unknown object.
 */
#include "designer/catalogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/textfile.h"

namespace fs = std::filesystem;
using namespace meridan::designer;

namespace {

// As the first test shows, the fourth field is the name and the third the label; the PIVOTD1 row
// has an extra field that is ignored, and two rows share number 5.
const std::string kObjects =
    "Number,Kind,Label,Name\n"
    "5,x,Fractal line,FRACTAL\n"
    "7,x,Pivot D1,PIVOTD1,extra\n"
    "5,x,Second five,FIVE2\n";
// Signal numbers 0, 1, 2 and 12; the gap matters to the far_signal_number link case.
const std::string kSignals =
    "Number,Name,Label\n"
    "0,CROSS_UP,crosses up\n"
    "1,CROSS_DOWN,crosses down\n"
    "2,TOUCH,touches\n"
    "12,DISTANCE,distance\n";

// Links are applied last, after both lists are in place.
Catalogs loaded(const std::string& objSignals) {
    Catalogs catalogs;
    catalogs.replaceObjects(parseObjects(kObjects).entries);
    catalogs.replaceSignals(parseSignals(kSignals).entries);
    catalogs.linkObjectSignals(objSignals);
    return catalogs;
}

std::vector<int> linkedNumbers(const Catalogs& catalogs, int object) {
    std::vector<int> numbers;
    if (const auto* entry = catalogs.objectByNumber(object)) {
        for (const auto* signal : catalogs.linkedSignals(*entry))
            numbers.push_back(signal->number);
    }
    return numbers;
}

TEST(CatalogFiles, ObjectsAndSignalsTakeTheirFieldsAndSkipTheHeader) {
    const auto objects = parseObjects(kObjects);
    ASSERT_EQ(objects.entries.size(), 3u);
    EXPECT_EQ(objects.entries[1], (ObjectEntry{7, "PIVOTD1", "Pivot D1"}));
    const auto signals = parseSignals(kSignals);
    ASSERT_EQ(signals.entries.size(), 4u);
    EXPECT_EQ(signals.entries[3], (SignalEntry{12, "DISTANCE", "distance"}));
    // The header is skipped even when it looks like data; an empty line is skipped and reported.
    const auto dataHeader = parseSignals("3,A,a\n\n4,B,b");
    ASSERT_EQ(dataHeader.entries.size(), 1u);
    EXPECT_EQ(dataHeader.entries[0].number, 4);
    EXPECT_EQ(dataHeader.issues, (std::vector<FileIssue>{{2, "empty line skipped"}}));
}

TEST(CatalogFiles, LongTextsAreCutToTheirSlots) {
    // The 120-character label is cut to 101 and the 60-character name to 49, giving one issue for
    // each.
    const auto objects = parseObjects("h\n1,x," + std::string(120, 'l') + "," + std::string(60, 'n') + "\n");
    ASSERT_EQ(objects.entries.size(), 1u);
    EXPECT_EQ(objects.entries[0].label, std::string(101, 'l'));
    EXPECT_EQ(objects.entries[0].name, std::string(49, 'n'));
    EXPECT_EQ(objects.issues.size(), 2u);
    // A line holding only a number still makes an entry, with an empty name and label.
    const auto shortLine = parseSignals("h\n9\n");
    ASSERT_EQ(shortLine.entries.size(), 1u);
    EXPECT_EQ(shortLine.entries[0], (SignalEntry{9, "", ""}));
}

// One link case: the object-signal data lines, the object to check, its expected linked signal
// numbers in order, and the expected issue count.
struct LinkCase {
    const char* label;
    std::string lines;
    int object;
    std::vector<int> signals;
    std::size_t issues;
};

class ObjectSignalLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(ObjectSignalLinks, FieldsReadAsOneLinkTheirSignal) {
    const auto& c = GetParam();
    auto catalogs = loaded({});
    // From the third field on, the field at position i flags signal number i. It links when it
    // reads as the integer 1: "01", " 1" and "1.5" all do, while "2" and words do not.
    const auto issues = catalogs.linkObjectSignals("Object,x,S0,S1,S2\n" + c.lines);
    EXPECT_EQ(linkedNumbers(catalogs, c.object), c.signals);
    EXPECT_EQ(issues.size(), c.issues);
}

// same_number_links_the_first_object checks that a line for number 5 links to FRACTAL, the first
// object with that number; each label becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Links, ObjectSignalLinks,
    testing::Values(LinkCase{"ones_link", "5,x,0,1,1\n", 5, {1, 2}, 0},
                    LinkCase{"integer_reading", "5,x,01, 1,1.5\n", 5, {0, 1, 2}, 0},
                    LinkCase{"words_do_not_link", "5,x,yes,true,2\n", 5, {}, 0},
                    LinkCase{"unknown_object_skips_the_line", "9,x,1,1\n", 5, {}, 1},
                    LinkCase{"unknown_signal_skips_the_field", "7,x,0,0,0,1,1\n", 7, {}, 2},
                    LinkCase{"far_signal_number", "7,x,0,0,0,0,0,0,0,0,0,0,0,0,1\n", 7, {12}, 0},
                    LinkCase{"same_number_links_the_first_object", "5,x,1\n", 5, {0}, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Number 5 resolves to FRACTAL, the first of the two objects with that number.
TEST(Catalogs, LookupsTakeTheFirstMatchAndNamesAreCaseSensitive) {
    const auto catalogs = loaded("h\n5,x,1\n");
    ASSERT_NE(catalogs.objectByNumber(5), nullptr);
    EXPECT_EQ(catalogs.objectByNumber(5)->name, "FRACTAL");
    EXPECT_EQ(catalogs.objectByNumber(6), nullptr);
    EXPECT_EQ(catalogs.signalByNumber(12)->label, "distance");
    EXPECT_EQ(catalogs.objectByName("FIVE2")->label, "Second five");
    EXPECT_EQ(catalogs.signalByName("touch"), nullptr);
    EXPECT_EQ(catalogs.signalByName("TOUCH")->number, 2);
    // The second object numbered 5 never receives links.
    EXPECT_TRUE(catalogs.linkedSignals(catalogs.objects()[2]).empty());
    // An ObjectEntry equal in value to FRACTAL but built outside the catalog shows no links.
    EXPECT_TRUE(catalogs.linkedSignals(ObjectEntry{5, "FRACTAL", "Fractal line"}).empty());
}

TEST(Catalogs, ReloadingSignalsOrLinksNeverKeepsOldLinks) {
    auto catalogs = loaded("h\n5,x,1,1\n");
    EXPECT_EQ(linkedNumbers(catalogs, 5), (std::vector<int>{0, 1}));
    // New signals: links into the old list are gone until the object-signal file is read again.
    catalogs.replaceSignals(parseSignals("h\n1,ONLY,only\n").entries);
    EXPECT_TRUE(linkedNumbers(catalogs, 5).empty());
    catalogs.linkObjectSignals("h\n5,x,1,1\n");
    // Only signal 1 exists now, so the flag at position 0 finds no signal and only 1 links.
    EXPECT_EQ(linkedNumbers(catalogs, 5), (std::vector<int>{1}));
    // Reading the same object-signal file twice does not double the links.
    catalogs.linkObjectSignals("h\n5,x,1,1\n");
    EXPECT_EQ(linkedNumbers(catalogs, 5), (std::vector<int>{1}));
}

class CatalogsOnDisk : public testing::Test {
  protected:
    // One folder per process and test name keeps runs from sharing files.
    fs::path dir =
        fs::temp_directory_path() / ("catalogs_test_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path(std::string_view name) { return terminalFilePath(dir.string(), name); }
    // Creates the experts/files subfolder before each test, and TearDown removes the whole folder
    // after it.
    void SetUp() override { fs::create_directories(dir / "experts" / "files"); }
    void TearDown() override { fs::remove_all(dir); }
};

// Objects, then signals, then links are loaded, so linking finds both lists in place.
TEST_F(CatalogsOnDisk, LoadersReadTextModeFilesInOrder) {
    ASSERT_TRUE(meridan::textfile::write(path(kObjectsFileName), kObjects));
    ASSERT_TRUE(meridan::textfile::write(path(kSignalsFileName), kSignals));
    ASSERT_TRUE(meridan::textfile::write(path(kObjSignalsFileName), "h\n7,x,0,1\n"));
    Catalogs catalogs;
    EXPECT_TRUE(loadObjectsFile(catalogs, path(kObjectsFileName)).ok);
    EXPECT_TRUE(loadSignalsFile(catalogs, path(kSignalsFileName)).ok);
    EXPECT_TRUE(loadObjSignalsFile(catalogs, path(kObjSignalsFileName)).ok);
    EXPECT_EQ(catalogs.objectByNumber(7)->label, "Pivot D1");
    EXPECT_EQ(linkedNumbers(catalogs, 7), (std::vector<int>{1}));
}

TEST_F(CatalogsOnDisk, MissingFilesLeaveTheCatalogAndGiveTheirErrorTexts) {
    auto catalogs = loaded("h\n5,x,1\n");
    const auto objects = loadObjectsFile(catalogs, path(kObjectsFileName));
    const auto signals = loadSignalsFile(catalogs, path(kSignalsFileName));
    const auto links = loadObjSignalsFile(catalogs, path(kObjSignalsFileName));
    EXPECT_EQ(objects.error, "Can't open Objects File  " + path(kObjectsFileName));
    EXPECT_EQ(signals.error, "Can't open Signals File  " + path(kSignalsFileName));
    EXPECT_EQ(links.error, "Can't open ObjSig File  " + path(kObjSignalsFileName));
    EXPECT_FALSE(objects.ok || signals.ok || links.ok);
    // Failed loads leave the earlier catalog as it was, links included.
    EXPECT_EQ(catalogs.objects().size(), 3u);
    EXPECT_EQ(catalogs.signalEntries().size(), 4u);
    EXPECT_EQ(linkedNumbers(catalogs, 5), (std::vector<int>{0}));
}

}  // namespace
