/*
 * Shows a non-modal window for one session record, made of a one-row grid of live figures and one
 * value row per session property, each with a check box that marks the property as overridden. The
 * constructor seeds cycle_ with the record's session and engine row, and a timer resends the
 * values request every kValuesResendPeriod until cycle_ reports that values were received.
 * ApplyOverrideFlags and ApplySessionValues take the terminal's answers through cycle_ and fill
 * the rows. Once cycle_ reports answered, becomeAnswered enables the check boxes and OK.
 * sendValues sends only the overridden properties and closes only after a successful send.
 * RefreshLiveRow rewrites the live cells whose text has changed.
 */
#include "designer/ui/sessiondialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "controls/valueedits.h"
#include "designer/text_util.h"
#include "designer/ui/ids.h"
#include "designer/vocabulary.h"
#include "panel/panel_model.h"
#include "value_row.h"

namespace meridan::designer::ui {

namespace {

namespace session_ids = ids::session;

// These two property numbers are tied together in checkBoxClicked: ticking or clearing the order
// type's override also sets whether the exit mode row is editable.
constexpr int kOrderTypeProperty = 21;
constexpr int kExitModeProperty = 23;

// A non-negative value is used as the engine row as it is. Any negative value becomes the largest
// size_t.
std::size_t engineRow(const panel::SessionRecord& record) {
    const int row = readInt(record.slot(panel::slot::kEngine));
    // A session without an engine row matches no engine's flags.
    return row < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(row);
}

QColor toQColor(panel::Rgb c) {
    return QColor(c.r, c.g, c.b);
}

}  // namespace

CSessionDialog::CSessionDialog(panel::PanelModel& model, std::size_t page,
                               std::shared_ptr<panel::SessionRecord> session, QWidget* parent)
    : QDialog(parent),
      model_(model),
      page_(page),
      session_(std::move(session)),
      cycle_(session_->slot(panel::slot::kSession), engineRow(*session_)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setModal(false);
    setProperty("templateId", IDD);
    setWindowTitle(QString::fromLatin1(kTitle));
    buildWindow();

    // The timer keeps running for the life of the dialog. resendTick itself stops sending once the
    // values have arrived. Its first send comes one period after construction.
    timer_ = new QTimer(this);
    timer_->setInterval(kValuesResendPeriod);
    connect(timer_, &QTimer::timeout, this, &CSessionDialog::resendTick);
    timer_->start();
    RefreshLiveRow();
    showStatus(kValuesRequestProcessing);
}

CSessionDialog::~CSessionDialog() = default;

void CSessionDialog::buildWindow() {
    live_ = new controls::CListCtrlEx(this);
    controls::setControlId(live_, session_ids::kLiveRow);
    live_->setAccessibleName(QStringLiteral("Session figures"));
    live_->setFullRowSelect(true);
    live_->setGridLines(true);
    const auto columns = liveRowColumns();
    // For example, a column asking for 40 px whose title measures 60 px gets 74 px.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Wide enough for the title: the widths the figures need alone cut "Start Rule" and the flags.
        const QString title = toQString(columns[c].title);
        const int width = std::max(columns[c].width, fontMetrics().horizontalAdvance(title) + 14);
        live_->insertColumn(static_cast<int>(c), title, Qt::AlignCenter, width);
    }
    live_->insertRow(0);
    // The height is the header's height plus 30 px for the single figures row.
    live_->setFixedHeight(live_->horizontalHeader()->sizeHint().height() + 30);

    // row() finds a row by its property minus kFirstSessionProperty, so the rows must be in this
    // order, one per property starting from the first.
    for (const ValueControl& valueControl : sessionValueControls()) {
        auto row = std::make_unique<ValueRow>(valueControl, this);
        ValueRow* raw = row.get();
        // raw stays valid after the move into rows_, because moving a unique_ptr does not move the
        // object it owns.
        connect(raw->checkBox(), &QAbstractButton::clicked, this,
                [this, raw](bool ticked) { checkBoxClicked(*raw, ticked); });
        rows_.push_back(std::move(row));
    }

