/*
 * Builds and drives the panel's main window. It loads the terminal table from the symbols file,
 * creates PanelModel, the command journal and the terminal link, and shows one CCommandDlg tab per
 * terminal with the chart and sound switches beneath. The client area is a canvas holding the base
 * area at the top left, the automatic panel to its right and the order panel below it; the toggles
 * decide which panels the canvas is sized to include, so hidden panels lie outside it. A timer
 * polls the link and refreshes each tab's health mark, and the link can wake the window for an
 * extra queued pass. Factories in the setup create the panels, session windows and designer
 * windows; registerWindow hands each created window to the model and clears it there when the
 * window is destroyed.
 */
#include "panel/ui/maindialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "panel/dialogs/orderdialog.h"
#include "panel/ui/aboutdlg.h"
#include "panel/ui/announcements.h"
#include "panel/ui/artwork.h"
#include "panel/ui/ids.h"
#include "panel/ui/terminal_link.h"

namespace meridan::panel::ui {

namespace {

// The client area without the two panels, when no size was remembered: at least this, and as wide as the
// screen.
constexpr int kBaseWidth = 1000;
constexpr int kBaseHeight = 600;
// The least the base area is made when the trader shrinks the window.
constexpr int kMinBaseWidth = 640;
constexpr int kMinBaseHeight = 360;

// Pairs a chart switch with the control id of its box.
struct ChartBox {
    ChartSwitch which;
    int id;
};
// In the order the boxes stand in the "Chart" group: two rows of six.
constexpr std::array<ChartBox, kChartSwitchCount> kChartBoxes = {{
    {ChartSwitch::SupportResistance, ids::kChartResSup},
    {ChartSwitch::Fractals, ids::kChartFractals},
    {ChartSwitch::CandlePatterns, ids::kChartCsPatterns},
    {ChartSwitch::News, ids::kChartNews},
    {ChartSwitch::MainPanel, ids::kChartMainPanel},
    {ChartSwitch::Comment, ids::kChartComment},
    {ChartSwitch::PivotsD1, ids::kChartPivotsD1},
    {ChartSwitch::PivotsW1, ids::kChartPivotsW1},
    {ChartSwitch::PivotsMN, ids::kChartPivotsMN},
    {ChartSwitch::FiboD1, ids::kChartFiboD1},
    {ChartSwitch::FiboW1, ids::kChartFiboW1},
    {ChartSwitch::FiboMN, ids::kChartFiboMN},
}};

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each colour channel raised by `by`, held at 255.
QColor brightened(const QColor& colour, int by) {
    // A button colour of (200, 200, 200) raised by 100 gives (255, 255, 255); alpha is kept.
    return QColor(std::min(colour.red() + by, 255), std::min(colour.green() + by, 255),
                  std::min(colour.blue() + by, 255), colour.alpha());
}

// A checkable 34×30 button showing the two-state arrow icon. The shortcut's native text is
// appended to the tooltip, as in "Order panel (Alt+O)", while the accessible name stays the bare
// tip. autoDefault is off, so Enter in the dialog does not press it.
QPushButton* makeToggle(QWidget* parent, int id, int pressedIcon, int releasedIcon, const QString& tip,
                        const QKeySequence& key) {
    auto* button = new QPushButton(parent);
    controls::setControlId(button, id);
    button->setCheckable(true);
    button->setChecked(false);
    button->setIcon(toggleIcon(pressedIcon, releasedIcon));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(34, 30);
    button->setToolTip(tip + QStringLiteral(" (%1)").arg(key.toString(QKeySequence::NativeText)));
    button->setAccessibleName(tip);
    button->setShortcut(key);
    button->setAutoDefault(false);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, brightened(palette.color(QPalette::Button), 100));
    button->setPalette(palette);
    return button;
}

const char* const kErrorTitle = "MR_Command Error";

// Journals live in this folder of the panel's home, one file per terminal.
const char* const kJournalFolder = "journal";

// Per-tab health states; showHealth stores them per page and skips tabs whose state has not
// changed.
enum HealthMark { kNoMark, kTalking, kSilent };

// A 12-pixel filled circle with a darker outline, used as a tab icon.
QIcon healthDot(const QColor& colour) {
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return QIcon(dot);
}

}  // namespace

