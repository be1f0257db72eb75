// Shows the main window on the X display with two terminals, one of them connected and reporting its
// settings, account, sessions, rule flags and a news text, and saves a picture of the window as the X server
// shows it.
//   panel_ui_screenshot_helper OUT.png
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>

#include <QPushButton>

#include "controls/controlid.h"
#include "panel/ui/ids.h"
#include "panel/ui/maindialog.h"
#include "panel/ui/panel_windows.h"
#include "ui_test_support.h"

using namespace meridan::panel;
using namespace meridan::panel::ui;
using namespace meridan::panel::ui::testing_support;
namespace ids = meridan::panel::ui::ids;

namespace {

std::string item(const std::string& key, const std::string& value) {
    return key + " = [" + value + "] ";
}

// An "ENGINE" "Property" text: start rule, operation, hedge magnitude, keep-buy-sell, exit mode, exit flags
// and switch mask at their fixed positions.
std::string property(int rule, int operation, char magnitude, char keep, char exitMode, char exitBuy,
                     char exitSell, int mask) {
    char text[40];
    std::snprintf(text, sizeof text, "0000000000%02d%d1020050000%c0%c%c%c%c%02d", rule, operation, magnitude,
                  keep, exitMode, exitBuy, exitSell, mask);
    return text;
}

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
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // The terminal's own folder with its engines file and catalogs.
    QTemporaryDir terminal;
    const auto write = [&](const QString& name, QByteArray lines) {
        QDir(terminal.path()).mkpath("experts/files");
        QFile file(terminal.filePath("experts/files/" + name));
        return file.open(QIODevice::WriteOnly) && file.write(lines.replace("\n", "\r\n")) >= 0;
    };
    QByteArray engines = "B_NAME,B_OPERATION,B_STARTRULE\n";
    for (const char* name : {"Trend", "Range", "Breakout", "Scalper", "Manual"})
        engines += QByteArray(name) + ",BUYSELL,A,B,C,D,E,F,0.10\n";
    write("MR_Engines.csv", engines);
    write("MR_Objects.csv", "Number,Kind,Label,Name\n1,0,Moving average,MA\n");
    write("MR_Signals.csv", "Number,Name,Label\n0,CROSS_UP,crosses up\n");
    write("MR_ObjSignals.csv", "Object,Kind,S0\n1,0,1\n");

    PanelFixture panel({"EURUSD Live,5001", "GBPJPY Demo,5002"}, panelWindows());
    CMainDialog& window = *panel.window;
    const auto connection = panel.link->connect(5001);
    FakeLink& link = *panel.link;

    link.receive(connection, "*SET_PROPERTIES " + item("Sound", "9") + item("News", "true") +
                                 item("GraphicSR", "true") + item("GraphicFractals", "false") +
                                 item("GraphicPivotD1", "true") + item("GraphicPivotW1", "false") +
                                 item("GraphicPivotM1", "false") + item("GraphicFiboD1", "true") +
                                 item("GraphicFiboW1", "false") + item("GraphicFiboM1", "false") +
                                 item("GraphicMainPanel", "true") + item("Comment", "false") +
                                 item("GraphicCS", "true") +
                                 item("TerminalPath", terminal.path().toStdString()) + "*");
    link.receive(connection, "*INIT " + item("AccountName", "Jane Roe") + item("AccountNumber", "880123") +
                                 item("StartDate", "2024.03.01 09:30") + "*");
    // Rule, operation, direction ... exit flags, switch mask (see the "Property" layout).
    const Session sessions[] = {
        {"1", 1709280000, property(0, 2, '1', '0', '1', '0', '0', 6), "0.20", "0.10", "2", "1", "42.80",
         "-6.10", "-", "0.00", "1", "36.70", "36.70", "0"},
        {"2", 1709366400, property(1, 1, '2', '0', '1', '0', '0', 30), "-", "0.30", "-", "3", "-", "-18.45",
         "0.00", "-", "0", "-18.45", "-18.45", "1"},
        {"3", 1709452800, property(2, 0, '3', '0', '0', '0', '0', 0), "0.50", "-", "4", "-", "121.00", "-",
         "-", "-", "2", "121.00", "133.10", "2"},
        {"4", 1709539200, property(3, 2, '1', '1', '0', '0', '1', 22), "0.10", "0.10", "1", "1", "3.20",
         "-1.40", "-0.80", "2.10", "1", "3.10", "3.10", "3"},
        {"5", 1709625600, property(18, 1, '1', '0', '0', '0', '0', 0), "-", "0.05", "-", "1", "-", "0.95",
         "0.00", "-", "0", "0.95", "0.95", "4"},
    };
    std::string engine = "*ENGINE " + item("Number", "5") + item("Ask", "1.08734") + item("Bid", "1.08721");
    for (const Session& s : sessions) {
        engine += item("Session", s.number) + item("StartDate", std::to_string(s.start)) +
                  item("Engine", s.engine) + item("Start", s.number[0] == '3' ? "Manual" : "Auto") +
                  item("BuyLot", s.buyLots) + item("SellLot", s.sellLots) + item("NbrBuy", s.buyTrades) +
                  item("NbrSell", s.sellTrades) + item("BProfit", s.buyProfit) +
                  item("SProfit", s.sellProfit) + item("HedgeBuyProfit", s.hedgeBuy) +
                  item("HedgeSellProfit", s.hedgeSell) + item("HedgeType", s.hedgeType) +
                  item("Profit", s.profit) + item("TotalProfit", s.total) + item("Property", s.property);
    }
    engine += item("Engine", "-1") + item("Profit", "142.30") + item("TotalProfit", "154.40") +
              item("Equity", "10296.30") + item("Balance", "10154.00") + "*";
    link.receive(connection, engine);
    link.receive(connection, "*RULEFLAGS " + item("BUY", "1") + item("SELL", "2") + item("BUYSELL", "0") +
                                 item("BUY", "65541") + item("SELL", "2") + item("EXIT BUY", "0") +
                                 item("EXIT SELL", "8") + "*");
    link.receive(connection, "*NEWS " + item("Description", "ECB keeps rates unchanged, EUR firm") + "*");

    window.show();
    // The trader opens both panels.
    using meridan::controls::findControl;
    findControl<QPushButton>(&window, ids::kOrderPanelToggle)->click();
    findControl<QPushButton>(&window, ids::kAutoPanelToggle)->click();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    QTest::qWait(500);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    for (const Box& box : panel.boxes)
        std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
    return 0;
}
