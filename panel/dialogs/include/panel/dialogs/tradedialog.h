#pragma once
// The trade dialog: the orders of one session, and for a distance in pips on either side the target price and
// the volume that, traded now, moves that side's average price to the target, with the order that does it.
// The panel's logic names members "signals"; it comes before Qt, whose keyword macros would rewrite them.
#include "panel/dialogs/trade_logic.h"
#include "panel/panel_model.h"
#include "panel/receivers.h"

#include <QDialog>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace meridan::controls {
class CListCtrlEx;
}

namespace meridan::panel {

class CTradeDialog : public QDialog, public TradeDialog {
    Q_OBJECT

  public:
    static constexpr int IDD = 175;
    static constexpr int kTimerPeriodMs = 300;

    // Shows session `session` of terminal page `page`: its prices come from that page and its orders go to
    // that page's terminal. A top-level window owned by `owner`; it deletes itself when closed (OK, Cancel or
    // the title bar) and is the model's trade dialog while it exists (there is one at a time).
    CTradeDialog(PanelModel& model, std::size_t page, std::shared_ptr<SessionRecord> session,
                 QWidget* owner = nullptr);
    ~CTradeDialog() override;

    // "Orders" on another session while the dialog is open: the dialog shows that session from now on (its
    // order rows stay until the next "DATA") and comes to the front.
    void setSession(std::size_t page, std::shared_ptr<SessionRecord> session);
    std::size_t page() const { return page_; }
    // Empty once a snapshot of the terminal has dropped the session.
    std::shared_ptr<SessionRecord> session() const { return session_.lock(); }

    // What the 300 ms timer does: session labels, targets, volumes and the enabling of Buy and Sell. While
    // the session is gone, targets and volumes are empty and neither order can be placed.
    void updateFigures();

    // How the "Time" column shows an open time; by default the user's short date and time.
    void setTimeFormatter(OrderTimeFormatter formatter) { formatTime_ = std::move(formatter); }

    // TradeDialog: the answer to "DATA" replaces every row.
    void showOrders(const std::vector<OrderRecord>& records) override;

  private:
    QWidget* buildSide(Side side);
    void placeOrder(Side side);

    PanelModel& model_;
    std::size_t page_;
    std::weak_ptr<SessionRecord> session_;
    OrderTimeFormatter formatTime_;
    QTimer timer_;
    controls::CListCtrlEx* orders_ = nullptr;
    QComboBox* buyDistance_ = nullptr;
    QComboBox* sellDistance_ = nullptr;
    QLabel* buyTarget_ = nullptr;
    QLabel* sellTarget_ = nullptr;
    QLabel* buyVolume_ = nullptr;
    QLabel* sellVolume_ = nullptr;
    QLabel* buyProfit_ = nullptr;
    QLabel* sellProfit_ = nullptr;
    QLabel* buyLots_ = nullptr;
    QLabel* sellLots_ = nullptr;
    QPushButton* buy_ = nullptr;
    QPushButton* sell_ = nullptr;
};

// The default "Time" text: local date and time in the user's short format.
std::string localOrderTime(std::int64_t secondsSince1970);

}  // namespace meridan::panel