void showMessageBox(QWidget* owner, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
    box.exec();
}

// setup.trace must not be null: it is used without a check for symbols-file issues and journal
// reports.
CMainDialog::CMainDialog(MainDialogSetup setup, QWidget* parent)
    : QDialog(parent),
      trace_(setup.trace),
      announcements_(setup.announcements),
      messageBox_(setup.messageBox ? std::move(setup.messageBox) : MessageBoxFn(showMessageBox)),
      factories_(std::move(setup.windows)),
      home_(setup.home),
      linkTimerPeriod_(setup.linkTimerPeriod),
      rememberGeometry_(setup.rememberGeometry) {
    link_ = std::move(setup.link);
    news_ = std::move(setup.news);
    setProperty("templateId", IDD);
    setWindowTitle(QString::fromLatin1(kTitle));

    // The terminal table; a missing file leaves the panel without pages.
    const SymbolsLoad symbols = loadSymbolsFile(symbolsFilePath(setup.home));
    // A failed load is reported, but construction goes on with whatever entries the table holds.
    if (!symbols.ok)
        messageBox_(this, QString::fromLatin1(kErrorTitle), QString::fromStdString(symbols.error));
    for (const auto& issue : symbols.table.issues) {
        trace_->trace(std::string(kSymbolsFileName) + " line " + std::to_string(issue.line) + ": " +
                      issue.text);
    }
    model_ = std::make_unique<PanelModel>(symbols.table.entries, *trace_);
    JournalOptions journalOptions;
    // The journal reports through the trace pointer, which must outlive the journal.
    journalOptions.report = [trace = trace_](const std::string& report) { trace->trace(report); };
    journal_ = std::make_unique<CommandJournal>(std::filesystem::path(setup.home) / kJournalFolder,
                                                symbols.table.entries, std::move(journalOptions));
    model_->setJournal(journal_.get());
    model_->setSilenceLimit(setup.silenceLimit);
    model_->setPanelView(this);
    model_->setAnnouncer(announcements_);
    model_->setNewsFetcher(news_.get());
    // Without a link the window is still built, but polling and wake-ups do nothing.
    if (link_) {
        link_->start(*model_);
        linkOpen_ = true;
        link_->setWakeUp([this] { queueLinkPass(); });
    }
    buildWindow();
}

CMainDialog::~CMainDialog() {
    // The link is shut first so that no pass runs during teardown. Direct child widgets are then
    // deleted explicitly, before model_ and the other members go, and the model's view, journal
    // and news pointers are cleared before the news fetcher is released.
    shutdownLink();
    // Pages, panels and dialogs unregister from the model as they go, so they go before it.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    model_->setPanelView(nullptr);
    model_->setJournal(nullptr);
    model_->setNewsFetcher(nullptr);
    news_.reset();
}

