/*
 * Builds and refreshes a trade dialog for one page and session of the panel model. The dialog has
 * an order list, a Buy group and a Sell group, and OK and Cancel buttons that only close it. Each
 * group holds a pip-distance box, target and volume figures, an order button, and the session's
 * profit and lots labels. The dialog registers itself with the model while it lives. A timer and
 * every distance change call updateFigures, which feeds the session, the page's ask and bid, and
 * both distance texts to computeTradeFigures. placeOrder sends the volume on display, setSession
 * points the dialog at another session, and showOrders rebuilds the list from order records.
 */
#include "panel/dialogs/tradedialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "panel/dialogs/ids.h"
#include "qtcolour.h"
#include "wholenumber.h"

namespace meridan::panel {

namespace {

using controls::setControlId;

// Creates the object with make_unique and releases it at once, so the caller gets a raw pointer it
// must hand to a Qt parent or layout, which then deletes it.
template <class T, class... Args>
T* make(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// Tags the widget with a control id and returns the same pointer, so creating and tagging fit in
// one expression.
template <class T>
T* numbered(T* widget, int id) {
    setControlId(widget, id);
    return widget;
}

// Used both as the list's item height and as the unit of its minimum height: 8 rows give 160
// pixels.
constexpr int kRowHeight = 20;

// Read-only figure display: a sunken panel with right-aligned text that keeps at least 90 pixels
// of width however short the figure is.
QLabel* figureLabel(int id) {
    auto* label = numbered(make<QLabel>(), id);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMargin(2);
    label->setMinimumWidth(90);
    return label;
}

// A figure label that is also bold and painted black on kTradeLabelBackground; updateFigures later
// repaints the profit labels' text colour from each profit value.
QLabel* sessionLabel(int id) {
    auto* label = figureLabel(id);
    // Green on grey needs the weight to be read at a glance.
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    paintLabel(label, dialogcolour::kBlack, kTradeLabelBackground);
    return label;
}

}  // namespace

// Default formatter for order times: converts seconds since the epoch to local time and prints it
// in the current locale's short format.
std::string localOrderTime(std::int64_t secondsSince1970) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(secondsSince1970);
    return QLocale().toString(time, QLocale::ShortFormat).toStdString();
}

CTradeDialog::CTradeDialog(PanelModel& model, std::size_t page, std::shared_ptr<SessionRecord> session,
                           QWidget* owner)
    : QDialog(owner), model_(model), page_(page), session_(session), formatTime_(localOrderTime) {
    setControlId(this, IDD);
    // Closing deletes the dialog, so the destructor's unregistering from the model happens on
    // every close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Dialog"));

    orders_ = numbered(make<controls::CListCtrlEx>(), ids::trade::kOrderList);
    orders_->setAccessibleName(QStringLiteral("Orders"));
    orders_->setFullRowSelect(true);
    orders_->setCheckBoxes(true);
    orders_->setGridLines(true);
    orders_->setItemHeight(kRowHeight);
    // Takes titles, widths and sort modes from orderColumns() by index, so that table must have at
    // least kOrderColumnCount entries; each column's sort toggles on repeated clicks.
    for (int c = 0; c < kOrderColumnCount; ++c) {
        const OrderColumn& column = orderColumns()[static_cast<std::size_t>(c)];
        orders_->insertColumn(c, toQString(column.title), Qt::AlignHCenter, column.width);
        orders_->setColumnSort(c, column.sort, controls::kSortToggle);
    }
    // The minimum width is read after fitting, so it covers the fitted columns plus the frame on
    // both sides plus 20 pixels. For example, columns summing to 600 with a 1-pixel frame give
    // 622.
    orders_->fitColumnsToContents();
    int listWidth = 0;
    for (int c = 0; c < kOrderColumnCount; ++c)
        listWidth += orders_->columnWidth(c);
    orders_->setMinimumSize(listWidth + 2 * orders_->frameWidth() + 20, 8 * kRowHeight);

    auto* sides = make<QHBoxLayout>();
    sides->setSpacing(10);
    sides->addWidget(buildSide(Side::Buy));
    sides->addWidget(buildSide(Side::Sell));
    sides->addStretch(1);

    // No default button: Enter in a distance box must not close the dialog.
    auto* ok = numbered(make<QPushButton>(QStringLiteral("OK")), ids::trade::kOk);
    auto* cancel = numbered(make<QPushButton>(QStringLiteral("Cancel")), ids::trade::kCancel);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    auto* buttons = make<QHBoxLayout>();
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // Nothing waits to be applied: OK and Cancel both close the dialog.
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);

