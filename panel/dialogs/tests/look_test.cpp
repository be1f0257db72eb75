// Renders each dialog with a trader's typical data into a picture in the build folder, for a person to look
// at, and checks that the colours the dialogs decide are the ones drawn.
#include "panel/dialogs/autodialog.h"
#include "panel/dialogs/orderdialog.h"
#include "panel/dialogs/tradedialog.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "dialog_test_support.h"
#include "panel/dialogs/ids.h"

using namespace meridan::panel;
using namespace meridan::panel::testing_support;
using meridan::controls::findControl;
using meridan::designer::EngineRecord;

namespace {

// Builds the picture's file name inside DIALOG_PICTURE_DIR, which the build supplies, so a rerun
// overwrites the previous picture of the same name rather than adding a new one.
QString picturePath(const char* name) {
    return QStringLiteral(DIALOG_PICTURE_DIR "/%1.png").arg(QString::fromLatin1(name));
}

// The picture of a widget, saved under name; the colour at a point of one of its children.
QImage save(QWidget* widget, const char* name) {
    // Lets pending layout and paint events run first, so the grab shows the texts and colours the
    // received terminal texts produced rather than a window still being laid out.
    QApplication::processEvents();
    const QPixmap pixmap = widget->grab();
    // A failed save is recorded as a failure but does not stop the test, so the colour check below
    // still runs on the grabbed image.
    EXPECT_TRUE(pixmap.save(picturePath(name))) << name;
    return pixmap.toImage();
}

QColor colourInside(const QImage& image, const QWidget* window, const QWidget* child,
                    QPoint offset = {3, 3}) {
    // The child's offset is mapped into the window's coordinates because the image was grabbed
    // from the window; the default 3,3 samples just inside the child's top-left corner.
    return image.pixelColor(child->mapTo(window, offset));
}

class Look : public PanelFixture {};

TEST_F(Look, OrderPanel) {
    OrderDialog panel(model);
    // INIT then ENGINE go through the model as if sent by the page 0 terminal, and the panel shows
    // what the model received.
    receive("*INIT AccountName = [J. Smith] AccountNumber = [40123] StartDate = [2024.03.04 09:15:00] *");
    receive(
        "*ENGINE Ask = [1.30012] Bid = [1.30000] Engine = [-1] Profit = [-12.40] TotalProfit = [318.75] "
        "Equity = [10318.75] FreeMargin = [9870.20] Balance = [10000.00] NbrLots = [0.45] *");
    panel.resize(panel.sizeHint());
    panel.show();
    const QImage image = save(&panel, "order_panel");
    auto* profit = findControl<QLabel>(&panel, ids::order::kProfit);
    ASSERT_NE(profit, nullptr);
    // The sampled point is expected to fall on the label's filled background rather than its text,
    // so this checks that the background the dialog sets is the one actually painted.
    EXPECT_EQ(colourInside(image, &panel, profit), QColor(Qt::black));
}

TEST_F(Look, TradeDialog) {
    auto session = std::make_shared<SessionRecord>();
    for (auto [slotNumber, text] : {std::pair{slot::kSession, "7"},
                                    {slot::kBuyLots, "1.20"},
                                    {slot::kBuyAverage, "1.30710"},
                                    {slot::kBuyProfit, "-61.40"},
                                    {slot::kSellLots, "0.60"},
                                    {slot::kSellAverage, "1.29880"},
                                    {slot::kSellProfit, "8.75"}})
        session->setSlot(slotNumber, text);
    // The session and both prices are stored in page 0 before the dialog is built, so the dialog
    // finds them when it is constructed.
    model.page(0).info.sessions.push_back(session);
    model.page(0).ask = "1.30012";
    model.page(0).bid = "1.30000";
    CTradeDialog dialog(model, 0, session);
    receive(
        "*DATA = [7 0 71 81234 1709543700 0 0.40 EURUSD 1.31020 0 0 1.30012 -2.80 -0.35 -40.32]"
        "[7 0 71 81240 1709547300 0 0.80 EURUSD 1.30555 0 0 1.30012 -5.60 -0.70 -43.44]"
        "[7 0 111 81251 1709550900 1 0.60 EURUSD 1.29880 0 0 1.30000 -4.20 0.12 -7.20]"
        "[7 1 71 81199 1709540100 0 0.30 EURUSD 1.30900 0 0 1.31100 -2.10 0 60.00]*");
    // Asks the dialog to recompute its figures after the DATA text has delivered the session's
    // order records.
    dialog.updateFigures();
    dialog.resize(dialog.sizeHint());
    dialog.show();
    const QImage image = save(&dialog, "trade_dialog");
    auto* lots = findControl<QLabel>(&dialog, ids::trade::kBuyLots);
    ASSERT_NE(lots, nullptr);
    EXPECT_EQ(colourInside(image, &dialog, lots), QColor(169, 169, 169));
}

TEST_F(Look, AutoSwitchPanel) {
    auto& engines = model.page(0).info.engines;
    for (auto [rule, operation] : {std::pair{"A", "BUY"},
                                   {"A", "SELL"},
                                   {"B", "BUYSELL"},
                                   {"C", "BUY"},
                                   {"D", "SELL"},
                                   {"S", "BUYSELL"}})
        engines.push_back(EngineRecord::newEngine(rule, operation));
    CAutoDialog panel(model);
    // ENGINEFLAGS lists one pair per engine, six in all, matching the six engines added above.
    receive("*ENGINEFLAGS Flags = [31/0 5/0 3/0 0/0 24/0 31/0 ] *");
    receive("*RULEFLAGS BUY = [1] SELL = [8] BUYSELL = [2] H SELL = [4] EXIT BUY = [1] *");
    // A fixed height keeps the picture's size the same from run to run whatever the list's size
    // hint is.
    panel.resize(panel.sizeHint().width(), 260);
    panel.show();
    QApplication::processEvents();
    auto* list = panel.engineList();
    // An editor is open on row 4 in the picture, and endEdit at the end closes it again.
    ASSERT_TRUE(list->beginEdit(4, autocolumn::kHedge));
    const QImage image = save(&panel, "auto_panel");
    const QPoint autoCell =
        list->visualRect(list->model()->index(0, autocolumn::kExit)).topLeft() + QPoint(3, 3);
    // The cell rectangle is in the viewport's coordinates, so it is mapped through the viewport to
    // the panel whose image was grabbed.
    EXPECT_EQ(image.pixelColor(list->viewport()->mapTo(&panel, autoCell)), QColor(169, 169, 169));
    list->endEdit(false);
}

}  // namespace