void CMainDialog::buildWindow() {
    // The timer starts before the widgets exist, but its first timeout is delivered by the event
    // loop, after construction has finished.
    timer_ = new QTimer(this);
    timer_->setInterval(linkTimerPeriod_);
    connect(timer_, &QTimer::timeout, this, &CMainDialog::onTimer);
    timer_->start();

    setWindowIcon(applicationIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // Linux window managers have no system menu to extend: the About command lives in the Help menu.
    menuBar_ = new QMenuBar(this);
    QMenu* help = menuBar_->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About MR_Command"));
    about->setData(ids::kAboutCommand);
    connect(about, &QAction::triggered, this, &CMainDialog::showAbout);
    QAction* journal = help->addAction(QStringLiteral("&Journal"));
    journal->setData(ids::kJournalCommand);
    journal->setToolTip(
        QStringLiteral("Open the selected terminal's journal of commands sent and texts refused"));
    // Disabled without terminals, since openJournal needs a selected page.
    journal->setEnabled(model_->pageCount() > 0);
    connect(journal, &QAction::triggered, this, &CMainDialog::openJournal);

    canvas_ = new QWidget(this);
    // The filter watches the canvas's resizes to recompute the base area.
    canvas_->installEventFilter(this);
    base_ = new QWidget(canvas_);
    baseSize_ = QSize(kBaseWidth, kBaseHeight);

    tabs_ = new QTabWidget(base_);
    controls::setControlId(tabs_, ids::kTabControl);
    tabs_->setAccessibleName(QStringLiteral("Terminals"));
    tabs_->setDocumentMode(false);
    for (std::size_t i = 0; i < model_->pageCount(); ++i) {
        // Each page is given this window as its SessionWindows.
        auto* page = new CCommandDlg(*model_, i, this, tabs_);
        pages_.push_back(page);
        tabs_->addTab(page, qText(model_->page(i).entry.name));
    }
    connect(tabs_, &QTabWidget::currentChanged, this, &CMainDialog::onTabChanged);

    auto* chartGroup = new QGroupBox(QStringLiteral("Chart"), base_);
    auto* chartGrid = new QGridLayout(chartGroup);
    chartGrid->setHorizontalSpacing(14);
    chartGrid->setVerticalSpacing(4);
    // Placed by position into two rows of six, but stored in chartBoxes_ by switch value, so
    // setChartBox finds a box without knowing the grid order.
    for (std::size_t i = 0; i < kChartBoxes.size(); ++i) {
        const ChartBox& entry = kChartBoxes[i];
        auto* box = new QCheckBox(qText(chartSwitchInfo(entry.which).caption), chartGroup);
        controls::setControlId(box, entry.id);
        chartBoxes_[static_cast<std::size_t>(entry.which)] = box;
        chartGrid->addWidget(box, static_cast<int>(i / 6), static_cast<int>(i % 6));
        // toggled, not clicked: the keyboard and accessibility tools set the box as the mouse does. The
        // boxes the terminal's report sets are set with their signals blocked.
        connect(box, &QCheckBox::toggled, this,
                [this, which = entry.which](bool checked) { onChartClicked(which, checked); });
    }

    auto* soundGroup = new QGroupBox(QStringLiteral("Sound"), base_);
    auto* soundGrid = new QGridLayout(soundGroup);
    soundGrid->setHorizontalSpacing(14);
    soundGrid->setVerticalSpacing(4);
    const auto addSound = [&](QCheckBox*& box, const char* caption, int id, SoundKind which, int row,
                              int column) {
        box = new QCheckBox(QString::fromLatin1(caption), soundGroup);
        controls::setControlId(box, id);
        soundGrid->addWidget(box, row, column);
        connect(box, &QCheckBox::toggled, this,
                [this, which](bool checked) { onSoundClicked(which, checked); });
    };
    addSound(soundNews_, "News ", ids::kSoundNews, SoundKind::News, 0, 0);
    addSound(soundSignals_, "Signals", ids::kSoundSignals, SoundKind::Signals, 0, 1);
    addSound(soundOperations_, "Operations", ids::kSoundOperations, SoundKind::Operations, 1, 0);
    addSound(soundSystem_, "System", ids::kSoundSystem, SoundKind::System, 1, 1);

    nextNews_ = new QPushButton(QStringLiteral("Next News"), base_);
    controls::setControlId(nextNews_, ids::kNextNews);
    nextNews_->setAutoDefault(false);
    connect(nextNews_, &QPushButton::clicked, this, &CMainDialog::onNextNews);

    orderToggle_ =
        makeToggle(base_, ids::kOrderPanelToggle, ids::kOrderToggleIconPressed, ids::kOrderToggleIconReleased,
                   QStringLiteral("Order panel"), QKeySequence(Qt::ALT | Qt::Key_O));
    autoToggle_ =
        makeToggle(base_, ids::kAutoPanelToggle, ids::kAutoToggleIconPressed, ids::kAutoToggleIconReleased,
                   QStringLiteral("Automatic switches"), QKeySequence(Qt::ALT | Qt::Key_A));
    connect(orderToggle_, &QPushButton::toggled, this, &CMainDialog::onOrderToggle);
    connect(autoToggle_, &QPushButton::toggled, this, &CMainDialog::onAutoToggle);
    // A toggle is disabled when no factory exists for its panel.
    orderToggle_->setEnabled(static_cast<bool>(factories_.orderPanel));
    autoToggle_->setEnabled(static_cast<bool>(factories_.autoPanel));

    auto* side = new QVBoxLayout;
    side->addWidget(nextNews_);
    auto* toggles = new QHBoxLayout;
    toggles->addWidget(orderToggle_);
    toggles->addWidget(autoToggle_);
    toggles->addStretch(1);
    side->addLayout(toggles);
    side->addStretch(1);

    auto* controlsRow = new QHBoxLayout;
    controlsRow->addWidget(chartGroup);
    controlsRow->addWidget(soundGroup);
    controlsRow->addLayout(side);
    controlsRow->addStretch(1);

    auto* baseLayout = new QVBoxLayout(base_);
    baseLayout->setContentsMargins(6, 6, 6, 6);
    baseLayout->setSpacing(6);
    baseLayout->addWidget(tabs_, 1);
    baseLayout->addLayout(controlsRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar_);
    layout->addWidget(canvas_, 1);

    // Both panels exist from the start, outside the visible area until their toggle is pressed.
    if (factories_.autoPanel && !createAutoPanel())
        messageBox_(this, QString(), QStringLiteral("Error creating Dialog"));
    if (factories_.orderPanel && !createOrderPanel())
        messageBox_(this, QString(), QStringLiteral("Error creating Dialog"));
    // restoreWindowPlace sets baseSize_ and the position, then layoutPanels sizes the canvas and
    // the window from baseSize_.
    restoreWindowPlace();
    layoutPanels();
}

QSize CMainDialog::minimumBaseSize() const {
    // Starts from the fixed minimum and the base layout's minimum size. With the order panel
    // shown, the base is widened until base plus any shown automatic panel is at least the order
    // panel's width; an order panel 900 wide beside an automatic panel 250 wide needs a base 650
    // wide.
    QSize least(kMinBaseWidth, kMinBaseHeight);
    if (base_ != nullptr && base_->layout() != nullptr)
        least = least.expandedTo(base_->layout()->minimumSize());
    // The order panel lies under the base area and the automatic panel: the window is at least as wide as
    // the order panel.
    if (orderPanel_ && orderToggle_ != nullptr && orderToggle_->isChecked()) {
        const int beside = autoPanel_ && autoToggle_->isChecked() ? autoPanel_->width() : 0;
        least.setWidth(std::max(least.width(), orderPanel_->width() - beside));
    }
    return least;
}

void CMainDialog::restoreWindowPlace() {
    // The session list uses the screen's width: its columns are sized to their titles and values, and
    // all 27 together are wider than a small window.
    const QRect screen =
        this->screen() != nullptr ? this->screen()->availableGeometry() : QRect(0, 0, 1600, 1000);
    baseSize_ = QSize(std::max(kBaseWidth, screen.width() - 20), kBaseHeight);
    QPoint position = screen.topLeft();
    if (rememberGeometry_) {
        const QSettings settings;
        const QSize saved = settings.value(QStringLiteral("Window/BaseSize")).toSize();
        // A valid remembered base size replaces the default.
        if (saved.isValid())
            baseSize_ = saved;
        const QPoint at = settings.value(QStringLiteral("Window/Position"), position).toPoint();
        // A position on a screen that is no longer there is not used.
        for (const QScreen* each : QGuiApplication::screens()) {
            if (each->availableGeometry().contains(at + QPoint(40, 20)))
                position = at;
        }
    }
    // Never below minimumBaseSize; the window's own size is left to layoutPanels.
    baseSize_ = baseSize_.expandedTo(minimumBaseSize());
    move(position);
}

void CMainDialog::saveWindowPlace() const {
    // Saves only when geometry is remembered; done calls it before the dialog closes.
    if (!rememberGeometry_)
        return;
    QSettings settings;
    settings.setValue(QStringLiteral("Window/BaseSize"), baseSize_);
    settings.setValue(QStringLiteral("Window/Position"), pos());
}

bool CMainDialog::eventFilter(QObject* watched, QEvent* event) {
    // The trader resized the window: the base area takes what the shown panels leave.
    if (watched == canvas_ && event->type() == QEvent::Resize && !placing_) {
        QSize base = canvas_->size();
        if (orderToggle_->isChecked() && orderPanel_)
            base.rheight() -= orderPanel_->height();
        if (autoToggle_->isChecked() && autoPanel_)
            base.rwidth() -= autoPanel_->width();
        baseSize_ = base.expandedTo(minimumBaseSize());
        placeOnCanvas();
    }
    return QDialog::eventFilter(watched, event);
}

CCommandDlg* CMainDialog::page(std::size_t index) const {
    return index < pages_.size() ? pages_[index] : nullptr;
}

QSize CMainDialog::canvasSize() const {
    return canvas_ != nullptr ? canvas_->size() : QSize();
}

// Stops the timer and shuts the link once; linkOpen_ keeps the later calls from done, the
// destructor and CCommandApp from shutting it again.
void CMainDialog::shutdownLink() {
    if (timer_ != nullptr)
        timer_->stop();
    if (link_ && linkOpen_) {
        linkOpen_ = false;
        link_->shutdown();
    }
}

void CMainDialog::done(int result) {
    // The window's place is saved before the dialog closes; the link is shut after QDialog::done
    // has ended the modal loop.
    saveWindowPlace();
    QDialog::done(result);
    shutdownLink();
}

void CMainDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is accepted and dropped, so it does not reject and close the dialog as QDialog would.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMainDialog::onTimer() {
    runLinkPass();
    showHealth();
}

void CMainDialog::runLinkPass() {
    // The flag is cleared first, so that a poll asking for more work can queue the next pass; poll
    // returns true to ask for another.
    linkPassQueued_ = false;
    if (link_ && linkOpen_ && link_->poll())
        queueLinkPass();
}

void CMainDialog::queueLinkPass() {
    // Through the event loop, so that the window repaints between passes; one queued pass at a time.
    if (linkPassQueued_ || !link_ || !linkOpen_)
        return;
    linkPassQueued_ = true;
    QTimer::singleShot(0, this, &CMainDialog::runLinkPass);
}

void CMainDialog::showHealth() {
    // New pages get -1, which no mark has, so every tab is painted on its first pass. The tooltip
    // is refreshed on every tick, but the icon, text colour and accessible name only when the mark
    // changes. "Not connected" wins over "silent".
    healthMarks_.resize(pages_.size(), -1);  // nothing shown yet
    QTabBar* bar = tabs_->tabBar();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const HealthSnapshot health = model_->health(i);
        const int tab = static_cast<int>(i);
        tabs_->setTabToolTip(tab, qText(healthSummary(health)));
        const int mark = !health.connected ? kNoMark : health.silent ? kSilent : kTalking;
        if (mark == healthMarks_[i])
            continue;
        healthMarks_[i] = mark;
        const QString name = qText(model_->page(i).entry.name);
        switch (mark) {
            case kTalking:
                tabs_->setTabIcon(tab, healthDot(QColor(0, 170, 0)));
                bar->setTabTextColor(tab, QColor());
                bar->setAccessibleTabName(tab, name + QStringLiteral(", connected"));
                break;
            case kSilent:
                tabs_->setTabIcon(tab, healthDot(QColor(220, 0, 0)));
                bar->setTabTextColor(tab, QColor(200, 0, 0));
                bar->setAccessibleTabName(tab, name + QStringLiteral(", connected but silent"));
                break;
            default:
                tabs_->setTabIcon(tab, QIcon());
                bar->setTabTextColor(tab, QColor());
                bar->setAccessibleTabName(tab, name + QStringLiteral(", not connected"));
                break;
        }
    }
}

