// The designer's windows on a private X server: the program that opens them saves what the screen shows,
// and the pictures stay in the build folder for a person to look at.
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "testsupport/process.h"
#include "testsupport/xserver.h"

namespace fs = std::filesystem;
namespace ts = meridan::testsupport;

namespace {

// Pixels of one colour.
int count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    }
    return n;
}

// Pixels of text drawn dark on a light window (smoothed edges included).
int darkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 100;
    }
    return n;
}

class DesignerScreens : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!ts::PrivateXServer::available())
            return;
        fs::create_directories(SCREENSHOT_DIR);
        ts::PrivateXServer x(1400, 950);
        ASSERT_TRUE(x.ok());
        const auto status = ts::runToEnd(
            {DESIGNER_SCREENS, SCREENSHOT_DIR},
            ts::ChildOptions{.environment = {"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                                             "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS}},
            std::chrono::seconds(60));
        ASSERT_EQ(status, 0) << "designer_screens failed; see the logs in " << ts::logDirectory();
    }
    void SetUp() override {
        if (!ts::PrivateXServer::available())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
    }
    static QImage picture(const char* name) {
        return QImage(QString::fromStdString((fs::path(SCREENSHOT_DIR) / name).string()));
    }
};

TEST_F(DesignerScreens, DesignerWindow) {
    const QImage shot = picture("designer.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 1000);
    EXPECT_GE(shot.height(), 650);
    // The terminal's path in the status line at the bottom left.
    const QImage status = shot.copy(0, shot.height() - 40, shot.width() / 2, 40);
    EXPECT_GT(darkPixels(status), 60) << "no text in the status line";
}

TEST_F(DesignerScreens, SessionValuesDialog) {
    const QImage shot = picture("session_values.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 700);
    // The live row's light figure cells.
    EXPECT_GT(count(shot, qRgb(240, 255, 255)), 300);
}

TEST_F(DesignerScreens, FiltersPageAndEnginesList) {
    const QImage filters = picture("designer_filters.png");
    ASSERT_FALSE(filters.isNull());
    // The set filter cells are green.
    EXPECT_GT(count(filters, qRgb(0, 255, 0)), 300);
    const QImage engines = picture("engines_list.png");
    ASSERT_FALSE(engines.isNull());
    EXPECT_GT(darkPixels(engines), 500) << "no engines in the grid";
}

}  // namespace
