// Opens the main window on a private X server (Xvfb) and checks the picture the X server shows of it: the
// session rows with their switch and profit colours, the rule strip. The picture stays in the build folder
// for a person to look at.
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>

namespace {

int countPixels(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    }
    return n;
}

TEST(MainWindowScreenshot, ShowsTheConnectedTerminalOnARealXServer) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
    // Xvfb chooses a free display and writes its number to standard output once it listens.
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    QByteArray display;
    while (!display.contains('\n') && xvfb.waitForReadyRead(20000))
        display += xvfb.readAllStandardOutput();
    display = display.trimmed();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not report a display";

    std::remove(SCREENSHOT_PATH);
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // In the sanitizer build, system libraries of the X platform keep some memory until exit.
    QString lsan = "suppressions=" LSAN_SUPPRESSIONS;
    if (env.contains("LSAN_OPTIONS"))
        lsan = env.value("LSAN_OPTIONS") + ":" + lsan;
    env.insert("LSAN_OPTIONS", lsan);
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(SCREENSHOT_HELPER, {SCREENSHOT_PATH});
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(helper.exitCode(), 0);
    xvfb.terminate();
    xvfb.waitForFinished(10000);

    QImage shot(SCREENSHOT_PATH);
    ASSERT_FALSE(shot.isNull()) << SCREENSHOT_PATH;
    // The base area with both panels beside and below it.
    EXPECT_GT(shot.width(), 1200);
    EXPECT_GT(shot.height(), 700);
    EXPECT_GT(countPixels(shot, qRgb(169, 169, 169)), 1500) << "grey Auto switch cells";
    EXPECT_GT(countPixels(shot, qRgb(220, 220, 220)), 1000) << "light grey Manual switch cells";
    EXPECT_GT(countPixels(shot, qRgb(0, 255, 0)), 500) << "green rule cells and strip";
    EXPECT_GT(countPixels(shot, qRgb(255, 255, 240)), 2000) << "ivory lot and trade cells";
    std::printf("screenshot: %s\n", SCREENSHOT_PATH);
}

}  // namespace
