// Runs KT_Command on a private X server (Xvfb) with two terminals in its table; a terminal written with
// Python's standard library connects to the first one and sends its settings, account, sessions, rule flags
// and a news text. The picture of the screen is checked and stays in the build folder for a person to see.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "terminal_peer.h"
#include "testsupport/process.h"
#include "testsupport/wait.h"
#include "testsupport/xserver.h"

namespace {

using namespace meridan::panel::ui::testing_support;
using meridan::testsupport::ChildOptions;
using meridan::testsupport::ChildProcess;
using meridan::testsupport::eventually;
using meridan::testsupport::PrivateXServer;
using meridan::testsupport::runToEnd;

// Compares only the low 24 bits, so alpha is ignored: 0xff00ff00 and 0x0000ff00 both count as pure
// green.
int countPixels(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    }
    return n;
}

// Creates the parent folders first and turns each \n into \r\n, so the tables have CRLF line ends.
// Returns false if the file cannot be opened or the write reports an error.
bool writeFile(const QString& path, const QByteArray& lines) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(lines).replace("\n", "\r\n")) >= 0;
}

// Gives "key = [value] " with a trailing space, so items can be joined directly; for example
// item("Ask", "1.08734") gives "Ask = [1.08734] ".
std::string item(const std::string& key, const std::string& value) {
    return key + " = [" + value + "] ";
}

// An "ENGINE" "Property" text: start rule, operation, hedge magnitude, keep-buy-sell, exit mode, exit flags
// and switch mask at their fixed positions.
std::string property(int rule, int operation, char magnitude, char keep, char exitMode, char exitBuy,
                     char exitSell, int mask) {
    // With two-digit rule and mask the text is 31 characters, which fits the 40-byte buffer.
    // Counting from 1, the rule sits at 11-12, the operation at 13, the magnitude at 24, the keep
    // flag at 26, the exit mode at 27, the exit flags at 28-29 and the mask at 30-31. A rule or
    // mask above 99 takes more digits and shifts every later field.
    char text[40];
    std::snprintf(text, sizeof text, "0000000000%02d%d1020050000%c0%c%c%c%c%02d", rule, operation, magnitude,
                  keep, exitMode, exitBuy, exitSell, mask);
    return text;
}

// One session row, kept as the text the terminal sends; "-" stands where a side has no value.
// start is in Unix seconds, and the five rows are 86400 apart.
struct Session {
    const char* number;
    long start;
    std::string property;
    const char* buyLots;
    const char* sellLots;
    const char* buyTrades;
    const char* sellTrades;
    const char* buyProfit;
    const char* sellProfit;
    const char* hedgeBuy;
    const char* hedgeSell;
    const char* hedgeType;
    const char* profit;
    const char* total;
    const char* engine;
    const char* startSwitch;
};

// Four sessions start in Auto and one in Manual, which feeds the grey and light grey switch cells
// the test counts. The engine numbers 0 to 4 cover the five rows written to MR_Engines.csv.
std::string snapshot() {
    const Session sessions[] = {
        {"1", 1709280000, property(0, 2, '1', '0', '1', '0', '0', 6), "0.20", "0.10", "2", "1", "42.80",
         "-6.10", "-", "0.00", "1", "36.70", "36.70", "0", "Auto"},
        {"2", 1709366400, property(1, 1, '2', '0', '1', '0', '0', 30), "-", "0.30", "-", "3", "-", "-18.45",
         "0.00", "-", "0", "-18.45", "-18.45", "1", "Auto"},
        {"3", 1709452800, property(2, 0, '3', '0', '0', '0', '0', 0), "0.50", "-", "4", "-", "121.00", "-",
         "-", "-", "2", "121.00", "133.10", "2", "Manual"},
        {"4", 1709539200, property(3, 2, '1', '1', '0', '0', '1', 22), "0.10", "0.10", "1", "1", "3.20",
         "-1.40", "-0.80", "2.10", "1", "3.10", "3.10", "3", "Auto"},
        {"5", 1709625600, property(18, 1, '1', '0', '0', '0', '0', 0), "-", "0.05", "-", "1", "-", "0.95",
         "0.00", "-", "0", "0.95", "0.95", "4", "Auto"},
    };
    // Number is 5, matching the five rows that follow.
    std::string text = "*ENGINE " + item("Number", "5") + item("Ask", "1.08734") + item("Bid", "1.08721");
    for (const Session& s : sessions) {
        text += item("Session", s.number) + item("StartDate", std::to_string(s.start)) +
                item("Engine", s.engine) + item("Start", s.startSwitch) + item("BuyLot", s.buyLots) +
                item("SellLot", s.sellLots) + item("NbrBuy", s.buyTrades) + item("NbrSell", s.sellTrades) +
                item("BProfit", s.buyProfit) + item("SProfit", s.sellProfit) +
                item("HedgeBuyProfit", s.hedgeBuy) + item("HedgeSellProfit", s.hedgeSell) +
                item("HedgeType", s.hedgeType) + item("Profit", s.profit) + item("TotalProfit", s.total) +
                item("Property", s.property);
    }
    // The trailer closes the message with "*"; Equity minus Balance, 10296.30 - 10154.00, equals
    // its Profit of 142.30.
    return text + item("Engine", "-1") + item("Profit", "142.30") + item("TotalProfit", "154.40") +
           item("Equity", "10296.30") + item("Balance", "10154.00") + "*";
}

