/*
 * Builds the designer's top-level, non-modal window: a tab control with the Engines page, a Rules
 * page from an optional factory (or a placeholder label), and the Filters page. It owns one
 * TerminalBinding that all pages share, and that binding sends status text to the line beside OK
 * and Cancel. resizeEvent places the tabs, the buttons and the status line by hand. Closing,
 * whether through OK, Cancel or the window frame, first asks the rule page, and closeAgreed_ makes
 * sure the question is asked only once.
 */
#include "designer/ui/designdialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>

#include "controls/controlid.h"
#include "designer/ui/enginedialog.h"
#include "designer/ui/ids.h"
#include "designer/ui/signaldialog.h"
#include "panel/panel_model.h"

namespace meridan::designer::ui {

namespace {

// The client area the window opens with; the engine page's controls need about this much.
constexpr QSize kInitialSize{1200, 760};
// The status line's left inset; the buttons' fixed size follows.
constexpr int kStatusLeft = 10;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;

// The length is passed explicitly because a string_view need not end in a null character.
QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CDesignDialog::CDesignDialog(panel::PanelModel& model, std::size_t page, RulePageFactory rulePage,
                             QWidget* parent)
    : QDialog(parent) {
    // The window deletes itself once closed, so the caller must not keep or delete the pointer
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setModal(false);
    setProperty("templateId", IDD);
    setWindowTitle(QString::fromLatin1(kTitle));
    // The binding's status sink writes to this window's status line. That line must therefore
    // exist before the binding reports anything, which the constructor ensures by creating it
    // before its first showStatus.
    binding_ =
        std::make_unique<TerminalBinding>(model, page, [this](std::string_view text) { showStatus(text); });

    tabs_ = new QTabWidget(this);
    controls::setControlId(tabs_, ids::design::kTabs);
    tabs_->setAccessibleName(QStringLiteral("Designer pages"));

    // The factory is optional. Without it, or when it returns nullptr, the Rules tab shows a
    // placeholder.
    QWidget* rules = rulePage ? rulePage(*binding_, tabs_) : nullptr;
    if (rules != nullptr && dynamic_cast<RulePage*>(rules) == nullptr) {
        // A widget that cannot be asked to open rules or to save is not a rule page.
        delete rules;
        rules = nullptr;
    }
    rulePage_ = rules;
    // Only openRule is set. The errorBox hook stays empty in the designer, so a failed engine save
    // shows only a status message here.
    CEngineDialog::Hooks engineHooks;
    engineHooks.openRule = [this](std::string_view letter) { return openRule(letter); };
    engines_ = new CEngineDialog(*binding_, std::move(engineHooks), tabs_);
    tabs_->addTab(engines_, QStringLiteral("Engines"));
    tabs_->addTab(rules != nullptr ? rules : placeholderPage(QStringLiteral("rule editor")),
                  QStringLiteral("Rules"));
    CSignalDialog::Hooks filterHooks;
    // The lambda holds a reference to the model, so the model must outlive the Filters page.
    filterHooks.speak = [&model](std::string_view text) { model.speak(text, kMaxSpokenFilterText); };
    filters_ = new CSignalDialog(*binding_, std::move(filterHooks), tabs_);
    tabs_->addTab(filters_, QStringLiteral("Filters"));
    // The Engines tab is the one shown first.
    tabs_->setCurrentIndex(ids::design::kEnginesTab);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    controls::setControlId(ok_, ids::kOk);
    // A button without autoDefault does not become the dialog's default button when it takes
    // focus.
    ok_->setAutoDefault(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    controls::setControlId(cancel_, ids::kCancel);
    cancel_->setAutoDefault(false);
    // Neither saves: each page saves through its own Apply.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setAccessibleDescription(QStringLiteral("Status"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Until a page reports something, the status line shows the terminal's path.
    showStatus(binding_->terminalPath());

    // The child geometry is set only in resizeEvent, not in the constructor.
    resize(kInitialSize);
}

CDesignDialog::~CDesignDialog() {
    // The pages use the binding and this window's hooks: they go before either.
    delete tabs_;
}

// The label is created without a parent; addTab reparents it to the tab control, which then owns
// it.
QWidget* CDesignDialog::placeholderPage(const QString& what) {
    auto* page = new QLabel(QStringLiteral("The %1 is not part of this build.").arg(what));
    page->setAlignment(Qt::AlignCenter);
    page->setObjectName(QStringLiteral("placeholder"));
    return page;
}

// QTabWidget::widget returns nullptr for an index out of range.
QWidget* CDesignDialog::page(int tab) const {
    return tabs_->widget(tab);
}

// Casts again on each call, so the result is nullptr when there is no rule page or the held
// pointer has become null.
RulePage* CDesignDialog::rulePage() const {
    return dynamic_cast<RulePage*>(rulePage_.data());
}

// Returns false when there is no rule page, so the caller can tell that the letter was not opened.
bool CDesignDialog::openRule(std::string_view letter) {
    RulePage* rules = rulePage();
    return rules != nullptr && rules->openRule(letter);
}

void CDesignDialog::showStatus(std::string_view text) {
    status_->setText(qText(text));
    placeStatus();
}

// With a width of 1200, the status line runs from x 10 to 980 (1200 - 220 - 10 wide), ending 20
// pixels before OK at 1000. At widths below 230 its width is clamped to 0.
void CDesignDialog::placeStatus() {
    // Left of the buttons, its bottom 10 pixels above the window's.
    const int h = status_->sizeHint().height();
    status_->setGeometry(kStatusLeft, height() - 10 - h, std::max(0, width() - 220 - kStatusLeft), h);
}

// With no rule page there is nothing to ask, so the window may close.
bool CDesignDialog::pagesAgreeToClose() {
    RulePage* rules = rulePage();
    return rules == nullptr || rules->designerClosing();
}

// accept and reject both end here, so OK and Cancel also ask the rule page. Once it has agreed,
// the latch skips the question for the closeEvent that follows.
void CDesignDialog::done(int result) {
    if (!closeAgreed_ && !pagesAgreeToClose())
        return;
    closeAgreed_ = true;
    QDialog::done(result);
}

void CDesignDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open when the rule page refuses.
    if (!closeAgreed_ && !pagesAgreeToClose()) {
        event->ignore();
        return;
    }
    closeAgreed_ = true;
    QDialog::closeEvent(event);
}

void CDesignDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    // The tab control takes all but the button strip; the buttons and the status line keep their sizes,
    // 10 pixels above the bottom edge.
    tabs_->setGeometry(0, 0, cx, std::max(0, cy - 37));
    // At 1200 x 760, Cancel sits at x 1100 and OK at x 1000, both at y 725. The tabs are 723 high.
    cancel_->setGeometry(cx - 10 - kButtonWidth, cy - 10 - kButtonHeight, kButtonWidth, kButtonHeight);
    ok_->setGeometry(cx - 110 - kButtonWidth, cy - 10 - kButtonHeight, kButtonWidth, kButtonHeight);
    placeStatus();
}

}  // namespace meridan::designer::ui