void CMainDialog::openJournal() {
    // Nothing happens without a selected page.
    const auto selected = model_->selectedPage();
    if (!selected)
        return;
    const QString path = QString::fromStdString(journal_->currentFile(*selected).string());
    // A terminal with nothing journalled yet still opens a file, so the viewer shows where lines will go.
    std::error_code error;
    // A failure here is not checked by itself; it shows up as a failure to open the file.
    std::filesystem::create_directories(journal_->currentFile(*selected).parent_path(), error);
    QFile file(path);
    // An existing file is used as it is; a missing one is created by opening it for append. Either
    // failure, or no desktop handler for the file, brings up the error box with the path.
    const bool ready = file.exists() || file.open(QIODevice::Append);
    file.close();
    if (!ready || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        messageBox_(this, QString::fromLatin1(kErrorTitle),
                    QStringLiteral("Can't open Journal File  ") + path);
}

void CMainDialog::showPage(std::size_t index) {
    if (index >= pages_.size())
        return;
    // selectingPage_ keeps onTabChanged from reporting this switch back to the model.
    selectingPage_ = true;
    tabs_->setCurrentIndex(static_cast<int>(index));
    selectingPage_ = false;
    // The sound boxes stand for the selected page's switches.
    setSoundBoxes(model_->page(index).sounds);
}

void CMainDialog::onTabChanged(int index) {
    if (selectingPage_ || index < 0 || static_cast<std::size_t>(index) >= pages_.size())
        return;
    model_->TabChanged(static_cast<std::size_t>(index));
}

void CMainDialog::setSoundBoxes(SoundSwitches switches) {
    // Signals are blocked, so setting the boxes from the model does not send SoundBoxClicked back
    // to it.
    const QSignalBlocker news(soundNews_);
    const QSignalBlocker signalsBox(soundSignals_);
    const QSignalBlocker operations(soundOperations_);
    const QSignalBlocker system(soundSystem_);
    soundNews_->setChecked(switches.news);
    soundSignals_->setChecked(switches.tradeSignals);
    soundOperations_->setChecked(switches.operations);
    soundSystem_->setChecked(switches.system);
}

void CMainDialog::setChartBox(ChartSwitch which, bool checked) {
    QCheckBox* box = chartBoxes_[static_cast<std::size_t>(which)];
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

void CMainDialog::showFileError(std::string_view message) {
    messageBox_(this, QString::fromLatin1(kErrorTitle), qText(message));
}

void CMainDialog::onChartClicked(ChartSwitch which, bool checked) {
    model_->sendToSelected(chartSwitchCommand(which, checked));
}

void CMainDialog::onSoundClicked(SoundKind which, bool checked) {
    model_->SoundBoxClicked(which, checked);
}

void CMainDialog::onNextNews() {
    model_->sendToSelected(getNewsCommand());
}

void CMainDialog::registerWindow(QPointer<QWidget>& pointer, QWidget* window, MenuWindow kind) {
    // Stores the window in its tracking pointer and hands it to the model under each interface it
    // implements, and each registration is cleared in the model when the window is destroyed. The
    // order and automatic interfaces are checked for every window, but the trade and session
    // values interfaces only for windows opened as those kinds.
    pointer = window;
    PanelModel* model = model_.get();
    if (auto* panel = dynamic_cast<OrderPanel*>(window)) {
        model->setOrderPanel(panel);
        connect(window, &QObject::destroyed, this, [model] { model->setOrderPanel(nullptr); });
    }
    if (auto* panel = dynamic_cast<AutoSwitchPanel*>(window)) {
        model->setAutoSwitchPanel(panel);
        connect(window, &QObject::destroyed, this, [model] { model->setAutoSwitchPanel(nullptr); });
    }
    if (kind == MenuWindow::TradeDialog) {
        if (auto* dialog = dynamic_cast<TradeDialog*>(window)) {
            model->setTradeDialog(dialog);
            connect(window, &QObject::destroyed, this, [model] { model->setTradeDialog(nullptr); });
        }
    }
    if (kind == MenuWindow::SessionValues) {
        if (auto* dialog = dynamic_cast<SessionValuesDialog*>(window)) {
            model->setSessionValuesDialog(dialog);
            connect(window, &QObject::destroyed, this, [model] { model->setSessionValuesDialog(nullptr); });
        }
    }
}

bool CMainDialog::createOrderPanel() {
    // Creates the panel once; later calls return true at once. The panel is parented to the canvas
    // and sized to its hint, but never below its minimum.
    if (orderPanel_)
        return true;
    QWidget* panel = factories_.orderPanel ? factories_.orderPanel(*this) : nullptr;
    if (panel == nullptr)
        return false;
    panel->setParent(canvas_);
    panel->resize(panel->sizeHint().expandedTo(panel->minimumSize()));
    registerWindow(orderPanel_, panel, MenuWindow::None);
    connect(
        panel, &QObject::destroyed, this, [this] { layoutPanels(); }, Qt::QueuedConnection);
    // An OrderDialog gets openers for each designer window that has a factory.
    if (auto* order = qobject_cast<OrderDialog*>(panel))
        giveOpeners(*order);
    panel->show();
    fillOrderIdentity();
    return true;
}

bool CMainDialog::createAutoPanel() {
    if (autoPanel_)
        return true;
    QWidget* panel = factories_.autoPanel ? factories_.autoPanel(*this) : nullptr;
    if (panel == nullptr)
        return false;
    panel->setParent(canvas_);
    panel->resize(panel->sizeHint().expandedTo(panel->minimumSize()));
    registerWindow(autoPanel_, panel, MenuWindow::None);
    connect(
        panel, &QObject::destroyed, this, [this] { layoutPanels(); }, Qt::QueuedConnection);
    panel->show();
    // Its rows are the selected terminal's engines.
    if (const auto selected = model_->selectedPage(); selected && dynamic_cast<AutoSwitchPanel*>(panel)) {
        dynamic_cast<AutoSwitchPanel*>(panel)->showEngines(model_->page(*selected).info.engines);
    }
    return true;
}

void CMainDialog::fillOrderIdentity() {
    auto* panel = dynamic_cast<OrderPanel*>(orderPanel_.data());
    const auto selected = model_->selectedPage();
    // Does nothing unless the order panel implements OrderPanel and a page is selected.
    if (panel == nullptr || !selected)
        return;
    const TerminalInfo& info = model_->page(*selected).info;
    panel->showAccountIdentity(info.accountName, info.accountNumber, info.startDate);
}

void CMainDialog::onOrderToggle(bool pressed) {
    if (pressed) {
        // A failed creation unchecks the toggle with its signals blocked, so this handler is not
        // entered again with false.
        if (!createOrderPanel()) {
            messageBox_(this, QString(), QStringLiteral("Error creating Dialog"));
            const QSignalBlocker block(orderToggle_);
            orderToggle_->setChecked(false);
            return;
        }
        fillOrderIdentity();
    }
    layoutPanels();
}

void CMainDialog::onAutoToggle(bool pressed) {
    if (pressed && !createAutoPanel()) {
        messageBox_(this, QString(), QStringLiteral("Error creating Dialog"));
        const QSignalBlocker block(autoToggle_);
        autoToggle_->setChecked(false);
        return;
    }
    layoutPanels();
}

void CMainDialog::layoutPanels() {
    // Sizes the canvas to the base area plus the shown panels: a 1000×600 base with a 250-wide
    // automatic panel and a 200-high order panel gives a 1250×800 canvas.
    if (canvas_ == nullptr)
        return;
    const bool showOrder = orderToggle_->isChecked() && orderPanel_;
    const bool showAuto = autoToggle_->isChecked() && autoPanel_;
    const QSize extra(showAuto ? autoPanel_->width() : 0, showOrder ? orderPanel_->height() : 0);
    // A panel that would push the window past the screen's right edge takes its width from the base area.
    if (const QScreen* shown = screen(); shown != nullptr && extra.width() > 0) {
        const int room = shown->availableGeometry().right() + 1 - geometry().left();
        baseSize_.setWidth(std::min(baseSize_.width(), room - extra.width()));
    }
    baseSize_ = baseSize_.expandedTo(minimumBaseSize());
    const QSize least = minimumBaseSize() + extra;
    const QSize canvas = baseSize_ + extra;
    // placing_ keeps the resize events caused here out of eventFilter.
    placing_ = true;
    canvas_->setMinimumSize(least);
    canvas_->resize(canvas);
    placing_ = false;
    placeOnCanvas();
    // The window follows: its client area is the menu bar and the canvas.
    const int menu = menuBar_ != nullptr ? menuBar_->sizeHint().height() : 0;
    setMinimumSize(least + QSize(0, menu));
    resize(canvas + QSize(0, menu));
}

void CMainDialog::placeOnCanvas() {
    // The base fills the top left, the order panel sits just below it and the automatic panel just
    // to its right, as tall as the base. Whether each is seen depends only on the canvas size that
    // layoutPanels chose.
    base_->setGeometry(QRect(QPoint(0, 0), baseSize_));
    // Panels not shown lie outside the visible area.
    if (orderPanel_)
        orderPanel_->move(0, baseSize_.height());
    if (autoPanel_)
        autoPanel_->setGeometry(baseSize_.width(), 0, autoPanel_->width(), baseSize_.height());
}

bool CMainDialog::canOpen(MenuWindow window) const {
    // A window kind can open only when its factory was supplied.
    switch (window) {
        case MenuWindow::TradeDialog:
            return static_cast<bool>(factories_.tradeDialog);
        case MenuWindow::SessionValues:
            return static_cast<bool>(factories_.sessionValues);
        case MenuWindow::None:
            break;
    }
    return false;
}

bool CMainDialog::isOpen(MenuWindow window) const {
    switch (window) {
        case MenuWindow::TradeDialog:
            return !tradeDialog_.isNull();
        case MenuWindow::SessionValues:
            return !sessionValues_.isNull();
        case MenuWindow::None:
            break;
    }
    return false;
}

void CMainDialog::open(MenuWindow window, std::size_t page, std::shared_ptr<SessionRecord> record) {
    // Keeps the record for that window kind. An open trade dialog is retargeted to the new page
    // and record when a retarget function exists; an open session values dialog is only raised.
    // Otherwise the factory makes a new window, with an error box if it returns null. Without a
    // factory nothing is made or shown.
    QPointer<QWidget>* pointer = nullptr;
    const SessionWindowFactory* factory = nullptr;
    if (window == MenuWindow::TradeDialog) {
        tradeSession_ = record;
        pointer = &tradeDialog_;
        factory = &factories_.tradeDialog;
    } else if (window == MenuWindow::SessionValues) {
        valuesSession_ = record;
        pointer = &sessionValues_;
        factory = &factories_.sessionValues;
    } else {
        return;
    }
    if (!pointer->isNull()) {
        // Only the trade dialog is pointed at another session; the session values dialog is one at a time.
        if (window == MenuWindow::TradeDialog && factories_.retargetTradeDialog)
            factories_.retargetTradeDialog(pointer->data(), page, record);
    } else if (*factory) {
        QWidget* created = (*factory)(*this, page, record);
        if (created == nullptr) {
            messageBox_(this, QString(), QStringLiteral("Error creating Dialog"));
            return;
        }
        registerWindow(*pointer, created, window);
    }
    if (QWidget* shown = pointer->data()) {
        shown->show();
        shown->raise();
    }
}

const WindowFactory& CMainDialog::factory(DesignerWindow kind) const {
    // RuleEditor, and any value not listed, falls through to the rule editor's factory.
    switch (kind) {
        case DesignerWindow::Designer:
            return factories_.designer;
        case DesignerWindow::EnginesList:
            return factories_.enginesList;
        case DesignerWindow::EngineEditor:
            return factories_.engineEditor;
        case DesignerWindow::SignalFilters:
            return factories_.signalFilters;
        case DesignerWindow::RuleEditor:
            break;
    }
    return factories_.ruleEditor;
}

void CMainDialog::giveOpeners(OrderDialog& order) {
    for (const DesignerWindow kind :
         {DesignerWindow::Designer, DesignerWindow::EnginesList, DesignerWindow::EngineEditor,
          DesignerWindow::SignalFilters, DesignerWindow::RuleEditor}) {
        if (canOpenWindow(kind))
            order.setWindowOpener(kind, [this, kind] { openWindow(kind); });
    }
}

QWidget* CMainDialog::window(DesignerWindow kind) const {
    // Null once the window is destroyed, since windows_ holds QPointers.
    return windows_[static_cast<std::size_t>(kind)];
}

bool CMainDialog::canOpenWindow(DesignerWindow kind) const {
    return static_cast<bool>(factory(kind));
}

void CMainDialog::openWindow(DesignerWindow kind) {
    // At most one window per kind: an open one is left as it is, not raised.
    QPointer<QWidget>& pointer = windows_[static_cast<std::size_t>(kind)];
    if (!pointer.isNull() || !canOpenWindow(kind))
        return;
    QWidget* created = factory(kind)(*this);
    if (created == nullptr) {
        messageBox_(this, QString(), QStringLiteral("Error creating Dialog"));
        return;
    }
    registerWindow(pointer, created, MenuWindow::None);
    created->show();
}

void CMainDialog::showAbout() {
    // The About link comes from Links/About in the settings, with a built-in default.
    const QSettings settings;
    const QString target =
        settings.value(QStringLiteral("Links/About"), QStringLiteral("https://meridan.example.org/"))
            .toString();
    CAboutDlg about(target, this);
    about.exec();
}

void CMainDialog::bringToFront() {
    // A minimized or hidden window is restored before it is raised.
    if (isMinimized() || isHidden())
        showNormal();
    raise();
    activateWindow();
    // A box the window has open (the About box, a message) stays on top of it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace meridan::panel::ui
