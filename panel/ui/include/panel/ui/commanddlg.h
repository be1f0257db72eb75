#pragma once
// The terminal page: the session list of one terminal with its in-place switch editor and session menu, the
// rule strip and the status line. It presents what the panel's logic decided for its page and sends the
// session commands on the page's connection.
#include <QWidget>

#include <array>
#include <cstddef>
#include <memory>

#include "panel/receivers.h"
#include "panel/ui/session_rows.h"
#include "panel/ui/session_view.h"

class QLabel;
class QLineEdit;
class QMenu;

namespace meridan::controls {
class CListCtrlEx;
}

namespace meridan::panel {
class CAutoDlg;
class PanelModel;
struct TerminalPage;
}  // namespace meridan::panel

namespace meridan::panel::ui {

// The windows a session menu command opens; the main window keeps them.
class SessionWindows {
  public:
    virtual ~SessionWindows() = default;
    // Whether this kind of window can be opened in this build of the panel.
    virtual bool canOpen(MenuWindow window) const = 0;
    virtual bool isOpen(MenuWindow window) const = 0;
    // Opens the window for the session of page `page` (or points the open one at it).
    virtual void open(MenuWindow window, std::size_t page, std::shared_ptr<SessionRecord> record) = 0;
};

class CCommandDlg : public QWidget, public PageView {
    Q_OBJECT

  public:
    static constexpr int IDD = 102;

    CCommandDlg(PanelModel& model, std::size_t index, SessionWindows* windows, QWidget* parent = nullptr);
    ~CCommandDlg() override;

    std::size_t pageIndex() const { return index_; }
    controls::CListCtrlEx* sessionList() const { return list_; }
    QLabel* statusLine() const { return status_; }

    // PageView.
    void showStatus(std::string_view text, bool newsHighlight) override;
    void redrawSessions() override;
    void showRuleStrip(const RuleStripLook& look) override;
    void colourSessionCell(const CellColour& cell) override;

    // Row of the list that shows a record (each row keeps the id SessionRows gave it for its record); -1
    // when none does.
    int rowOfRecord(const SessionRecord& record) const;
    std::shared_ptr<SessionRecord> recordOfRow(int row) const;

    // The session menu of the first selected row; nullptr when no menu is offered (no connection, no row
    // selected). Each action carries its command number as data.
    std::unique_ptr<QMenu> makeSessionMenu();
    // Runs one command of the session menu on the first selected row.
    void runMenuCommand(int command);

  private:
    TerminalPage& page() const;
    int firstSelectedRow() const;
    void showSessionMenu(const QPoint& position);
    bool beginSwitchEdit(int row, int column);
    int endSwitchEdit(int row, int column, QString& text, bool accepted);
    void setCellBackground(int row, int column, Rgb background);

    PanelModel& model_;
    std::size_t index_;
    SessionWindows* windows_;
    controls::CListCtrlEx* list_;
    QLineEdit* hiddenEdit_;
    CAutoDlg* switchEditor_;
    std::array<QLabel*, 6> strip_{};
    QLabel* status_;
    SessionRows rows_;
};

}  // namespace meridan::panel::ui
