/*
 * Builds the order panel from five side-by-side boxes (order entry, exit, hedge and release,
 * account, and about), with Suspend All and Resume All on the panel's context menu. Every command
 * goes out through send to the model's selected terminal. The dialog registers with the model when
 * built and unregisters when destroyed, and the model pushes terminal data in through showTerminal
 * and its parts. Buy and Sell follow readiness_, which protectionEdited and setVolumeValid update.
 * Window buttons and menu actions stay disabled until setWindowOpener installs an opener for their
 * window.
 */
#include "panel/dialogs/orderdialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "controls/controlid.h"
#include "controls/numspinctrl.h"
#include "panel/dialogs/ids.h"
#include "qtcolour.h"
#include "wholenumber.h"

namespace meridan::panel {

namespace {

using controls::setControlId;

// Widgets go into Qt's tree at once: their parent (or the layout they join) owns them.
template <class T, class... Args>
T* make(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// Gives the widget its control id and returns it, so that creating and numbering a widget fit in
// one expression.
template <class T>
T* numbered(T* widget, int id) {
    setControlId(widget, id);
    return widget;
}

// Turns the enum into an array index for values_ and the per-window arrays.
constexpr std::size_t index(AccountValue which) {
    return static_cast<std::size_t>(which);
}

constexpr std::size_t index(OrderDialog::Window which) {
    return static_cast<std::size_t>(which);
}

// The designer's picture: a set square and a pencil on a drawing sheet.
QIcon designerIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 60, 120), 1.2));
    p.setBrush(QColor(225, 235, 250));
    p.drawRoundedRect(QRectF(3.5, 3.5, 25, 25), 2, 2);
    p.setPen(QPen(QColor(170, 190, 220), 0.8));
    // Grid lines at 9, 15, 21 and 27, each drawn both across and down.
    for (int x = 9; x < 28; x += 6) {
        p.drawLine(QPointF(x, 4), QPointF(x, 28));
        p.drawLine(QPointF(4, x), QPointF(28, x));
    }
    // The set square is a right triangle with its right angle at the lower left.
    QPainterPath square;
    square.moveTo(7, 25);
    square.lineTo(7, 9);
    square.lineTo(23, 25);
    square.closeSubpath();
    p.setPen(QPen(QColor(30, 60, 120), 1.4));
    p.setBrush(QColor(80, 140, 220, 150));
    p.drawPath(square);
    // The pencil body is drawn first, then its darker tip at the lower end.
    p.setPen(QPen(QColor(200, 120, 0), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 22), QPointF(26, 8));
    p.setPen(QPen(QColor(60, 60, 60), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(13, 23.5), QPointF(14.5, 21.5));
    return QIcon(pixmap);
}

// Sunken, right-aligned value box. showAccountValue repaints the account values, while the
// identity labels keep these colours.
QLabel* valueLabel(int id, int width) {
    auto* label = numbered(make<QLabel>(), id);
    label->setMinimumWidth(width);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMargin(2);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    paintLabel(label, colour::kWhite, kOrderPanelBackground);
    return label;
}

