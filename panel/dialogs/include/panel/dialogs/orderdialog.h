#pragma once
// The order panel: the strip under the main window's tabs that places market orders, exits, hedges and
// releases all positions by side, and shows the account and the current prices of the selected terminal.
// The panel's logic names members "signals"; it comes before Qt, whose keyword macros would rewrite them.
#include "panel/dialogs/order_logic.h"
#include "panel/panel_model.h"
#include "panel/receivers.h"

#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "controls/volumecombobox.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace meridan::controls {
class CNumSpinCtrl;
}

namespace meridan::panel {

class OrderDialog : public QWidget, public OrderPanel, public controls::VolumeComboOwner {
    Q_OBJECT

  public:
    static constexpr int IDD = 132;

    // Windows the panel's buttons open. Their buttons stay disabled until the host gives an opener.
    enum class Window { Designer, EnginesList, EngineEditor, SignalFilters, RuleEditor };

    // Sends every command to the model's selected terminal. The panel registers itself as the model's order
    // panel while it exists (there is one at a time) and starts with the selected page's texts.
    explicit OrderDialog(PanelModel& model, QWidget* parent = nullptr);
    ~OrderDialog() override;

    // Every label from one page: account identity and values, and prices (on a tab change).
    void showTerminal(const TerminalPage& page);

    // What a window button (and its entry in the designer button's context menu) does; the host opens its
    // window only when it is not open already. An empty function disables the buttons again.
    void setWindowOpener(Window which, std::function<void()> open);

    // Address the "Forum" link opens with the system's handler.
    void setForumAddress(const QUrl& address);
    QUrl forumAddress() const { return forumAddress_; }

    // Commands 1028 and 1040 (also in the panel's context menu).
    void suspendAll();
    void resumeAll();

    const OrderReadiness& readiness() const { return readiness_; }

    // OrderPanel
    void showAccountIdentity(std::string_view name, std::string_view number,
                             std::string_view startDate) override;
    void showAccountValue(AccountValue which, std::string_view text) override;
    void showPrices(std::string_view ask, std::string_view bid) override;

    // controls::VolumeComboOwner
    void setVolumeValid(bool valid) override;
    bool stopLossPresent() const override;
    bool takeProfitPresent() const override;
    void setOrderButtonsEnabled(bool enabled) override;

  private:
    QWidget* buildOrderBox();
    QWidget* buildExitBox();
    QWidget* buildHedgeBox();
    QWidget* buildAccountBox();
    QWidget* buildAboutBox();
    void placeOrder(Side side);
    void exitAll(AllSides sides);
    ProfitFilter profitFilter() const;
    void protectionEdited(bool stopLoss, const QString& text);
    void send(const std::string& command);

    PanelModel& model_;
    OrderReadiness readiness_;
    controls::CVolumeComboBox* volume_ = nullptr;
    QLineEdit* stopLoss_ = nullptr;
    QLineEdit* takeProfit_ = nullptr;
    controls::CNumSpinCtrl* stopLossSpin_ = nullptr;
    controls::CNumSpinCtrl* takeProfitSpin_ = nullptr;
    QPushButton* buy_ = nullptr;
    QPushButton* sell_ = nullptr;
    QLabel* bid_ = nullptr;
    QLabel* ask_ = nullptr;
    QButtonGroup* filter_ = nullptr;
    QLabel* accountName_ = nullptr;
    QLabel* startDate_ = nullptr;
    QLabel* accountNumber_ = nullptr;
    std::array<QLabel*, 6> values_{};  // by AccountValue
    QLabel* forumLink_ = nullptr;
    QUrl forumAddress_;
    std::array<std::function<void()>, 5> openers_;
    std::array<std::vector<QAbstractButton*>, 5> windowButtons_;
    std::array<QAction*, 5> windowActions_{};  // the designer button's context menu; none for the designer
};

// Default address of the trader's forum.
inline constexpr char kDefaultForumAddress[] = "https://forum.meridan.example/";

}  // namespace meridan::panel
