// The main window as a trader sees it, on a private X server (Xvfb, 1600 x 1000) with the fonts of the
// machine: at the default size every title of the session list and of the automatic-switch panel is whole
// (its text, in at most two lines, is no wider than its column, and the column is inside the list's view),
// the order panel is whole inside the window, and a selected row keeps its cell colours. A picture of the
// window stays in the build folder.
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "panel/dialogs/autodialog.h"
#include "panel/ui/ids.h"
#include "panel/ui/panel_windows.h"
#include "testsupport/xserver.h"
#include "ui_test_support.h"

namespace {

using namespace meridan::panel;
using namespace meridan::panel::ui;
using namespace meridan::panel::ui::testing_support;
using meridan::controls::CListCtrlEx;
using meridan::controls::findControl;
namespace ids = meridan::panel::ui::ids;

bool haveDisplay = false;

std::string item(const std::string& key, const std::string& value) {
    return key + " = [" + value + "] ";
}

// Two sessions with long values in every column.
std::string snapshot() {
    std::string text = "*ENGINE " + item("Number", "2") + item("Ask", "151.234") + item("Bid", "151.221");
    const char* properties[] = {"0000000000000210200500001000000006", "0000000000011110200500002000000030"};
    for (int s = 0; s < 2; ++s) {
        text += item("Session", s == 0 ? "1234" : "98") +
                item("StartDate", s == 0 ? "1709280000" : "1709366400") + item("Engine", std::to_string(s)) +
                item("Start", s == 0 ? "Auto" : "Manual") + item("BuyLot", "12.50") +
                item("SellLot", "0.30") + item("NbrBuy", "12") + item("NbrSell", "3") +
                item("BProfit", "-12345.67") + item("SProfit", "2345.60") +
                item("HedgeBuyProfit", "-1234.50") + item("HedgeSellProfit", "987.25") +
                item("HedgeType", "2") + item("Profit", "-10999.57") + item("TotalProfit", "123456.78") +
                item("Property", properties[s]);
    }
    return text + item("Engine", "-1") + item("Profit", "-10999.57") + item("TotalProfit", "123456.78") +
           item("Equity", "98765.43") + item("Balance", "109765.00") + item("NbrLots", "12.80") + "*";
}

// The width a title needs: its widest line when broken at the best space into at most two lines.
int titleTextWidth(const QFontMetrics& metrics, const QString& title) {
    int best = metrics.horizontalAdvance(title);
    for (qsizetype space = title.indexOf(u' '); space >= 0; space = title.indexOf(u' ', space + 1)) {
        best = std::min(best, std::max(metrics.horizontalAdvance(title.left(space)),
                                       metrics.horizontalAdvance(title.mid(space + 1))));
    }
    return best;
}

// Every column title of the list fits its column and every column lies inside the view, without scrolling.
void expectTitlesWhole(const CListCtrlEx& list, const char* name) {
    const QHeaderView* header = list.horizontalHeader();
    const QFontMetrics metrics = header->fontMetrics();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    EXPECT_GE(header->height(), 2 * metrics.height()) << name << ": room for titles in two lines";
    for (int c = 0; c < list.columnCount(); ++c) {
        const QString title = list.columnTitle(c);
        const int text = titleTextWidth(metrics, title);
        EXPECT_GE(list.columnWidth(c), text + 2 * margin)
            << name << " column " << c << " \"" << title.toStdString() << "\": text " << text;
        const int left = header->sectionViewportPosition(c);
        EXPECT_GE(left, 0) << name << " column " << c;
        EXPECT_LE(left + header->sectionSize(c), header->viewport()->width())
            << name << " column " << c << " \"" << title.toStdString() << "\" is outside the view";
        // Cell texts are whole too.
        for (int row = 0; row < list.rowCount(); ++row) {
            EXPECT_LE(list.fontMetrics().horizontalAdvance(list.text(row, c)), list.columnWidth(c))
                << name << " row " << row << " column " << c;
        }
    }
}

class LayoutOnX : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveDisplay)
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup-deps installs it)";
    }
};