    // Kept from the template, hidden and without function: the engine's name, operation and start rule.
    auto* hidden = new QWidget(this);
    hidden->hide();
    for (const auto& [id, caption] : {std::pair{session_ids::kEngineNameBox, "Engine Name"},
                                      std::pair{session_ids::kOperationBox, "Operation"},
                                      std::pair{session_ids::kStartRuleBox, "Start Rule"}}) {
        controls::setControlId(new controls::CImageCheckBox(QString::fromLatin1(caption), hidden), id);
    }
    auto* name = new QLineEdit(hidden);
    controls::setControlId(name, session_ids::kEngineName);
    name->setAccessibleName(QStringLiteral("Engine Name"));
    // operation_ and startRule_ are hidden, but ApplySessionValues still sets them, and the start
    // rule's text shapes the list rows' items.
    operation_ = new QComboBox(hidden);
    controls::setControlId(operation_, session_ids::kOperation);
    operation_->setAccessibleName(QStringLiteral("Operation"));
    operation_->addItems({QStringLiteral("BUYSELL"), QStringLiteral("BUY"), QStringLiteral("SELL")});
    startRule_ = new QComboBox(hidden);
    controls::setControlId(startRule_, session_ids::kStartRule);
    startRule_->setAccessibleName(QStringLiteral("Start Rule"));
    for (const auto letter : vocabularyNames(Vocabulary::RuleLetter))
        startRule_->addItem(toQString(letter));

    auto* upper = new QHBoxLayout;
    // Properties 12 to 26 are 15 rows; at 8 rows per column they fill one column of 8 and a second
    // column of 7.
    upper->addWidget(buildGroup(QStringLiteral("Property"), 12, 26, 8), 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(buildGroup(QStringLiteral("Rules   * -1 = not set"), 7, 11, 5));
    right->addWidget(buildGroup(QStringLiteral("Minimum Profit /Amount   * -1 = not set"), 27, 29, 3));
    right->addStretch(1);
    upper->addLayout(right);
    upper->addStretch(1);

    auto* lower = new QHBoxLayout;
    lower->addWidget(
        buildGroup(QStringLiteral("Session TakeProfit/StopLoss (Amount)   * 0 = not set"), 30, 38, 3));
    lower->addWidget(
        buildGroup(QStringLiteral("Lots TakeProfit/StopLoss (Pips)   * 0 = not set"), 39, 44, 3));
    lower->addStretch(1);

    status_ = new QLabel(this);
    controls::setControlId(status_, session_ids::kStatus);
    status_->setAccessibleDescription(QStringLiteral("Status"));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    controls::setControlId(ok_, ids::kOk);
    ok_->setAutoDefault(false);
    // Not before the terminal has answered: the values would be empty and the flags unknown.
    ok_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    controls::setControlId(cancel, ids::kCancel);
    cancel->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &CSessionDialog::sendValues);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(live_);
    layout->addLayout(upper);
    layout->addLayout(lower);
    layout->addLayout(bottom);
}

// Moves each row's widgets into the group and places property k at grid row position %
// rowsPerColumn and grid column 4 × (position / rowsPerColumn). For example, property 21 in the 12
// to 26 group is position 9, which gives row 1 at column 4. Each block of four columns holds one
// column of rows, and the fourth column of each block becomes the gap set below.
QWidget* CSessionDialog::buildGroup(const QString& caption, int firstProperty, int lastProperty,
                                    int rowsPerColumn) {
    auto* group = new QGroupBox(caption, this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    for (int k = firstProperty; k <= lastProperty; ++k) {
        ValueRow* r = row(k);
        for (QWidget* w : {static_cast<QWidget*>(r->checkBox()), r->control(), r->spin()}) {
            if (w != nullptr)
                w->setParent(group);
        }
        const int position = k - firstProperty;
        r->addTo(grid, position % rowsPerColumn, 4 * (position / rowsPerColumn));
    }
    // A gap between the columns of a group.
    for (int c = 3; c < grid->columnCount(); c += 4)
        grid->setColumnMinimumWidth(c, 14);
    return group;
}

// Returns null for a property outside the rows. kFirstSessionProperty + 2 gives index 2.
ValueRow* CSessionDialog::row(int property) const {
    const int index = property - kFirstSessionProperty;
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size())
        return nullptr;
    return rows_[static_cast<std::size_t>(index)].get();
}

void CSessionDialog::showStatus(std::string_view text) {
    status_->setText(toQString(text));
}

// Asks again for the session's values on the page's connection until they arrive. The flags alone
// do not stop it.
void CSessionDialog::resendTick() {
    if (cycle_.valuesReceived())
        return;
    model_.sendOn(model_.page(page_).info.connection, panel::valuesSessionCommand(cycle_.session()));
    showStatus(kValuesRequestSentAgain);
}

