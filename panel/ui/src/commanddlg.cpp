#include "panel/ui/commanddlg.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>
#include <QVBoxLayout>

#include "controls/controlid.h"
#include "panel/dialogs/autodlg.h"
#include "panel/panel_model.h"
#include "panel/ui/ids.h"
#include "panel/ui/qt_headers.h"

namespace meridan::panel::ui {

namespace {

QColor toQColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

QColor toQColor(const std::optional<Rgb>& c) {
    return c ? toQColor(*c) : QColor();
}

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Row height of the session list, as its one-pixel-wide image list makes it.
constexpr int kRowHeight = 20;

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
    list_->deleteAll();
    for (int c = 0; const SessionColumn& column : sessionColumns()) {
        list_->insertColumn(c, qText(column.title), Qt::AlignCenter, column.width);
        if (column.sort != 0)
            list_->setColumnSort(c, column.sort, controls::kSortAscending | controls::kSortToggle);
        ++c;
    }
    list_->setFullRowSelect(true);
    list_->setGridLines(true);
    // Widths for the font in use: every title whole (long ones in two lines), every value whole.
    list_->fitColumnsToContents();
    // The header tells the whole title on hover, also where a title takes two lines.
    list_->horizontalHeader()->viewport()->installEventFilter(this);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &CCommandDlg::showSessionMenu);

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
        value->setAccessibleDescription(QString::fromLatin1(stripLabels[i].first).chopped(2));
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(i == 4 ? 70 : 44);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMargin(1);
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
    model_.setPageView(index_, this);
}

CCommandDlg::~CCommandDlg() {
    model_.setPageView(index_, nullptr);
}

bool CCommandDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && watched == list_->horizontalHeader()->viewport()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int column = list_->horizontalHeader()->logicalIndexAt(help->pos());
        if (column >= 0)
            QToolTip::showText(help->globalPos(), list_->columnTitle(column), list_->horizontalHeader());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

TerminalPage& CCommandDlg::page() const {
    return model_.page(index_);
}

void CCommandDlg::showStatus(std::string_view text, bool newsHighlight) {
    status_->setText(qText(text));
    QPalette palette;
    if (newsHighlight)
        palette.setColor(QPalette::WindowText, toQColor(look::kNewsText));
    status_->setPalette(palette);
}

void CCommandDlg::showRuleStrip(const RuleStripLook& look) {
    const std::array<const StripLabel*, 6> labels = {&look.buy,      &look.sell,        &look.exitBuy,
                                                     &look.exitSell, &look.orientation, &look.rules};
    for (std::size_t i = 0; i < labels.size(); ++i)
        paintStripLabel(strip_[i], *labels[i]);
}

QString CCommandDlg::rowKey(const QString& date, const QString& session) {
    return date + QChar(0x1f) + session;
}

int CCommandDlg::rowOfRecord(const SessionRecord& record) const {
    const QString date = QString::fromStdString(record.slot(slot::kStartDate));
    const QString session = QString::fromStdString(record.slot(slot::kSession));
    const auto matches = [&](int row) {
        return row >= 0 && row < list_->rowCount() && list_->text(row, column::kSessionNumber) == session &&
               list_->text(row, 1) == date;
    };
    // Rows move when the user sorts the list: a stale index is noticed and the index rebuilt once.
    const QString key = rowKey(date, session);
    auto it = rowIndex_.constFind(key);
    if (it != rowIndex_.constEnd() && matches(*it))
        return *it;
    rowIndex_.clear();
    for (int row = list_->rowCount() - 1; row >= 0; --row)
        rowIndex_.insert(rowKey(list_->text(row, 1), list_->text(row, column::kSessionNumber)), row);
    it = rowIndex_.constFind(key);
    return it != rowIndex_.constEnd() && matches(*it) ? *it : -1;
}

std::shared_ptr<SessionRecord> CCommandDlg::recordOfRow(int row) const {
    if (row < 0 || row >= list_->rowCount())
        return nullptr;
    const std::string session = list_->text(row, column::kSessionNumber).toStdString();
    const std::string date = list_->text(row, 1).toStdString();
    for (const auto& record : page().info.sessions) {
        if (record->slot(slot::kSession) == session && record->slot(slot::kStartDate) == date)
            return record;
    }
    return nullptr;
}

