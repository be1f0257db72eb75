/*
 * Tests the signal-filter table: parsing and saving its CSV file, and editing it as a grid. Each
 * row holds an object, a signal and nine period cells in grid order (M1, M5, M15, M30, H1, H4, D1,
 * W1, MN). In the grid, columns 0 and 1 are the names and columns 2 to 10 are those cells. Cells
 * go to and from the file by position, even though the header names MN before W1.
 */
#include "designer/signal_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textfile.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

using namespace meridan::designer;

namespace {

// Builds a row from the two names and nine period cells in grid order.
FilterRow row(const char* object, const char* signal, std::array<std::string, kFilterPeriodCount> periods) {
    return {object, signal, std::move(periods)};
}
const std::array<std::string, kFilterPeriodCount> kZeros = {"0", "0", "0", "0", "0", "0", "0", "0", "0"};

// The header and the empty line yield no rows. A short line is padded with empty cells, and a line
// with ten periods keeps its first nine.
TEST(SignalFiltersFile, FieldsGoToColumnsByPosition) {
    const auto rows = parseSignalFilters(
        "OBJECT,SIGNAL,M1,M5,M15,M30,H1,H4,D1,MN,W1\n"
        "RSI,OVERSOLD,0,0,1,1,1,0,0,1,0\n"
        "\n"
        "MA,CROSS,1,0\n"
        "PIVOT,TOUCH,1,1,1,1,1,1,1,1,1,extra\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], row("RSI", "OVERSOLD", {"0", "0", "1", "1", "1", "0", "0", "1", "0"}));
    // A short line leaves the rest of its cells empty.
    EXPECT_EQ(rows[1], row("MA", "CROSS", {"1", "0", "", "", "", "", "", "", ""}));
    EXPECT_EQ(rows[2].periods[8], "1");
}

// Saving writes CRLF line ends and reading gives the same rows back.
TEST(SignalFiltersFile, WrittenWholeInTextModeAndReadBackTheSame) {
    meridan::testsupport::TempDir dir;
    const std::string path = (dir / "MR_SignalFilters.csv").string();
    const std::vector<FilterRow> rows = {
        row("RSI", "OVERSOLD", {"0", "0", "1", "1", "1", "0", "0", "1", "0"}), row("MA", "CROSS", kZeros)};
    ASSERT_TRUE(saveSignalFiltersFile(path, rows).ok);
    // The header as given (MN before W1), the rows' cells in grid order (W1 before MN).
    EXPECT_EQ(meridan::testsupport::readFile(path),
              "OBJECT,SIGNAL,M1,M5,M15,M30,H1,H4,D1,MN,W1\r\n"
              "RSI,OVERSOLD,0,0,1,1,1,0,0,1,0\r\n"
              "MA,CROSS,0,0,0,0,0,0,0,0,0\r\n");
    const auto load = loadSignalFiltersFile(path);
    ASSERT_TRUE(load.ok);
    EXPECT_EQ(load.rows, rows);

    // A write that fails part-way keeps the previous file.
    const auto failed = [&] {
        meridan::testsupport::FileSizeLimit limit;
        return saveSignalFiltersFile(path, {});
    }();
    EXPECT_FALSE(failed.ok);
    // A failed save reports the same text as a failed load, with two spaces before the path.
    EXPECT_EQ(failed.error, "Can't open Signal Filters File  " + path);
    EXPECT_EQ(loadSignalFiltersFile(path).rows, rows);
    EXPECT_EQ(loadSignalFiltersFile((dir / "absent.csv").string()).error,
              "Can't open Signal Filters File  " + (dir / "absent.csv").string());
}

// H4 is the sixth period, so it sits in grid column 7. A pair already present gets "1" in that
// cell and its row index back. A pair not present gets a new all-"0" row at index 0 with the one
// cell set, so W1 lands in period slot 7. An empty name or an unknown period adds nothing and
// returns nullopt.
TEST(FilterGrid, AddSetsThePeriodOfThePairsRowOrPutsANewRowOnTop) {
    FilterGrid grid;
    grid.setRows({row("RSI", "OVERSOLD", kZeros), row("MA", "CROSS", kZeros)});
    EXPECT_EQ(grid.add("MA", "CROSS", "H4"), 1u);
    EXPECT_EQ(grid.cell(1, 7), "1");
    EXPECT_EQ(grid.rows().size(), 2u);

    EXPECT_EQ(grid.add("MA", "cross", "W1"), 0u);  // names are compared exactly
    EXPECT_EQ(grid.rows()[0], row("MA", "cross", {"0", "0", "0", "0", "0", "0", "0", "1", "0"}));
    EXPECT_EQ(grid.rows().size(), 3u);

    EXPECT_EQ(grid.add("", "CROSS", "H4"), std::nullopt);
    EXPECT_EQ(grid.add("MA", "", "H4"), std::nullopt);
    EXPECT_EQ(grid.add("MA", "CROSS", "H2"), std::nullopt);
    EXPECT_EQ(grid.rows().size(), 3u);
}

// A "1" becomes "0", and any other text, whether "0", empty or "x", becomes "1". A name column or
// a missing row is refused. remove returns the row to select next: the same index while rows
// follow it, the previous index after the last row goes, and nullopt once the grid is empty.
TEST(FilterGrid, ToggleAndDelete) {
    FilterGrid grid;
    grid.setRows({row("A", "S1", {"1", "0", "", "x", "0", "0", "0", "0", "0"}), row("B", "S2", kZeros),
                  row("C", "S3", kZeros)});
    for (const int column : {2, 3, 4, 5})
        EXPECT_TRUE(grid.toggle(0, column));
    EXPECT_EQ(grid.rows()[0].periods[0], "0");
    EXPECT_EQ(grid.rows()[0].periods[1], "1");
    EXPECT_EQ(grid.rows()[0].periods[2], "1");
    EXPECT_EQ(grid.rows()[0].periods[3], "1");
    EXPECT_FALSE(grid.toggle(0, 1));
    EXPECT_FALSE(grid.toggle(3, 2));

    EXPECT_EQ(grid.remove(1), 1u);  // the row now at the same place
    EXPECT_EQ(grid.remove(1), 0u);  // the last row went: the new last one
    EXPECT_EQ(grid.remove(0), std::nullopt);
    EXPECT_TRUE(grid.rows().empty());
}

// The object and signal descriptions come from the catalogs. With every period cell "0", nothing
// appears between "Period" and "chart". An object or signal missing from the catalogs gives
// nullopt.
TEST(FilterGrid, SoundTellsThePeriodObjectAndSignalFromTheCatalogs) {
    Catalogs catalogs;
    catalogs.replaceObjects({{1, "MA", "Moving average"}});
    catalogs.replaceSignals({{0, "CROSS_UP", "crosses up"}});
    EXPECT_EQ(filterAnnouncement(catalogs, row("MA", "CROSS_UP", kZeros)),
              "Period  chart Moving average is crosses up");
    EXPECT_EQ(filterAnnouncement(catalogs, row("MA", "MISSING", kZeros)), std::nullopt);
    EXPECT_EQ(filterAnnouncement(catalogs, row("RSI", "CROSS_UP", kZeros)), std::nullopt);
}

}  // namespace
