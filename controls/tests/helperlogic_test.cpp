/*
 * Table checks for isValidVolumeText and engineCaption. The cases show that a volume must be above
 * zero and at most 8, and that '.' is its only point. It has no sign, exponent or second point,
 * and no more fraction digits than asked.
 */
#include "controls/helperlogic.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace meridan::controls;

namespace {

struct VolumeCase {
    const char* label;
    const char* text;
    // The most fraction digits allowed: "0.0001" fails with 3 and passes with 4.
    int digits;
    bool valid;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.label;
}

class VolumeText : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeText, Validates) {
    const auto& c = GetParam();
    EXPECT_EQ(isValidVolumeText(QString::fromLatin1(c.text), c.digits), c.valid);
}

// The name generator uses each label as the test name, so labels must stay unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    LotSizes, VolumeText,
    testing::Values(VolumeCase{"zero", "0", 3, false}, VolumeCase{"above_eight", "8.5", 3, false},
                    VolumeCase{"comma", "1,5", 3, false}, VolumeCase{"too_long", "0.0001", 3, false},
                    VolumeCase{"empty", "", 3, false}, VolumeCase{"eight", "8", 3, true},
                    VolumeCase{"smallest_item", "0.01", 3, true}, VolumeCase{"item_eight", "8.00", 3, true},
                    VolumeCase{"five_characters", "8.000", 3, true},
                    VolumeCase{"bare_fraction", ".5", 3, true},
                    VolumeCase{"just_above_eight", "8.001", 3, false},
                    VolumeCase{"two_points", "1.2.3", 3, false}, VolumeCase{"point_only", ".", 3, false},
                    VolumeCase{"minus", "-1", 3, false}, VolumeCase{"letters", "1e1", 3, false},
                    VolumeCase{"zeros", "0.000", 3, false},
                    VolumeCase{"more_digits_allowed", "0.0001", 4, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EngineCaption, JoinsStartRuleAndOperation) {
    EXPECT_EQ(engineCaption("A", "BUY"), "A BUY");
}

}  // namespace
