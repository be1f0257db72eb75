/*
 * Builds one terminal's page: a session list whose rows follow the model's session records, a
 * strip of six rule labels, and a status line. The constructor registers the page with PanelModel
 * as the view of its index and the destructor unregisters it, so the page must not outlive the
 * model. Each row carries a SessionRows row id as its value. redrawSessions applies the insert and
 * remove plan from SessionRows and then writes the changed cells. The switch columns open a
 * CAutoDlg editor whose result is sent as a command on the page's connection. The context menu is
 * built from the selected record; its commands either send a command or open a session window
 * through SessionWindows.
 */
#include "panel/ui/commanddlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "panel/dialogs/autodlg.h"
#include "panel/panel_model.h"
#include "panel/ui/ids.h"

namespace meridan::panel::ui {

namespace {

QColor toQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// An absent colour gives an invalid QColor, which the list treats as no colour.
QColor toQColor(const std::optional<Rgb>& c) {
    return c ? toQColor(*c) : QColor();
}

QString qText(std::string_view text) {
    // Built from the view's length, because a string_view need not end in a null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Row height of the session list, as its one-pixel-wide image list makes it.
constexpr int kRowHeight = 20;

// With a background the label fills it and writes in white; without one it gets no fill.
void paintStripLabel(QLabel* label, const StripLabel& look) {
    label->setText(QString::fromStdString(look.text));
    QPalette palette;
    if (look.background) {
        palette.setColor(QPalette::Window, toQColor(*look.background));
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setAutoFillBackground(true);
    } else {
        label->setAutoFillBackground(false);
    }
    // A fresh default palette clears any colours left by an earlier look.
    label->setPalette(palette);
}

}  // namespace

CCommandDlg::CCommandDlg(PanelModel& model, std::size_t index, SessionWindows* windows, QWidget* parent)
    : QWidget(parent),
      model_(model),
      index_(index),
      windows_(windows),
      list_(new controls::CListCtrlEx(this)),
      hiddenEdit_(new QLineEdit(this)),
      switchEditor_(new CAutoDlg(this)),
      status_(new QLabel(this)) {
    setProperty("templateId", IDD);
    controls::setControlId(list_, ids::kSessionList);
    controls::setControlId(hiddenEdit_, ids::kHiddenEdit);
    hiddenEdit_->hide();
    switchEditor_->hide();
    list_->setAccessibleName(QStringLiteral("Sessions"));
    hiddenEdit_->setAccessibleName(QStringLiteral("Hidden edit"));
    status_->setObjectName(ids::kStatusLineName);
    // Its text is its name; what it is says the description.
    status_->setAccessibleDescription(QStringLiteral("Status"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    list_->setItemHeight(kRowHeight);
    // The narrow columns are as narrow as their widths say.
    list_->horizontalHeader()->setMinimumSectionSize(8);
    // Clears any columns, then adds one per session column, numbered in order; only columns with a
    // non-zero sort get a sort setting.
    list_->deleteAll();
    for (int c = 0; const SessionColumn& column : sessionColumns()) {
        list_->insertColumn(c, qText(column.title), Qt::AlignCenter, column.width);
        if (column.sort != 0)
            list_->setColumnSort(c, column.sort, controls::kSortAscending | controls::kSortToggle);
        ++c;
    }
    list_->setFullRowSelect(true);
    list_->setGridLines(true);
    // Widths for the font in use: every title whole (long ones in two lines, the whole title on hover),
    // every value whole.
    list_->fitColumnsToContents();
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &CCommandDlg::showSessionMenu);

    // Every column from kStartAutomatic to kDehedgeAutomatic shares the one hidden switch editor.
    for (int c = column::kStartAutomatic; c <= column::kDehedgeAutomatic; ++c) {
        list_->setColumnEditor(
            c, switchEditor_, [this](controls::EditEvent& e) { return beginSwitchEdit(e.row, e.column); },
            [this](controls::EditEvent& e) { return endSwitchEdit(e.row, e.column, e.text, e.flag); });
    }
    // Only the switch columns have an editor; every other cell is read-only.
    for (int c = 0; c < kSessionColumnCount; ++c) {
        if (!isSwitchColumn(c))
            list_->setColumnReadOnly(c);
    }

    auto* strip = new QHBoxLayout;
    strip->setSpacing(6);
    const std::array<std::pair<const char*, int>, 6> stripLabels = {{
        {"Buy :", ids::kStripBuy},
        {"Sell :", ids::kStripSell},
        {"Exit Buy :", ids::kStripExitBuy},
        {"Exit Sell :", ids::kStripExitSell},
        {"Orientation :", ids::kStripOrientation},
        {"Rules :", ids::kStripRules},
    }};
    for (std::size_t i = 0; i < stripLabels.size(); ++i) {
        auto* caption = new QLabel(QString::fromLatin1(stripLabels[i].first), this);
        auto* value = new QLabel(this);
        controls::setControlId(value, stripLabels[i].second);
        // chopped(2) drops the trailing " :", so "Exit Buy :" gives the description "Exit Buy".
        value->setAccessibleDescription(QString::fromLatin1(stripLabels[i].first).chopped(2));
        value->setAlignment(Qt::AlignCenter);
        // Index 4 is the Orientation value, which is made wider than the others.
        value->setMinimumWidth(i == 4 ? 70 : 44);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMargin(1);
        // strip_ keeps the order of stripLabels, which showRuleStrip relies on.
        strip_[i] = value;
        strip->addWidget(caption);
        strip->addWidget(value);
        strip->addSpacing(10);
    }
    strip->addStretch(1);
    showRuleStrip(ruleStripLook(page().rules));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(list_, 1);
    layout->addLayout(strip);
    layout->addWidget(status_);
    showStatus(page().status, false);
    // Registered last, once every widget the model may update exists.
    model_.setPageView(index_, this);
}

CCommandDlg::~CCommandDlg() {
    model_.setPageView(index_, nullptr);
}

TerminalPage& CCommandDlg::page() const {
    return model_.page(index_);
}

// Without the news highlight, a default palette restores the ordinary text colour.
void CCommandDlg::showStatus(std::string_view text, bool newsHighlight) {
    status_->setText(qText(text));
    QPalette palette;
    if (newsHighlight)
        palette.setColor(QPalette::WindowText, toQColor(look::kNewsText));
    status_->setPalette(palette);
}

void CCommandDlg::showRuleStrip(const RuleStripLook& look) {
    // The order must match strip_: buy, sell, exit buy, exit sell, orientation, rules.
    const std::array<const StripLabel*, 6> labels = {&look.buy,      &look.sell,        &look.exitBuy,
                                                     &look.exitSell, &look.orientation, &look.rules};
    for (std::size_t i = 0; i < labels.size(); ++i)
        paintStripLabel(strip_[i], *labels[i]);
}

// -1 when the record has no row id or no list row carries that id.
int CCommandDlg::rowOfRecord(const SessionRecord& record) const {
    const auto id = rows_.rowOf(record);
    return id ? list_->findRowByValue(QVariant::fromValue<qulonglong>(*id)) : -1;
}

// Null for a row out of range, for a row without a value, or for an id that SessionRows no longer
// knows.
std::shared_ptr<SessionRecord> CCommandDlg::recordOfRow(int row) const {
    if (row < 0 || row >= list_->rowCount())
        return nullptr;
    const QVariant id = list_->rowValue(row);
    return id.isValid() ? rows_.record(id.toULongLong()) : nullptr;
}

// Removals come first, then new rows are inserted at the top, so new sessions appear first.
// Inserts and deletes shift row positions, so a map from row id to current row is built afterwards
// and each redraw is found through it; a redraw whose id has no row is skipped.
void CCommandDlg::redrawSessions() {
    const SessionRows::Plan plan = rows_.redraw(page().info.sessions);
    for (const SessionRows::RowId id : plan.removed) {
        const int row = list_->findRowByValue(QVariant::fromValue<qulonglong>(id));
        if (row >= 0)
            list_->deleteRow(row);
    }
    for (const SessionRows::RowId id : plan.inserted) {
        list_->insertRow(0);
        list_->setRowValue(0, QVariant::fromValue<qulonglong>(id));
    }
    // Groups the cell updates that follow; the batch ends when it goes out of scope.
    const controls::CListCtrlEx::UpdateBatch batch(*list_);
    QHash<SessionRows::RowId, int> rowOf;
    for (int row = 0; row < list_->rowCount(); ++row)
        rowOf.insert(list_->rowValue(row).toULongLong(), row);
    for (const auto& redraw : plan.rows) {
        const int row = rowOf.value(redraw.row, -1);
        if (row < 0)
            continue;
        for (const auto& cell : redraw.cells) {
            list_->setText(row, cell.column, QString::fromStdString(cell.text));
            if (cell.look)
                list_->setCellColors(row, cell.column, toQColor(cell.look->background),
                                     toQColor(cell.look->text));
        }
        // These columns get a white background but keep their own text colour.
        for (int c : redraw.whiteColumns)
            setCellBackground(row, c, panel::colour::kWhite);
    }
}

// Passes the cell's stored text colour back with the new background; a cell without one gets an
// invalid colour.
void CCommandDlg::setCellBackground(int row, int column, Rgb background) {
    // Keeps the cell's own text colour.
    QColor text;
    if (const controls::ItemData* item = list_->itemData(row)) {
        if (const controls::CellInfo* cell = item->cell(column); cell != nullptr && cell->colors.text)
            text = QColor::fromRgba(*cell->colors.text);
    }
    list_->setCellColors(row, column, toQColor(background), text);
}

void CCommandDlg::colourSessionCell(const CellColour& cell) {
    if (cell.record == nullptr)
        return;
    const int row = rowOfRecord(*cell.record);
    if (row >= 0)
        setCellBackground(row, cell.column, cell.background);
}

// Refuses the edit, leaving the cell untouched, when the record is missing, the column is not a
// switch column, or the record's start-rule slot forbids switching. Otherwise the editor is loaded
// from the cell's text.
bool CCommandDlg::beginSwitchEdit(int row, int column) {
    const auto record = recordOfRow(row);
    if (!record || !isSwitchColumn(column) || !switchEditAllowed(record->slot(slot::kStartRule)))
        return false;
    switchEditor_->setFromCellText(list_->text(row, column));
    return true;
}

// Returns kEndKeep, dropping the edit, unless it was accepted, the record still exists and allows
// switching, and the column has a command. Otherwise it sends the command, hands the editor's text
// back through text, tells SessionRows about the edit, colours the cell by that text and returns
// kEndWrite.
int CCommandDlg::endSwitchEdit(int row, int column, QString& text, bool accepted) {
    const auto record = recordOfRow(row);
    if (!accepted || !record || !switchEditAllowed(record->slot(slot::kStartRule)))
        return controls::kEndKeep;
    const bool automatic = switchEditor_->choice() == CAutoDlg::Automatic;
    const auto command =
        switchEditCommand(column, record->slot(slot::kEngine), record->slot(slot::kSession), automatic);
    if (!command)
        return controls::kEndKeep;
    model_.sendOn(page().info.connection, *command);
    text = switchEditor_->cellText();
    if (const auto id = rows_.rowOf(*record))
        rows_.cellEdited(*id, column, text.toStdString());
    setCellBackground(row, column, switchTextColour(text.toStdString()));
    return controls::kEndWrite;
}

int CCommandDlg::firstSelectedRow() const {
    // With no selection, -1, which recordOfRow turns into null.
    const QList<int> rows = list_->selectedRows();
    return rows.isEmpty() ? -1 : rows.front();
}

// Builds no menu without a connection or a selected record. Entries with command 0 become
// separators. An entry that opens a window is disabled when no window factory can open that kind.
std::unique_ptr<QMenu> CCommandDlg::makeSessionMenu() {
    if (!page().info.connection)
        return nullptr;
    const auto record = recordOfRow(firstSelectedRow());
    if (!record)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    for (const MenuEntry& entry : sessionMenu(*record)) {
        if (entry.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(qText(entry.text));
        action->setData(entry.command);
        // Empty session values are enough here, because only opens is read.
        const MenuWindow opens = sessionMenuAction(entry.command, {}, {}).opens;
        if (opens != MenuWindow::None)
            action->setEnabled(windows_ != nullptr && windows_->canOpen(opens));
        connect(action, &QAction::triggered, this,
                [this, command = entry.command] { runMenuCommand(command); });
    }
    return menu;
}

void CCommandDlg::showSessionMenu(const QPoint& position) {
    auto menu = makeSessionMenu();
    if (menu)
        menu->exec(list_->viewport()->mapToGlobal(position));
}

// The selected row and its record are read again when the command runs, not when the menu was
// built.
void CCommandDlg::runMenuCommand(int command) {
    const int row = firstSelectedRow();
    const auto record = recordOfRow(row);
    const ConnectionHandle connection = page().info.connection;
    if (!record || !connection)
        return;
    const MenuAction action =
        sessionMenuAction(command, record->slot(slot::kSession), record->slot(slot::kHedgeMagnitude));
    // A window command is dropped when its window can't be opened, or when it is the session
    // values dialog and one is already open.
    if (action.opens != MenuWindow::None) {
        if (windows_ == nullptr || !windows_->canOpen(action.opens))
            return;
        // One session values dialog at a time; a second "Manual" waits until it is closed.
        if (action.opens == MenuWindow::SessionValues && windows_->isOpen(action.opens))
            return;
    }
    // Any command is sent before the window is opened for this page and record.
    if (action.command)
        model_.sendOn(connection, *action.command);
    if (action.opens != MenuWindow::None)
        windows_->open(action.opens, index_, record);
}

}  // namespace meridan::panel::ui