TEST_F(LayoutOnX, DefaultSizeShowsEveryTitleAndTheOrderPanelWhole) {
    PanelFixture panel({"EURUSD Live,5001", "USDJPY Demo,5002"}, panelWindows());
    CMainDialog& window = *panel.window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto connection = panel.link->connect(5001);
    ASSERT_EQ(panel.link->receive(connection, snapshot()), 1);
    CListCtrlEx* sessions = window.page(0)->sessionList();
    ASSERT_EQ(sessions->rowCount(), 2);
    QApplication::processEvents();

    // The base window alone: the session list.
    expectTitlesWhole(*sessions, "session list");
    EXPECT_EQ(sessions->horizontalScrollBar()->maximum(), 0) << "no sideways scrolling";
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << "the window fits the screen";

    // With the order panel: it is whole inside the window, every control of it.
    findControl<QPushButton>(&window, ids::kOrderPanelToggle)->click();
    QWidget* order = window.orderPanel();
    ASSERT_NE(order, nullptr);
    WAIT_TRUE(window.rect().contains(QRect(order->mapTo(&window, QPoint(0, 0)), order->size())), 5000);
    for (QWidget* child : order->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(order))
            continue;
        const QRect inWindow(child->mapTo(&window, QPoint(0, 0)), child->size());
        EXPECT_TRUE(window.rect().contains(inWindow))
            << child->metaObject()->className() << " " << child->accessibleName().toStdString() << " "
            << child->objectName().toStdString() << " is cut off";
    }
    EXPECT_TRUE(screen.contains(window.frameGeometry()));

    // With the automatic-switch panel as well: its titles are whole.
    findControl<QPushButton>(&window, ids::kAutoPanelToggle)->click();
    auto* autoPanel = qobject_cast<CAutoDialog*>(window.autoPanel());
    ASSERT_NE(autoPanel, nullptr);
    WAIT_TRUE(window.rect().contains(QRect(autoPanel->mapTo(&window, QPoint(0, 0)), autoPanel->size())),
              5000);
    expectTitlesWhole(*autoPanel->engineList(), "automatic-switch panel");
    EXPECT_TRUE(screen.contains(window.frameGeometry()));

    // A selected row keeps its colours: the grey of an automatic switch shows through the selection.
    sessions->selectRow(0);
    QApplication::processEvents();
    const int row = 0;
    const int column = 4;  // "Start Automatic"
    const QColor cell = sessions->backgroundAt(row, column);
    const QRect rect = sessions->visualRect(sessions->model()->index(row, column));
    const QImage shot = sessions->viewport()->grab().toImage();
    const QColor middle = shot.pixelColor(rect.center() * shot.devicePixelRatio());
    const QColor highlight = sessions->palette().color(QPalette::Highlight);
    EXPECT_LT(std::abs(middle.red() - cell.red()) + std::abs(middle.green() - cell.green()) +
                  std::abs(middle.blue() - cell.blue()),
              std::abs(highlight.red() - cell.red()) + std::abs(highlight.green() - cell.green()) +
                  std::abs(highlight.blue() - cell.blue()))
        << "the selected cell is closer to its own colour than to the selection colour";
    EXPECT_NE(middle.rgb(), highlight.rgb());

    const QImage picture = window.grab().toImage();
    ASSERT_TRUE(picture.save(QStringLiteral(SCREENSHOT_PATH)));
    std::printf("screenshot: %s\n", SCREENSHOT_PATH);
}

}  // namespace

// The application runs on the private X server, so the fonts and the style are those a person would see.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::optional<meridan::testsupport::PrivateXServer> xserver;
    // Listing the tests (at build time) needs no display.
    if (!GTEST_FLAG_GET(list_tests) && meridan::testsupport::PrivateXServer::available()) {
        xserver.emplace(1600, 1000);
        haveDisplay = xserver->ok();
    }
    if (haveDisplay) {
        qputenv("DISPLAY", QByteArray::fromStdString(xserver->display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
