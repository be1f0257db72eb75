#pragma once
// The session values dialog "Meridan Session Values": asks the terminal for one session's values and
// override flags, shows them, lets the trader tick the properties the session is to set for itself and
// change their values, and sends them with one "SETFLAG". A one-row list follows the session's figures.
#include "designer/ui/session_values.h"
#include "panel/receivers.h"

#include <QDialog>

#include <cstddef>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace meridan::controls {
class CListCtrlEx;
}

namespace meridan::panel {
class PanelModel;
}

namespace meridan::designer::ui {

class ValueRow;

class CSessionDialog : public QDialog, public panel::SessionValuesDialog {
    Q_OBJECT

  public:
    static constexpr int IDD = 160;
    static constexpr const char* kTitle = "Meridan Session Values";

    // For a session of terminal page `page`; sends go on that page's connection of the moment. The dialog
    // keeps the record, so a session the terminal drops stays readable until the dialog closes. The first
    // request is the opener's; this dialog repeats it until the values arrive.
    CSessionDialog(panel::PanelModel& model, std::size_t page, std::shared_ptr<panel::SessionRecord> session,
                   QWidget* parent = nullptr);
    ~CSessionDialog() override;

    const SessionValuesCycle& cycle() const { return cycle_; }
    QLabel* statusText() const { return status_; }
    controls::CListCtrlEx* liveRow() const { return live_; }

    // What a tick of the resend timer does (the timer calls it every 3 seconds).
    void resendTick();

    // panel::SessionValuesDialog
    std::size_t engineIndex() const override { return cycle_.engineIndex(); }
    void ApplyOverrideFlags(std::uint32_t low, std::uint32_t high) override;
    void ApplySessionValues(std::span<const std::string> sessions) override;
    void RefreshLiveRow() override;

  private:
    void buildWindow();
    QWidget* buildGroup(const QString& caption, int firstProperty, int lastProperty, int rowsPerColumn);
    ValueRow* row(int property) const;
    void showSessionValue(ValueRow& row);
    void checkBoxClicked(ValueRow& row, bool ticked);
    void becomeAnswered();
    void showStatus(std::string_view text);
    void sendValues();

    panel::PanelModel& model_;
    std::size_t page_;
    std::shared_ptr<panel::SessionRecord> session_;
    SessionValuesCycle cycle_;
    std::vector<std::unique_ptr<ValueRow>> rows_;
    QComboBox* startRule_ = nullptr;  // hidden
    QComboBox* operation_ = nullptr;  // hidden
    controls::CListCtrlEx* live_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace meridan::designer::ui
