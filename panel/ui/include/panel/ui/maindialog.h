#pragma once
// The panel's main window "Meridan Panel": one terminal page per entry of the terminal table in tab control
// 1011, the chart display and sound switches and "Next News" for the selected terminal, the two toggles that
// show the order panel below the tab area and the automatic-switch panel to its right, the timer that drives
// the terminal link, and the pointers to the panel's secondary windows.
#include <QDialog>
#include <QPointer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panel/dialogs/orderdialog.h"
#include "panel/panel_model.h"
#include "panel/ui/commanddlg.h"

class QAbstractButton;
class QCheckBox;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace meridan::panel::ui {

class Announcements;
class TerminalLink;

// Shows a message box owned by `owner`: title and text. The default is a modal QMessageBox with an OK button.
using MessageBoxFn = std::function<void(QWidget* owner, const QString& title, const QString& text)>;
void showMessageBox(QWidget* owner, const QString& title, const QString& text);

class CMainDialog;

// Creates one secondary window with the main window as its owner; nullptr when it cannot be created. A
// window that presents part of the logic implements the matching receiver (OrderPanel, AutoSwitchPanel,
// TradeDialog, SessionValuesDialog), and the main window registers it with the model while it exists.
using WindowFactory = std::function<QWidget*(CMainDialog& owner)>;
// Creates a window that shows one session of terminal page `page`.
using SessionWindowFactory =
    std::function<QWidget*(CMainDialog& owner, std::size_t page, std::shared_ptr<SessionRecord> session)>;
// Points an open session window at another session.
using SessionWindowRetarget =
    std::function<void(QWidget* window, std::size_t page, std::shared_ptr<SessionRecord> session)>;

// The secondary windows this build of the panel has; a window without a factory cannot be opened and the
// controls that would open it stay disabled.
struct WindowFactories {
    WindowFactory orderPanel;                   // template 132, child below the tab area
    WindowFactory autoPanel;                    // template 147, child right of the tab area
    SessionWindowFactory tradeDialog;           // template 175, top-level
    SessionWindowRetarget retargetTradeDialog;  // "Orders" while the trade dialog is open
    SessionWindowFactory sessionValues;         // template 160, top-level
    // Opened from the order panel, top-level, for the terminal of the selected tab.
    WindowFactory designer;       // template 173
    WindowFactory enginesList;    // template 146
    WindowFactory engineEditor;   // template 144, stand-alone
    WindowFactory signalFilters;  // template 162, stand-alone
    WindowFactory ruleEditor;     // template 169, stand-alone
};

// The windows the order panel opens, one of each at a time.
using DesignerWindow = OrderDialog::Window;

struct MainDialogSetup {
    std::string home;                    // MR_Symbols.csv is read from <home>/experts/files/
    TraceSink* trace = nullptr;          // where refused input is reported; required
    std::unique_ptr<TerminalLink> link;  // nullptr: the panel has no terminal link
    std::unique_ptr<NewsFetcher> news;   // nullptr: "DOWNLOAD" fetches nothing (a trace line says so)
    Announcements* announcements = nullptr;
    MessageBoxFn messageBox = showMessageBox;
    WindowFactories windows;
    // The tick that runs a pass of the terminal link for whatever does not wake one (connections under way,
    // held-back output). Readable sockets and input left by a pass run passes at once.
    std::chrono::milliseconds linkTimerPeriod = kLinkTimerPeriod;
    // A connected terminal silent for longer than this is marked in its tab.
    std::chrono::milliseconds silenceLimit = kDefaultSilenceLimit;
    // The window opens where and as large as it was last closed ("Window/Position", "Window/BaseSize").
    bool rememberGeometry = false;
};

class CMainDialog : public QDialog, public PanelView, public SessionWindows {
    Q_OBJECT

  public:
    static constexpr int IDD = 130;
    static constexpr const char* kTitle = "Meridan Panel";

    // Constructs the pages, reads the terminal table (a missing file is reported in an "MR_Command Error"
    // box), starts the terminal link on every entry's port, then builds the window.
    explicit CMainDialog(MainDialogSetup setup, QWidget* parent = nullptr);
    ~CMainDialog() override;

    PanelModel& model() { return *model_; }
    // The panel program's folder (MR_Symbols.csv and the engines list's file lie below it in experts/files/).
    const std::string& home() const { return home_; }
    TerminalLink* link() const { return link_.get(); }
    CCommandDlg* page(std::size_t index) const;
    std::size_t pageCount() const { return pages_.size(); }
    // Width and height of the client area without the two panels (the menu bar not counted). It follows the
    // trader's resizing; the panel toggles add and take away the panels' sizes.
    QSize baseSize() const { return baseSize_; }
    // The smallest base area: what the page's controls need, and with the order panel shown its width.
    QSize minimumBaseSize() const;
    // The client area below the menu bar: base area plus the shown panels.
    QSize canvasSize() const;