void CCommandDlg::redrawSessions() {
    const auto& sessions = page().info.sessions;
    const auto columns = sessionColumns();

    // Attach every record to its row; the records without one get new rows at the top, the last of them
    // topmost (each is inserted at the top in turn).
    QHash<QString, QList<int>> free;
    for (int row = list_->rowCount() - 1; row >= 0; --row)
        free[rowKey(list_->text(row, 1), list_->text(row, column::kSessionNumber))].prepend(row);
    std::vector<const SessionRecord*> attached(static_cast<std::size_t>(list_->rowCount()), nullptr);
    std::vector<const SessionRecord*> added;
    for (const auto& holder : sessions) {
        const SessionRecord& record = *holder;
        auto it = free.find(rowKey(QString::fromStdString(record.slot(slot::kStartDate)),
                                   QString::fromStdString(record.slot(slot::kSession))));
        if (it != free.end() && !it->isEmpty()) {
            attached[static_cast<std::size_t>(it->takeFirst())] = &record;
        } else {
            added.push_back(&record);
        }
    }
    for (const SessionRecord* record : added) {
        list_->insertRow(0);
        attached.insert(attached.begin(), record);
    }
    for (int row = list_->rowCount() - 1; row >= 0; --row) {
        if (attached[static_cast<std::size_t>(row)] == nullptr) {
            list_->deleteRow(row);
            attached.erase(attached.begin() + row);
        }
    }
    rowIndex_.clear();

    for (int row = 0; row < list_->rowCount(); ++row) {
        const SessionRecord& record = *attached[static_cast<std::size_t>(row)];
        for (int c = 0; c < kSessionColumnCount; ++c) {
            const std::string& value = record.slot(columns[static_cast<std::size_t>(c)].slot);
            const QString text = QString::fromStdString(value);
            if (list_->text(row, c) == text)
                continue;
            list_->setText(row, c, text);
            if (const auto look = redrawCellLook(c, value))
                list_->setCellColors(row, c, toQColor(look->background), toQColor(look->text));
        }
        for (int c : hedgeWhiteColumns(record.slot(slot::kHedgeType)))
            setCellBackground(row, c, panel::colour::kWhite);
    }
}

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

bool CCommandDlg::beginSwitchEdit(int row, int column) {
    if (!isSwitchColumn(column) || !switchEditAllowed(list_->text(row, column::kStartRule).toStdString()))
        return false;
    switchEditor_->setFromCellText(list_->text(row, column));
    return true;
}

int CCommandDlg::endSwitchEdit(int row, int column, QString& text, bool accepted) {
    if (!accepted || !switchEditAllowed(list_->text(row, column::kStartRule).toStdString()))
        return controls::kEndKeep;
    const bool automatic = switchEditor_->choice() == CAutoDlg::Automatic;
    const auto command = switchEditCommand(column, list_->text(row, column::kEngine).toStdString(),
                                           list_->text(row, column::kSessionNumber).toStdString(), automatic);
    if (!command)
        return controls::kEndKeep;
    model_.sendOn(page().info.connection, *command);
    text = switchEditor_->cellText();
    setCellBackground(row, column, switchTextColour(text.toStdString()));
    return controls::kEndWrite;
}

int CCommandDlg::firstSelectedRow() const {
    const QList<int> rows = list_->selectedRows();
    return rows.isEmpty() ? -1 : rows.front();
}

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

void CCommandDlg::runMenuCommand(int command) {
    const int row = firstSelectedRow();
    const auto record = recordOfRow(row);
    const ConnectionHandle connection = page().info.connection;
    if (!record || !connection)
        return;
    const MenuAction action = sessionMenuAction(
        command, list_->text(row, column::kSessionNumber).toStdString(), list_->text(row, 9).toStdString());
    if (action.opens != MenuWindow::None) {
        if (windows_ == nullptr || !windows_->canOpen(action.opens))
            return;
        // One session values dialog at a time; a second "Manual" waits until it is closed.
        if (action.opens == MenuWindow::SessionValues && windows_->isOpen(action.opens))
            return;
    }
    if (action.command)
        model_.sendOn(connection, *action.command);
    if (action.opens != MenuWindow::None)
        windows_->open(action.opens, index_, record);
}

}  // namespace meridan::panel::ui
