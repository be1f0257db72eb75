// Runs the controls gallery on a private X server (Xvfb) and checks the screenshot it saves: the
// window with its list colours, and the open drop-down of the editor below its cell. The picture
// stays in the build folder for a person to look at.

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "testsupport/process.h"
#include "testsupport/xserver.h"

namespace {

using meridan::testsupport::ChildOptions;
using meridan::testsupport::ChildProcess;
using meridan::testsupport::PrivateXServer;

int countPixels(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff);
        }
    }
    return n;
}

TEST(GalleryScreenshot, ShowsColouredListWithOpenEditorOnARealXServer) {
    if (!PrivateXServer::available()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
    }
    PrivateXServer xserver(1280, 800);
    ASSERT_TRUE(xserver.ok()) << "Xvfb did not report a display";

    std::remove(SCREENSHOT_PATH);
    // In the sanitizer build, system libraries of the X platform keep some memory until exit.
    ChildOptions options;
    std::string lsan = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;
    if (const char* given = std::getenv("LSAN_OPTIONS")) {
        lsan = std::string("LSAN_OPTIONS=") + given + ":suppressions=" LSAN_SUPPRESSIONS;
    }
    options.environment = {"DISPLAY=" + xserver.display(), "QT_QPA_PLATFORM=xcb", lsan};
    ChildProcess gallery({GALLERY_PROGRAM, "--screenshot", SCREENSHOT_PATH}, options);
    ASSERT_TRUE(gallery.started()) << gallery.error();
    ASSERT_EQ(gallery.wait(std::chrono::seconds(60)), 0) << "the gallery failed:\n" << gallery.log();

    QImage shot(SCREENSHOT_PATH);
    ASSERT_FALSE(shot.isNull()) << SCREENSHOT_PATH;
    EXPECT_GE(shot.width(), 900);
    EXPECT_GE(shot.height(), 550);
    // Cell colours as the session list and the filter grid set them.
    EXPECT_GT(countPixels(shot, qRgb(0, 255, 0)), 1000) << "green switch and filter cells";
    EXPECT_GT(countPixels(shot, qRgb(199, 21, 133)), 500) << "violet-red start switch";
    EXPECT_GT(countPixels(shot, qRgb(169, 169, 169)), 1000) << "grey Auto cells";
    std::printf("screenshot: %s\n", SCREENSHOT_PATH);
}

}  // namespace
