/*
 * Checks that readPanelSettings takes Health/SilenceSeconds from an INI file into silenceLimit.
 * When the key is unset it keeps the 10 s default, and when the value is zero, negative or not a
 * number it keeps the default and reports it. Each case writes its value into a fresh file in its
 * own temporary folder.
 */
#include "panel/ui/panel_settings.h"

#include <QSettings>

#include <chrono>

#include <gtest/gtest.h>

#include "testsupport/tempdir.h"

namespace {

using namespace std::chrono_literals;
using meridan::panel::ui::readPanelSettings;

struct SilenceCase {
    const char* name;
    const char* value;  // nullptr: the key is not set
    std::chrono::milliseconds limit;
    bool problem;
};

class SilenceSetting : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceSetting, ReadsTheLimitOrKeepsTheDefaultAndSaysWhy) {
    const meridan::testsupport::TempDir dir;
    QSettings settings(QString::fromStdString((dir / "panel.ini").string()), QSettings::IniFormat);
    if (GetParam().value != nullptr)
        settings.setValue(QStringLiteral("Health/SilenceSeconds"), QString::fromLatin1(GetParam().value));

    const auto read = readPanelSettings(settings);

    EXPECT_EQ(read.silenceLimit, GetParam().limit);
    // A problem counts only when exactly one entry names the key. On a mismatch the message prints
    // every problem line.
    const bool named = read.problems.filter(QStringLiteral("Health/SilenceSeconds")).size() == 1;
    EXPECT_EQ(named, GetParam().problem) << read.problems.join(QLatin1Char('\n')).toStdString();
}

// The Fraction case shows that seconds need not be whole: "2.5" is expected as 2500 ms. Zero and
// negative values fall back to 10 s just as text does.
INSTANTIATE_TEST_SUITE_P(
    Health, SilenceSetting,
    ::testing::Values(SilenceCase{"Unset", nullptr, 10s, false}, SilenceCase{"Whole", "3", 3s, false},
                      SilenceCase{"Fraction", "2.5", 2500ms, false}, SilenceCase{"Zero", "0", 10s, true},
                      SilenceCase{"Negative", "-4", 10s, true}, SilenceCase{"NotANumber", "soon", 10s, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