    // Built with the dialog as its parent, this becomes the dialog's top layout; stretch 1 gives
    // the order list all the extra height.
    auto* layout = make<QVBoxLayout>(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(orders_, 1);
    layout->addLayout(sides);
    layout->addLayout(buttons);

    // Registers this dialog with the model; the destructor sets the registration back to null, so
    // the model's pointer lasts only as long as the dialog.
    model_.setTradeDialog(this);
    // The timer refreshes the figures every kTimerPeriodMs, and the direct call fills them at once
    // instead of after the first period.
    connect(&timer_, &QTimer::timeout, this, &CTradeDialog::updateFigures);
    timer_.start(kTimerPeriodMs);
    updateFigures();
}

CTradeDialog::~CTradeDialog() {
    model_.setTradeDialog(nullptr);
}

// Builds one side's group box. Grid row 0 holds the headings; row 1 holds the distance box,
// target, volume and the order button; row 2 holds a caption spanning two columns; row 3 holds
// profit and lots. Its widgets are stored into the buy or sell members only at the end.
QWidget* CTradeDialog::buildSide(Side side) {
    const bool buySide = side == Side::Buy;
    auto* box = make<QGroupBox>(buySide ? QStringLiteral("Buy") : QStringLiteral("Sell"));
    auto* grid = make<QGridLayout>(box);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    auto* distance =
        numbered(make<QComboBox>(), buySide ? ids::trade::kBuyDistance : ids::trade::kSellDistance);
    // Editable, so the trader can type a distance. NoInsert keeps typed values out of the preset
    // list, and the length limit and validator allow only whole numbers of up to
    // kDistanceMaxLength characters, with no upper value.
    distance->setEditable(true);
    distance->setInsertPolicy(QComboBox::NoInsert);
    for (std::string_view d : pipDistances())
        distance->addItem(toQString(d));
    distance->setCurrentIndex(0);
    distance->lineEdit()->setMaxLength(static_cast<int>(kDistanceMaxLength));
    distance->setValidator(make<WholeNumberValidator>(kDistanceMaxLength, std::nullopt, distance));
    distance->setMinimumWidth(70);
    const QString sideName = buySide ? QStringLiteral("Buy") : QStringLiteral("Sell");
    distance->setAccessibleName(sideName + QStringLiteral(" pips distance"));
    // Any text change, typed or picked from the list, recomputes the figures at once, without
    // waiting for the timer.
    connect(distance, &QComboBox::currentTextChanged, this, &CTradeDialog::updateFigures);

    QFont targetFont(QStringLiteral("Arial"), 11, QFont::Bold);
    auto* target = figureLabel(buySide ? ids::trade::kBuyTarget : ids::trade::kSellTarget);
    target->setFont(targetFont);
    auto* volume = figureLabel(buySide ? ids::trade::kBuyVolume : ids::trade::kSellVolume);
    target->setAccessibleDescription(sideName + QStringLiteral(" target"));
    volume->setAccessibleDescription(sideName + QStringLiteral(" volume"));
    auto* order = numbered(make<QPushButton>(buySide ? QStringLiteral("Buy") : QStringLiteral("Sell")),
                           buySide ? ids::trade::kBuy : ids::trade::kSell);
    order->setAutoDefault(false);
    // The lambda captures the side, so both order buttons share placeOrder.
    connect(order, &QPushButton::clicked, this, [this, side] { placeOrder(side); });

    auto* profit = sessionLabel(buySide ? ids::trade::kBuyProfit : ids::trade::kSellProfit);
    auto* lots = sessionLabel(buySide ? ids::trade::kBuyLots : ids::trade::kSellLots);
    profit->setAccessibleDescription(sideName + QStringLiteral(" profit-loss"));
    lots->setAccessibleDescription(sideName + QStringLiteral(" number of lots"));

    grid->addWidget(make<QLabel>(QStringLiteral("Pips Distance")), 0, 0);
    grid->addWidget(distance, 1, 0);
    grid->addWidget(make<QLabel>(QStringLiteral("Target")), 0, 1);
    grid->addWidget(target, 1, 1);
    grid->addWidget(make<QLabel>(QStringLiteral("Volume")), 0, 2);
    grid->addWidget(volume, 1, 2);
    grid->addWidget(order, 1, 3);
    grid->addWidget(make<QLabel>(buySide ? QStringLiteral("BUY (Profit-Loss / Nbr Lots)")
                                         : QStringLiteral("SELL (Profit-Loss / Nbr Lots)")),
                    2, 0, 1, 2);
    grid->addWidget(profit, 3, 0, 1, 1);
    grid->addWidget(lots, 3, 1, 1, 1);

    (buySide ? buyDistance_ : sellDistance_) = distance;
    (buySide ? buyTarget_ : sellTarget_) = target;
    (buySide ? buyVolume_ : sellVolume_) = volume;
    (buySide ? buy_ : sell_) = order;
    (buySide ? buyProfit_ : sellProfit_) = profit;
    (buySide ? buyLots_ : sellLots_) = lots;
    return box;
}

// Points the dialog at another page and session, refreshes the figures first, then restores it if
// minimized, or shows it, and brings it to the front with focus.
void CTradeDialog::setSession(std::size_t page, std::shared_ptr<SessionRecord> session) {
    page_ = page;
    session_ = session;
    updateFigures();
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

// Both sides must exist before their widgets are read; between the two buildSide calls, only the
// buy pointers are set.
void CTradeDialog::updateFigures() {
    if (buyDistance_ == nullptr || sellDistance_ == nullptr)
        return;  // still being built
    const auto session = session_.lock();
    const bool pageExists = page_ < model_.pageCount();
    // With no live session, or with a page index that the model no longer has, targets and volumes
    // are cleared and both order buttons are disabled; the profit and lots labels keep their last
    // text.
    if (!session || !pageExists) {
        for (QLabel* label : {buyTarget_, sellTarget_, buyVolume_, sellVolume_})
            label->clear();
        buy_->setEnabled(false);
        sell_->setEnabled(false);
        return;
    }
    const std::string& buyProfit = session->slot(slot::kBuyProfit);
    const std::string& sellProfit = session->slot(slot::kSellProfit);
    buyProfit_->setText(toQString(buyProfit));
    sellProfit_->setText(toQString(sellProfit));
    buyLots_->setText(toQString(session->slot(slot::kBuyLots)));
    sellLots_->setText(toQString(session->slot(slot::kSellLots)));
    // Only the text colour follows the profit value; the background stays kTradeLabelBackground.
    paintLabel(buyProfit_, sessionProfitColour(buyProfit), kTradeLabelBackground);
    paintLabel(sellProfit_, sessionProfitColour(sellProfit), kTradeLabelBackground);

    const TerminalPage& page = model_.page(page_);
    // The raw distance texts go to computeTradeFigures, which decides targets, volumes and whether
    // each side's order button is enabled.
    const TradeFigures figures =
        computeTradeFigures(*session, page.ask, page.bid, toStdString(buyDistance_->currentText()),
                            toStdString(sellDistance_->currentText()));
    buyTarget_->setText(toQString(figures.buy.target));
    sellTarget_->setText(toQString(figures.sell.target));
    buyVolume_->setText(toQString(figures.buy.volume));
    sellVolume_->setText(toQString(figures.sell.volume));
    buy_->setEnabled(figures.buy.orderEnabled);
    sell_->setEnabled(figures.sell.orderEnabled);
}

// Repeats the checks at click time, because the session or page can be gone since the last
// refresh; a disabled button also sends nothing. The order goes out on the connection of the
// page's terminal.
void CTradeDialog::placeOrder(Side side) {
    // The volume sent is the one the trader sees.
    const auto session = session_.lock();
    QPushButton* button = side == Side::Buy ? buy_ : sell_;
    if (!session || !button->isEnabled() || page_ >= model_.pageCount())
        return;
    const QLabel* volume = side == Side::Buy ? buyVolume_ : sellVolume_;
    model_.sendOn(model_.page(page_).info.connection,
                  tradeOrderCommand(side, *session, toStdString(volume->text())));
}

// Updates are off while the list is rebuilt, and every row is deleted and then reinserted in
// record order. Closed orders use the kClosedOrder and black row colours, and other rows use
// kOrderRow with a default QColor. Hedge orders also recolour their order-type cell.
void CTradeDialog::showOrders(const std::vector<OrderRecord>& records) {
    orders_->setUpdatesEnabled(false);
    orders_->deleteAllRows();
    for (const OrderRecord& record : records) {
        const OrderRow row = presentOrder(record, formatTime_);
        const int at = orders_->insertRow(orders_->rowCount());
        for (std::size_t k = 0; k < row.texts.size(); ++k)
            orders_->setText(at, static_cast<int>(k), toQString(row.texts[k]));
        if (row.closed) {
            orders_->setRowColors(at, toQColor(dialogcolour::kClosedOrder), toQColor(dialogcolour::kBlack));
        } else {
            orders_->setRowColors(at, toQColor(dialogcolour::kOrderRow), QColor());
        }
        if (row.hedge) {
            orders_->setCellColors(at, kOrderTypeColumn, toQColor(dialogcolour::kHedgeOrder),
                                   toQColor(colour::kWhite));
        }
    }
    orders_->setUpdatesEnabled(true);
}

}  // namespace meridan::panel