// Nothing changes when cycle_ does not take the flags. Otherwise each row becomes editable and
// ticked exactly when its property is overridden.
void CSessionDialog::ApplyOverrideFlags(std::uint32_t low, std::uint32_t high) {
    if (!cycle_.takeFlags(low, high))
        return;
    for (const auto& r : rows_) {
        const bool overrides = cycle_.overrides(r->valueControl().property);
        r->setEditable(overrides);
        r->checkBox()->setChecked(overrides);
    }
    if (cycle_.answered())
        becomeAnswered();
}

// The start rule is set before the rows because list rows take their items from it. findText gives
// -1 for a missing name, and that leaves the box with no selection.
void CSessionDialog::ApplySessionValues(std::span<const std::string> sessions) {
    if (!cycle_.takeValues(sessions))
        return;
    if (const auto letter = sessionStartRule(*session_))
        startRule_->setCurrentIndex(startRule_->findText(toQString(*letter)));
    if (const auto operation =
            nameOfCode(Vocabulary::Operation, readInt(session_->slot(panel::slot::kOperation))))
        operation_->setCurrentIndex(operation_->findText(toQString(*operation)));
    for (const auto& r : rows_) {
        if (r->list() != nullptr)
            r->setItems(listItems(r->valueControl().property, sessionStartRule(*session_).value_or("")));
        showSessionValue(*r);
    }
    if (cycle_.answered())
        becomeAnswered();
}

// A property with no text for this session leaves the row unchanged.
void CSessionDialog::showSessionValue(ValueRow& r) {
    if (const auto text = sessionValueText(r.valueControl().property, *session_))
        r.show(toQString(*text), false);
}

void CSessionDialog::becomeAnswered() {
    for (const auto& r : rows_)
        r->checkBox()->setEnabled(true);
    ok_->setEnabled(true);
    showStatus(kValuesRequestReceived);
}

// Clicks are ignored until the flags or the values have arrived. Clearing a box first restores the
// session's own value, so an edit made while it was ticked is dropped.
void CSessionDialog::checkBoxClicked(ValueRow& r, bool ticked) {
    if (!cycle_.flagsReceived() && !cycle_.valuesReceived())
        return;
    const int property = r.valueControl().property;
    if (!ticked)
        showSessionValue(r);  // a cleared box never sends an edited value
    cycle_.setOverrides(property, ticked);
    r.setEditable(ticked);
    if (property == kOrderTypeProperty)
        row(kExitModeProperty)->setEditable(ticked);
}

// Only properties whose override is set are sent. A problem found by setFlagProblem, or a failed
// send, is shown in the status line and the dialog stays open for another try.
void CSessionDialog::sendValues() {
    if (!cycle_.answered())
        return;
    std::vector<PropertyValue> values;
    for (const auto& r : rows_) {
        if (cycle_.overrides(r->valueControl().property))
            values.emplace_back(r->valueControl().property, r->text().toStdString());
    }
    if (const auto problem = setFlagProblem(cycle_.session(), values)) {
        showStatus(*problem);
        return;
    }
    const auto sent = model_.sendOn(model_.page(page_).info.connection,
                                    panel::setFlagCommand(cycle_.session(), overridePayload(values)));
    if (sent != panel::SendResult::Sent) {
        showStatus("Not sent: the terminal is not connected");
        return;
    }
    accept();
}

// Columns with a negative slot have no session value and are skipped. A cell whose text is
// unchanged is skipped so its colours are not reset. After that, each column listed for the
// session's hedge type gets a white background and keeps its text colour.
void CSessionDialog::RefreshLiveRow() {
    const auto columns = liveRowColumns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].slot < 0)
            continue;
        const int column = static_cast<int>(c);
        const QString text = toQString(session_->slot(columns[c].slot));
        if (live_->text(0, column) == text)
            continue;
        live_->setText(0, column, text);
        if (const auto look = liveCellLook(column, text.toStdString())) {
            live_->setCellColors(0, column, toQColor(look->background),
                                 look->text ? toQColor(*look->text) : QColor());
        }
    }
    for (const int column : liveWhiteColumns(session_->slot(panel::slot::kHedgeType)))
        live_->setCellColors(0, column, Qt::white, live_->textColorAt(0, column));
}

}  // namespace meridan::designer::ui
