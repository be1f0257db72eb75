/*
 * Tests the space-separated keyword list built from the catalogs, in which every word is followed
 * by exactly one space. Object names prefixed S_ come first, then signal names prefixed S_, each
 * in catalog order. After them come the T_ session names, the R_ rule letters A to R and the P_
 * period names.
 */
#include "designer/keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace meridan::designer;

namespace {

// Splits on single spaces. The closing check fails unless the text ends right after a space or is
// empty.
std::vector<std::string> words(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t space = list.find(' '); space != std::string::npos; space = list.find(' ', start)) {
        out.push_back(list.substr(start, space - start));
        start = space + 1;
    }
    EXPECT_EQ(start, list.size()) << "every word is followed by one space";
    return out;
}

// The last of the 73 session names is empty, so it appears as a bare "T_".
TEST(DesignerKeywords, EmptyCatalogsStartWithTheSessionValues) {
    const auto list = words(designerKeywords(Catalogs{}));
    ASSERT_EQ(list.size(), 73u + 18u + 9u);
    EXPECT_EQ(list.front(), "T_OPERATION");
    EXPECT_EQ(list[71], "T_LASTORDERTYPE");
    EXPECT_EQ(list[72], "T_");  // the empty last name
    EXPECT_EQ(list[73], "R_A");
    EXPECT_EQ(list[90], "R_R");
    EXPECT_EQ(list[91], "P_M1");
    EXPECT_EQ(list.back(), "P_MN");
}

TEST(DesignerKeywords, ObjectsThenSignalsInCatalogOrder) {
    Catalogs catalogs;
    catalogs.replaceObjects(parseObjects("h\n5,x,Fractal line,FRACTAL\n2,x,Pivot,PIVOT\n").entries);
    catalogs.replaceSignals(parseSignals("h\n1,CROSS_UP,crosses up\n0,TOUCH,touches\n").entries);
    const std::string list = designerKeywords(catalogs);
    EXPECT_TRUE(list.starts_with("S_FRACTAL S_PIVOT S_CROSS_UP S_TOUCH T_OPERATION T_START ")) << list;
    EXPECT_TRUE(list.ends_with("P_D1 P_W1 P_MN ")) << list;
}

}  // namespace