TEST(MainWindowScreenshot, ShowsAConnectedTerminalOnARealXServer) {
    // The test is skipped rather than failed where Xvfb is missing.
    if (!PrivateXServer::available())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
    // The screen is large enough for the base area with both panels beside and below it, which the
    // checks require to be over 1200 by 700.
    PrivateXServer xserver(1600, 1000);
    ASSERT_TRUE(xserver.ok()) << "Xvfb did not report a display";

    // The program's folders: its home with the terminal table, the terminal's own folder with its files, a
    // working folder with the message catalog, and private runtime and settings folders.
    QTemporaryDir root;
    const QString home = root.filePath("home");
    const QString terminal = root.filePath("terminal");
    const QString work = root.filePath("work");
    // Only this port is reused, because the peer connects to the first terminal; the second
    // terminal's port just fills its table row.
    const int port = freePort();
    ASSERT_TRUE(writeFile(home + "/experts/files/MR_Symbols.csv", "EURUSD Live," + QByteArray::number(port) +
                                                                      "\nGBPJPY Demo," +
                                                                      QByteArray::number(freePort()) + "\n"));
    // A header row plus five engines with the same rules, one for each engine number used in the
    // snapshot.
    QByteArray engines =
        "B_NAME,B_OPERATION,B_STARTRULE,B_BUYRULE,B_SELLRULE,B_EXITBUYRULE,B_EXITSELLRULE,B_EXITRULE,B_"
        "ILOT\n";
    for (const char* name : {"Trend", "Range", "Breakout", "Scalper", "Manual"})
        engines += QByteArray(name) + ",BUYSELL,A,B,C,D,E,F,0.10\n";
    ASSERT_TRUE(writeFile(terminal + "/experts/files/MR_Engines.csv", engines));
    ASSERT_TRUE(writeFile(terminal + "/experts/files/MR_Objects.csv",
                          "Number,Kind,Label,Name\n1,0,Moving average,MA\n"));
    ASSERT_TRUE(
        writeFile(terminal + "/experts/files/MR_Signals.csv", "Number,Name,Label\n0,CROSS_UP,crosses up\n"));
    ASSERT_TRUE(writeFile(terminal + "/experts/files/MR_ObjSignals.csv", "Object,Kind,S0\n1,0,1\n"));
    QDir().mkpath(work);
    // The panel runs with work as its working folder, so the message catalog must be there.
    QFile::copy(QString(KT_COMMAND_DIR) + "/kestr.cod", work + "/kestr.cod");
    QDir().mkpath(root.filePath("runtime"));
    // Qt expects XDG_RUNTIME_DIR to be private to its owner (mode 0700).
    QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ChildOptions options;
    // The panel, xdotool and the screenshot helper all use this environment. They reach the
    // private display, and settings go to a private config folder.
    options.environment = {"DISPLAY=" + xserver.display(), "QT_QPA_PLATFORM=xcb",
                           "XDG_RUNTIME_DIR=" + root.filePath("runtime").toStdString(),
                           "XDG_CONFIG_HOME=" + root.filePath("config").toStdString()};
    // In the sanitizer build, system libraries of the X platform keep some memory until exit.
    std::string lsan = "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS;
    // An LSAN_OPTIONS already set is kept, and the suppressions are appended after a colon.
    if (const char* given = std::getenv("LSAN_OPTIONS"))
        lsan = std::string("LSAN_OPTIONS=") + given + ":suppressions=" LSAN_SUPPRESSIONS;
    options.environment.push_back(lsan);
    // Only the panel gets the working folder; the helpers run with the plain options.
    ChildOptions panelOptions = options;
    panelOptions.workingDirectory = work.toStdString();
    ChildProcess panel({std::string(KT_COMMAND_DIR) + "/KT_Command", "--home", home.toStdString()}, panelOptions);
    ASSERT_TRUE(panel.started()) << panel.error();

    Peer peer;
    ASSERT_TRUE(peer.started());
    QString connected;
    // Up to 100 tries 100 ms apart, about 10 s, because the panel may not be listening yet.
    for (int attempt = 0; attempt < 100 && connected != "connected"; ++attempt) {
        connected = peer.connectTo(port);
        if (connected != "connected")
            QTest::qWait(100);
    }
    ASSERT_EQ(connected, "connected") << "KT_Command does not listen on the first terminal's port";
    // Settings go first, and TerminalPath points at the folder holding the CSV tables. Then come
    // INIT, the snapshot, the rule flags and the news. Each send must report "sent".
    ASSERT_EQ(
        peer.send("*SET_PROPERTIES " + item("Sound", "9") + item("News", "true") + item("GraphicSR", "true") +
                  item("GraphicFractals", "false") + item("GraphicPivotD1", "true") +
                  item("GraphicPivotW1", "false") + item("GraphicPivotM1", "false") +
                  item("GraphicFiboD1", "true") + item("GraphicFiboW1", "false") +
                  item("GraphicFiboM1", "false") + item("GraphicMainPanel", "true") +
                  item("Comment", "false") + item("GraphicCS", "true") +
                  item("TerminalPath", terminal.toStdString()) + item("TerminalName", "MetaTrader") + "*"),
        "sent");
    ASSERT_EQ(peer.send("*INIT " + item("AccountName", "Jane Roe") + item("AccountNumber", "880123") +
                        item("StartDate", "2024.03.01 09:30") + "*"),
              "sent");
    ASSERT_EQ(peer.send(snapshot()), "sent");
    ASSERT_EQ(peer.send("*RULEFLAGS " + item("BUY", "1") + item("SELL", "2") + item("BUYSELL", "0") +
                        item("BUY", "65541") + item("SELL", "2") + item("EXIT BUY", "0") +
                        item("EXIT SELL", "8") + "*"),
              "sent");
    ASSERT_EQ(peer.send("*NEWS " + item("Description", "ECB keeps rates unchanged, EUR firm") + "*"), "sent");
    // The trader opens the order panel and the automatic-switch panel with their keys.
    ASSERT_EQ(runToEnd({"xdotool", "search", "--sync", "--name", "^Meridan Panel$", "windowfocus", "--sync", "key",
                        "alt+o", "alt+a"},
                       options),
              0);

    // Screenshots until the panel shows what the terminal sent (its timer passes every 300 ms).
    const auto showsEverything = [](const QImage& shot) {
        // These are the same thresholds as the final expectations, so the waiting stops only once
        // they would pass.
        return shot.width() > 1200 && shot.height() > 700 && countPixels(shot, qRgb(169, 169, 169)) > 1500 &&
               countPixels(shot, qRgb(220, 220, 220)) > 1000 && countPixels(shot, qRgb(0, 255, 0)) > 500 &&
               countPixels(shot, qRgb(255, 255, 240)) > 2000;
    };
    eventually([&] {
        // Removing the file first keeps a picture from an earlier round or run from passing the
        // check.
        std::remove(SCREENSHOT_PATH);
        return runToEnd({SCREENSHOT_HELPER, SCREENSHOT_PATH}, options) == 0 &&
               showsEverything(QImage(SCREENSHOT_PATH));
    });
    // Checked before stop so that an early exit shows the panel's log.
    EXPECT_TRUE(panel.running()) << "KT_Command ended early:\n" << panel.log();
    panel.stop();

    // The picture left by the last successful round is checked again so each failing colour gets
    // its own message.
    QImage shot(SCREENSHOT_PATH);
    ASSERT_FALSE(shot.isNull()) << SCREENSHOT_PATH;
    // The base area with both panels beside and below it.
    EXPECT_GT(shot.width(), 1200);
    EXPECT_GT(shot.height(), 700);
    EXPECT_GT(countPixels(shot, qRgb(169, 169, 169)), 1500) << "grey Auto switch cells";
    EXPECT_GT(countPixels(shot, qRgb(220, 220, 220)), 1000) << "light grey Manual switch cells";
    EXPECT_GT(countPixels(shot, qRgb(0, 255, 0)), 500) << "green rule cells and strip";
    EXPECT_GT(countPixels(shot, qRgb(255, 255, 240)), 2000) << "ivory lot and trade cells";
    // The path is printed so a person can find the picture in the build folder.
    std::printf("screenshot: %s\n", SCREENSHOT_PATH);
}

}  // namespace