    // Closes the terminal link: every connection is closed and the pages show "Not Connected". The timer
    // stops. Called once the window's loop has ended; safe to call twice.
    void shutdownLink();

    // Secondary windows: empty while the window is not open.
    QWidget* orderPanel() const { return orderPanel_; }
    QWidget* autoPanel() const { return autoPanel_; }
    QWidget* tradeDialog() const { return tradeDialog_; }
    QWidget* sessionValuesDialog() const { return sessionValues_; }
    QWidget* window(DesignerWindow kind) const;

    // Opens a window of the order panel's kind when this build has it and none is open (an open one is left
    // as it is). The order panel's buttons for it are enabled exactly when this build has it.
    bool canOpenWindow(DesignerWindow kind) const;
    void openWindow(DesignerWindow kind);

    // The "&About MR_Command" command (Help menu).
    void showAbout();
    // The "&Journal" command (Help menu): opens the selected terminal's journal file with the desktop's
    // viewer (an empty file is made when the terminal has no line yet).
    void openJournal();
    // Tab marks from the terminals' health: a green dot for a terminal that talks, a red dot and red text
    // for one that is connected but silent, nothing for one not connected; the tab's tooltip tells the
    // figures. Called by the timer; public for tests.
    void showHealth();
    // Brings the window to the front, as a second start of the program asks.
    void bringToFront();

    // PanelView.
    void showPage(std::size_t index) override;
    void setSoundBoxes(SoundSwitches switches) override;
    void setChartBox(ChartSwitch which, bool checked) override;
    void showFileError(std::string_view message) override;

    // SessionWindows.
    bool canOpen(MenuWindow window) const override;
    bool isOpen(MenuWindow window) const override;
    void open(MenuWindow window, std::size_t page, std::shared_ptr<SessionRecord> record) override;

    // The session shown by the trade dialog or the session values dialog while one is open.
    std::shared_ptr<SessionRecord> tradeSession() const { return tradeSession_.lock(); }
    std::shared_ptr<SessionRecord> valuesSession() const { return valuesSession_.lock(); }

  protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape does not close the window: a trader presses it to leave a cell editor.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void buildWindow();
    void onTimer();
    // Runs a pass of the terminal link; one that left input waiting queues the next at once.
    void runLinkPass();
    void queueLinkPass();
    void onTabChanged(int index);
    void onChartClicked(ChartSwitch which, bool checked);
    void onSoundClicked(SoundKind which, bool checked);
    void onNextNews();
    void onOrderToggle(bool pressed);
    void onAutoToggle(bool pressed);
    bool createOrderPanel();
    bool createAutoPanel();
    void fillOrderIdentity();
    // Places the base area and the shown panels on the canvas for the current base size, and sizes the window
    // to them.
    void layoutPanels();
    void placeOnCanvas();
    void restoreWindowPlace();
    void saveWindowPlace() const;
    void registerWindow(QPointer<QWidget>& pointer, QWidget* window, MenuWindow kind);
    const WindowFactory& factory(DesignerWindow kind) const;
    void giveOpeners(OrderDialog& order);

    std::unique_ptr<PanelModel> model_;
    std::unique_ptr<CommandJournal> journal_;
    std::unique_ptr<TerminalLink> link_;
    std::unique_ptr<NewsFetcher> news_;
    TraceSink* trace_;
    Announcements* announcements_;
    MessageBoxFn messageBox_;
    WindowFactories factories_;
    std::string home_;
    bool linkOpen_ = false;
    bool linkPassQueued_ = false;
    std::chrono::milliseconds linkTimerPeriod_;

    QMenuBar* menuBar_ = nullptr;
    QWidget* canvas_ = nullptr;
    QWidget* base_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::vector<CCommandDlg*> pages_;
    std::array<QCheckBox*, kChartSwitchCount> chartBoxes_{};
    QCheckBox* soundNews_ = nullptr;
    QCheckBox* soundSignals_ = nullptr;
    QCheckBox* soundOperations_ = nullptr;
    QCheckBox* soundSystem_ = nullptr;
    QPushButton* nextNews_ = nullptr;
    QPushButton* orderToggle_ = nullptr;
    QPushButton* autoToggle_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<int> healthMarks_;  // per tab, the mark last shown (-1: none yet)
    QSize baseSize_;
    bool rememberGeometry_ = false;
    bool placing_ = false;
    bool selectingPage_ = false;

    QPointer<QWidget> orderPanel_;
    QPointer<QWidget> autoPanel_;
    QPointer<QWidget> tradeDialog_;
    QPointer<QWidget> sessionValues_;
    std::array<QPointer<QWidget>, 5> windows_;  // by DesignerWindow
    std::weak_ptr<SessionRecord> tradeSession_;
    std::weak_ptr<SessionRecord> valuesSession_;
};

}  // namespace meridan::panel::ui