// Every button made here has autoDefault turned off.
QPushButton* button(const char* caption, int id) {
    auto* b = numbered(make<QPushButton>(QString::fromLatin1(caption)), id);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

OrderDialog::OrderDialog(PanelModel& model, QWidget* parent)
    : QWidget(parent), model_(model), forumAddress_(QString::fromLatin1(kDefaultForumAddress)) {
    setControlId(this, IDD);
    setAccessibleName(QStringLiteral("Order panel"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = make<QHBoxLayout>(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(buildOrderBox());
    layout->addWidget(buildExitBox());
    layout->addWidget(buildHedgeBox());
    layout->addWidget(buildAccountBox(), 1);
    layout->addWidget(buildAboutBox());

    // Commands without a button of their own.
    auto* suspend = make<QAction>(QStringLiteral("Suspend All"), this);
    suspend->setProperty(controls::kControlIdProperty, ids::order::kSuspendAll);
    suspend->setObjectName(QStringLiteral("control%1").arg(ids::order::kSuspendAll));
    connect(suspend, &QAction::triggered, this, &OrderDialog::suspendAll);
    auto* resume = make<QAction>(QStringLiteral("Resume All"), this);
    resume->setProperty(controls::kControlIdProperty, ids::order::kResumeAll);
    resume->setObjectName(QStringLiteral("control%1").arg(ids::order::kResumeAll));
    connect(resume, &QAction::triggered, this, &OrderDialog::resumeAll);
    addAction(suspend);
    addAction(resume);
    // The panel's own context menu lists exactly these two actions.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // A page already selected is shown at once; otherwise the labels stay empty until the model
    // calls in.
    model_.setOrderPanel(this);
    if (const auto selected = model_.selectedPage())
        showTerminal(model_.page(*selected));
}

// Unregisters so the model holds no pointer to this panel after it is deleted.
OrderDialog::~OrderDialog() {
    model_.setOrderPanel(nullptr);
}

QWidget* OrderDialog::buildOrderBox() {
    auto* box = make<QGroupBox>(QStringLiteral("Order"));
    auto* grid = make<QGridLayout>(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);

    volume_ = numbered(make<controls::CVolumeComboBox>(), ids::order::kVolume);
    // There are thirteen presets, and setMaxVisibleItems(13) shows them all without scrolling;
    // 0.05 is selected and is also set as the edit text.
    volume_->addItems({"0.01", "0.02", "0.03", "0.04", "0.05", "1.00", "2.00", "3.00", "4.00", "5.00", "6.00",
                       "7.00", "8.00"});
    volume_->setCurrentIndex(volume_->findText(QStringLiteral("0.05")));
    volume_->setEditText(QStringLiteral("0.05"));
    // A typed volume is limited to kVolumeMaxLength characters.
    volume_->lineEdit()->setMaxLength(kVolumeMaxLength);
    volume_->setMaxVisibleItems(13);
    volume_->setOwner(this);
    volume_->setFixedWidth(66);
    volume_->setAccessibleName(QStringLiteral("Volume"));

    // Builds an edit and spin pair. The edit accepts whole numbers up to kOrderFieldMaxLength
    // characters, capped at editMax when one is given. The spin steps by kProtectionStep within 0
    // to spinMax and drives the edit as its buddy.
    auto protection = [&](int editId, int spinId, int spinMax, std::optional<int> editMax, const QString& name) {
        auto* edit = numbered(make<QLineEdit>(QStringLiteral("0")), editId);
        edit->setAccessibleName(name);
        edit->setValidator(make<WholeNumberValidator>(kOrderFieldMaxLength, editMax, edit));
        edit->setMaxLength(static_cast<int>(kOrderFieldMaxLength));
        edit->setAlignment(Qt::AlignRight);
        edit->setFixedWidth(44);
        auto* spin = numbered(make<controls::CNumSpinCtrl>(), spinId);
        spin->setRangeAndDelta(0, spinMax, kProtectionStep);
        spin->setBuddy(edit);
        spin->setAccessibleName(name + QStringLiteral(" up/down"));
        return std::pair{edit, spin};
    };
    // Stop Loss has no upper value limit; Take Profit is capped at kTakeProfitMax.
    std::tie(stopLoss_, stopLossSpin_) =
        protection(ids::order::kStopLoss, ids::order::kStopLossSpin, kStopLossSpinMax, std::nullopt,
                   QStringLiteral("Stop Loss"));
    std::tie(takeProfit_, takeProfitSpin_) =
        protection(ids::order::kTakeProfit, ids::order::kTakeProfitSpin, kTakeProfitSpinMax, kTakeProfitMax,
                   QStringLiteral("Take Profit"));
    // The edits got their "0" before these connections exist, so that text never reaches
    // protectionEdited; readiness_ keeps its own starting marks.
    connect(stopLoss_, &QLineEdit::textChanged, this,
            [this](const QString& t) { protectionEdited(true, t); });
    connect(takeProfit_, &QLineEdit::textChanged, this,
            [this](const QString& t) { protectionEdited(false, t); });

    buy_ = button("Buy", ids::order::kBuy);
    sell_ = button("Sell", ids::order::kSell);
    connect(buy_, &QPushButton::clicked, this, [this] { placeOrder(Side::Buy); });
    connect(sell_, &QPushButton::clicked, this, [this] { placeOrder(Side::Sell); });

    // Bid, slash and ask share one bold 11-point font; bid is right-aligned and ask left-aligned
    // so the two prices meet at the slash.
    QFont priceFont(QStringLiteral("Arial"), 11, QFont::Bold);
    bid_ = numbered(make<QLabel>(), ids::order::kBid);
    ask_ = numbered(make<QLabel>(), ids::order::kAsk);
    auto* slash = numbered(make<QLabel>(QStringLiteral("/")), ids::order::kPriceSlash);
    for (QLabel* label : {bid_, slash, ask_})
        label->setFont(priceFont);
    bid_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ask_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bid_->setToolTip(QStringLiteral("Bid"));
    ask_->setToolTip(QStringLiteral("Ask"));
    // The prices are the labels' texts; the descriptions say which is which.
    bid_->setAccessibleDescription(QStringLiteral("Bid"));
    ask_->setAccessibleDescription(QStringLiteral("Ask"));

    auto pair = [](QWidget* edit, QWidget* spin) {
        auto* row = make<QHBoxLayout>();
        row->setSpacing(0);
        row->addWidget(edit);
        row->addWidget(spin);
        return row;
    };
    // Row 0 holds the captions and Buy, row 1 the controls and Sell, and row 2 the prices across
    // all four columns; row 3 stretches to take any spare height.
    grid->addWidget(make<QLabel>(QStringLiteral("Volume")), 0, 0);
    grid->addWidget(volume_, 1, 0);
    grid->addWidget(make<QLabel>(QStringLiteral("Stop Loss")), 0, 1);
    grid->addLayout(pair(stopLoss_, stopLossSpin_), 1, 1);
    grid->addWidget(make<QLabel>(QStringLiteral("Take Profit")), 0, 2);
    grid->addLayout(pair(takeProfit_, takeProfitSpin_), 1, 2);
    for (QPushButton* b : {buy_, sell_})
        b->setFixedWidth(64);
    grid->addWidget(buy_, 0, 3);
    grid->addWidget(sell_, 1, 3);

    auto* prices = make<QHBoxLayout>();
    prices->setSpacing(6);
    prices->addWidget(bid_, 1);
    prices->addWidget(slash);
    prices->addWidget(ask_, 1);
    grid->addLayout(prices, 2, 0, 1, 4);
    grid->setRowStretch(3, 1);
    return box;
}

QWidget* OrderDialog::buildExitBox() {
    auto* box = make<QGroupBox>(QStringLiteral("Exit"));
    auto* grid = make<QGridLayout>(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setSpacing(3);
    const struct {
        const char* caption;
        int id;
        AllSides sides;
    } exits[] = {{"Exit All Buy", ids::order::kExitAllBuy, AllSides::Buy},
                 {"Exit All Sell", ids::order::kExitAllSell, AllSides::Sell},
                 {"Exit All", ids::order::kExitAll, AllSides::Both}};
    int row = 0;
    // Exit buttons fill column 0 from the top, and the filter boxes fill column 1 beside them.
    for (const auto& e : exits) {
        auto* b = button(e.caption, e.id);
        connect(b, &QPushButton::clicked, this, [this, sides = e.sides] { exitAll(sides); });
        grid->addWidget(b, row++, 0);
    }
    // Exactly one filter is checked at all times: an exclusive group keeps the checked box checked.
    filter_ = make<QButtonGroup>(this);
    filter_->setExclusive(true);
    const struct {
        const char* caption;
        int id;
    } filters[] = {{"> 0", ids::order::kFilterAboveZero},
                   {"< 0", ids::order::kFilterBelowZero},
                   {"All", ids::order::kFilterAll}};
    row = 0;
    for (const auto& f : filters) {
        auto* check = numbered(make<QCheckBox>(QString::fromLatin1(f.caption)), f.id);
        // The group id is the control id, which is what profitFilter switches on.
        filter_->addButton(check, f.id);
        grid->addWidget(check, row++, 1);
    }
    // All is checked first, so profitFilter starts out as ProfitFilter::All.
    filter_->button(ids::order::kFilterAll)->setChecked(true);
    return box;
}

QWidget* OrderDialog::buildHedgeBox() {
    auto* box = make<QGroupBox>(QStringLiteral("Hedge /DeHedge"));
    auto* grid = make<QGridLayout>(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setSpacing(3);
    const struct {
        const char* caption;
        int id;
        AllSides sides;
        bool hedge;
        int column;
    } buttons[] = {{"Hedge All Buy", ids::order::kHedgeAllBuy, AllSides::Buy, true, 0},
                   {"Hedge All Sell", ids::order::kHedgeAllSell, AllSides::Sell, true, 0},
                   {"Hedge All", ids::order::kHedgeAll, AllSides::Both, true, 0},
                   {"Release All Buy", ids::order::kReleaseAllBuy, AllSides::Buy, false, 1},
                   {"Release All Sell", ids::order::kReleaseAllSell, AllSides::Sell, false, 1},
                   {"Release All", ids::order::kReleaseAll, AllSides::Both, false, 1}};
    // Next free row in each column: hedge buttons go down column 0 and release buttons down column
    // 1.
    int row[2] = {0, 0};
    for (const auto& h : buttons) {
        auto* b = button(h.caption, h.id);
        // With hedge false, the button sends the release form of hedgeAllCommand.
        connect(b, &QPushButton::clicked, this,
                [this, sides = h.sides, hedge = h.hedge] { send(hedgeAllCommand(sides, hedge)); });
        grid->addWidget(b, row[h.column]++, h.column);
    }
    return box;
}

QWidget* OrderDialog::buildAccountBox() {
    auto* box = make<QGroupBox>(QStringLiteral("Account"));
    auto* grid = make<QGridLayout>(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    accountName_ = valueLabel(ids::order::kAccountName, 90);
    accountName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    startDate_ = valueLabel(ids::order::kStartDate, 76);
    accountNumber_ = valueLabel(ids::order::kAccountNumber, 64);
    const struct {
        const char* caption;
        QLabel* label;
    } identity[] = {{"Name", accountName_}, {"Start Date", startDate_}, {"Acc Nbr", accountNumber_}};
    // In row 0, each caption sits in an even column with its label just to its right, at columns 0
    // and 1, 2 and 3, and 4 and 5.
    int column = 0;
    for (const auto& item : identity) {
        item.label->setAccessibleDescription(QString::fromLatin1(item.caption));
        grid->addWidget(make<QLabel>(QString::fromLatin1(item.caption)), 0, column);
        grid->addWidget(item.label, 0, column + 1);
        column += 2;
    }
    // Rows 1 and 2 hold three values each, in the same caption and label column pairs; values_ is
    // filled by AccountValue so that showAccountValue finds each label.
    const struct {
        const char* caption;
        int id;
        AccountValue which;
        int row;
        int column;
    } values[] = {{"Equity ", ids::order::kEquity, AccountValue::Equity, 1, 0},
                  {"Free Margin ", ids::order::kFreeMargin, AccountValue::FreeMargin, 1, 2},
                  {"Total Profit ", ids::order::kTotalProfit, AccountValue::TotalProfit, 1, 4},
                  {"Balance ", ids::order::kBalance, AccountValue::Balance, 2, 0},
                  {"Profit ", ids::order::kProfit, AccountValue::Profit, 2, 2},
                  {"Nbr Lots ", ids::order::kNumberOfLots, AccountValue::NumberOfLots, 2, 4}};
    for (const auto& v : values) {
        auto* label = valueLabel(v.id, 64);
        // Each caption ends in a space that sets it apart in the grid; the accessible text drops
        // that space.
        label->setAccessibleDescription(QString::fromLatin1(v.caption).trimmed());
        values_[index(v.which)] = label;
        grid->addWidget(make<QLabel>(QString::fromLatin1(v.caption)), v.row, v.column);
        grid->addWidget(label, v.row, v.column + 1);
    }
    // Columns 1, 3 and 5, which hold the labels, take the spare width.
    for (int c = 1; c < 6; c += 2)
        grid->setColumnStretch(c, 1);
    return box;
}

QWidget* OrderDialog::buildAboutBox() {
    auto* box = make<QWidget>();
    auto* layout = make<QGridLayout>(box);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(2);

    auto* designer = numbered(make<QToolButton>(), ids::order::kDesigner);
    designer->setIcon(designerIcon());
    designer->setIconSize(QSize(32, 32));
    designer->setToolTip(QStringLiteral("Meridan Designer"));
    designer->setAccessibleName(QStringLiteral("Designer"));
    designer->setAutoRaise(false);
    layout->addWidget(designer, 0, 0, Qt::AlignTop);

    // Seven buttons that are never shown. Five are tied to a window; Signals and System have none,
    // so they stay disabled and unconnected.
    const struct {
        const char* caption;
        int id;
        std::optional<Window> window;
    } hidden[] = {{"Engines", ids::order::kEngines, Window::EnginesList},
                  {"Engine", ids::order::kEngine, Window::EngineEditor},
                  {"Filters", ids::order::kFilters, Window::SignalFilters},
                  {"Signals", ids::order::kSignals, std::nullopt},
                  {"Objects", ids::order::kObjects, Window::Designer},
                  {"Rules", ids::order::kRules, Window::RuleEditor},
                  {"System", ids::order::kSystem, std::nullopt}};
    // The visible designer button and the hidden Objects button both open Window::Designer.
    windowButtons_[index(Window::Designer)].push_back(designer);
    // The hidden windows' way in: the designer button's context menu.
    const struct {
        const char* caption;
        int id;
        Window window;
    } menu[] = {{"Engines List", ids::order::kEngines, Window::EnginesList},
                {"Engine Editor", ids::order::kEngine, Window::EngineEditor},
                {"Signal Filters", ids::order::kFilters, Window::SignalFilters},
                {"Rule Editor", ids::order::kRules, Window::RuleEditor}};
    // Each menu action shares its control id with the matching hidden button but takes a menu<id>
    // object name; it starts disabled and calls the opener only if one is set.
    for (const auto& m : menu) {
        auto* action = make<QAction>(QString::fromLatin1(m.caption), designer);
        action->setProperty(controls::kControlIdProperty, m.id);
        action->setObjectName(QStringLiteral("menu%1").arg(m.id));
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, w = index(m.window)] {
            if (openers_[w])
                openers_[w]();
        });
        designer->addAction(action);
        windowActions_[index(m.window)] = action;
    }
    designer->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const auto& h : hidden) {
        auto* b = button(h.caption, h.id);
        // Parented to the box but never added to its layout, so it has an owner yet stays out of
        // sight.
        b->setParent(box);
        b->hide();
        b->setEnabled(false);
        if (h.window)
            windowButtons_[index(*h.window)].push_back(b);
    }
    // Every window button starts disabled. The opener is looked up when the button is clicked, so
    // a later setWindowOpener takes effect without reconnecting.
    for (std::size_t w = 0; w < windowButtons_.size(); ++w) {
        for (QAbstractButton* b : windowButtons_[w]) {
            b->setEnabled(false);
            connect(b, &QAbstractButton::clicked, this, [this, w] {
                if (openers_[w])
                    openers_[w]();
            });
        }
    }

    auto* version = make<QLabel>(QStringLiteral("Meridan Version 1.0"));
    auto* year = make<QLabel>(QStringLiteral("2024"));
    auto* forum = make<QLabel>(QStringLiteral("Forum"));
    forumLink_ = numbered(make<QLabel>(), ids::order::kForumLink);
    forumLink_->setTextFormat(Qt::RichText);
    forumLink_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // A click opens the stored forumAddress_, not the href text in the label.
    connect(forumLink_, &QLabel::linkActivated, this, [this] { QDesktopServices::openUrl(forumAddress_); });
    // Fills the link label from the default address set in the initialiser list.
    setForumAddress(forumAddress_);
    QFont small = font();
    // The footer labels use 85% of the widget's point size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    for (QLabel* label : {version, year, forum, forumLink_})
        label->setFont(small);
    version->setWordWrap(true);
    layout->addWidget(version, 0, 1, Qt::AlignVCenter);
    layout->addWidget(year, 1, 0, 1, 2);
    auto* forumLine = make<QHBoxLayout>();
    forumLine->setSpacing(4);
    forumLine->addWidget(forum);
    forumLine->addWidget(forumLink_, 1);
    layout->addLayout(forumLine, 2, 0, 1, 2);
    layout->setRowStretch(3, 1);
    return box;
}

// An empty function leaves nothing to call and disables the window's buttons and menu action; a
// non-empty one enables them.
void OrderDialog::setWindowOpener(Window which, std::function<void()> open) {
    const bool enabled = static_cast<bool>(open);
    openers_[index(which)] = std::move(open);
    for (QAbstractButton* b : windowButtons_[index(which)])
        b->setEnabled(enabled);
    // Only the four menu windows got an action in buildAboutBox; this check skips a slot that
    // holds none.
    if (QAction* action = windowActions_[index(which)])
        action->setEnabled(enabled);
}

void OrderDialog::setForumAddress(const QUrl& address) {
    forumAddress_ = address;
    // The link shows just the host when there is one, or else the whole address; both parts are
    // HTML-escaped before they go into the anchor.
    const QString shown = address.host().isEmpty() ? address.toString() : address.host();
    forumLink_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(address.toString().toHtmlEscaped(), shown.toHtmlEscaped()));
    forumLink_->setToolTip(address.toString());
}

void OrderDialog::showTerminal(const TerminalPage& page) {
    const TerminalInfo& info = page.info;
    showAccountIdentity(info.accountName, info.accountNumber, info.startDate);
    showAccountValue(AccountValue::Equity, info.equity);
    showAccountValue(AccountValue::FreeMargin, info.freeMargin);
    showAccountValue(AccountValue::TotalProfit, info.totalProfit);
    showAccountValue(AccountValue::Balance, info.balance);
    showAccountValue(AccountValue::Profit, info.profit);
    showAccountValue(AccountValue::NumberOfLots, info.numberOfLots);
    // showPrices takes the ask first, then the bid.
    showPrices(page.ask, page.bid);
}

void OrderDialog::showAccountIdentity(std::string_view name, std::string_view number,
                                      std::string_view startDate) {
    accountName_->setText(toQString(name));
    accountNumber_->setText(toQString(number));
    startDate_->setText(toQString(startDate));
}

void OrderDialog::showAccountValue(AccountValue which, std::string_view text) {
    QLabel* label = values_[index(which)];
    label->setText(toQString(text));
    // The colour comes from accountValueColour for this value and its text, so it is worked out
    // again on every update.
    paintLabel(label, accountValueColour(which, text), kOrderPanelBackground);
}

void OrderDialog::showPrices(std::string_view ask, std::string_view bid) {
    ask_->setText(toQString(ask));
    bid_->setText(toQString(bid));
}

void OrderDialog::setVolumeValid(bool valid) {
    // This only records the mark. Buy and Sell enabling follows at the next protection edit, while
    // placeOrder checks readiness on every click.
    readiness_.volumeValid = valid;
}

bool OrderDialog::stopLossPresent() const {
    return readiness_.stopLossPresent;
}

bool OrderDialog::takeProfitPresent() const {
    return readiness_.takeProfitPresent;
}

void OrderDialog::setOrderButtonsEnabled(bool enabled) {
    buy_->setEnabled(enabled);
    sell_->setEnabled(enabled);
}

// An empty edit clears its mark and any text sets it; the buttons are then enabled or disabled
// from all the marks together.
void OrderDialog::protectionEdited(bool stopLoss, const QString& text) {
    (stopLoss ? readiness_.stopLossPresent : readiness_.takeProfitPresent) = !text.isEmpty();
    setOrderButtonsEnabled(readiness_.ordersEnabled());
}

void OrderDialog::placeOrder(Side side) {
    // The buttons follow the marks; a click that slips through while they are down sends nothing.
    if (!readiness_.ordersEnabled())
        return;
    // Volume, stop loss and take profit are sent as their displayed texts.
    send(orderPanelCommand(side, toStdString(volume_->currentText()), toStdString(stopLoss_->text()),
                           toStdString(takeProfit_->text())));
}

ProfitFilter OrderDialog::profitFilter() const {
    // The default branch covers kFilterAll, and also the -1 that checkedId returns when no box is
    // checked.
    switch (filter_->checkedId()) {
        case ids::order::kFilterAboveZero:
            return ProfitFilter::AboveZero;
        case ids::order::kFilterBelowZero:
            return ProfitFilter::BelowZero;
        default:
            return ProfitFilter::All;
    }
}

void OrderDialog::exitAll(AllSides sides) {
    send(exitAllCommand(sides, profitFilter()));
}

void OrderDialog::suspendAll() {
    send(suspendAllCommand());
}

void OrderDialog::resumeAll() {
    send(resumeAllCommand());
}

// Every command from this panel goes to the model's selected terminal.
void OrderDialog::send(const std::string& command) {
    model_.sendToSelected(command);
}

}  // namespace meridan::panel
