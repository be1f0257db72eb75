/*
 * Edits a terminal's signal-filter file: a tree of catalog objects, a grid with one row per filter
 * (object, signal, then one cell per period), three choosers for adding a filter, and buttons to
 * add, delete, announce and save. grid_ holds the rows. Each edit goes to grid_ first, and showRow
 * or showRows then redraws list_ from it, so list_ rows match grid_ rows by index. Apply writes
 * the file and asks the terminal to reread it. CSignalWindow puts the page in a window with a
 * status line and routes status text to a designer window when openDesigner_ gives one.
 */
#include "designer/ui/signaldialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "designer/ui/designdialog.h"
#include "designer/ui/ids.h"
#include "designer/vocabulary.h"
#include "panel/panel_model.h"
#include "value_row.h"

namespace meridan::designer::ui {

namespace {

namespace filter_ids = ids::filters;

constexpr int kTreeWidth = 235;
constexpr int kRowHeight = 20;
// A period cell holding "1" is shown green. Any other non-empty text is shown grey.
const QColor kSetColour(0, 255, 0);
const QColor kClearColour(169, 169, 169);
// The in-cell name lists start with these, then take the catalog's names.
constexpr std::array<const char*, 4> kTemplateObjects = {"UPFRACTAL", "RESISTANCE", "PIVOT_HIGH",
                                                         "PIVOT_DOWN"};

QComboBox* makeList(int id, const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    controls::setControlId(box, id);
    box->setAccessibleName(name);
    box->setMinimumWidth(120);
    return box;
}

// Sorts the box's items alphabetically by their text.
void sortList(QComboBox* box) {
    box->model()->sort(0);
}

QPushButton* makeButton(const QString& caption, int id, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    controls::setControlId(button, id);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// If loading fails, the error is shown when a hook is set and the page starts with no rows. The
// lists are filled after the rows are drawn, and the buttons are then set from the empty selection
// and period.
CSignalDialog::CSignalDialog(TerminalBinding& terminal, Hooks hooks, QWidget* parent)
    : QWidget(parent), terminal_(terminal), hooks_(std::move(hooks)) {
    setProperty("templateId", IDD);
    buildPage();
    auto load = loadSignalFiltersFile(filePath());
    if (load.ok) {
        grid_.setRows(std::move(load.rows));
    } else if (hooks_.errorBox) {
        hooks_.errorBox(this, QStringLiteral("MR_Command Error"), toQString(load.error));
    }
    showRows();
    fillLists();
    updateButtons();
}

CSignalDialog::~CSignalDialog() = default;

std::string CSignalDialog::filePath() const {
    return terminalFilePath(terminal_.terminalPath(), kSignalFiltersFileName);
}

void CSignalDialog::buildPage() {
    tree_ = new QTreeWidget(this);
    controls::setControlId(tree_, filter_ids::kTree);
    tree_->setAccessibleName(QStringLiteral("Objects"));
    tree_->setHeaderHidden(true);
    tree_->setFixedWidth(kTreeWidth);

    list_ = new controls::CListCtrlEx(this);
    controls::setControlId(list_, filter_ids::kGrid);
    list_->setAccessibleName(QStringLiteral("Signal filters"));
    list_->setFullRowSelect(true);
    list_->setGridLines(true);
    list_->setItemHeight(kRowHeight);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->insertColumn(0, QStringLiteral("Object"), Qt::AlignCenter, 100);
    list_->insertColumn(1, QStringLiteral("Signal"), Qt::AlignLeft, 100);
    const auto periods = periodNames();
    for (std::size_t i = 0; i < periods.size(); ++i)
        list_->insertColumn(kFilterFirstPeriodColumn + static_cast<int>(i), toQString(periods[i]),
                            Qt::AlignCenter, 50);

    cellObject_ = makeList(filter_ids::kCellObject, QStringLiteral("Object of the row"), this);
    cellSignal_ = makeList(filter_ids::kCellSignal, QStringLiteral("Signal of the row"), this);
    for (QComboBox* cell : {cellObject_, cellSignal_}) {
        cell->hide();
        const int column = cell == cellObject_ ? 0 : 1;
        // Begin selects the cell's text in the list, or nothing if it is absent. End writes the
        // cell only when event.flag is set, an item is chosen, and grid_.setName accepts the name
        // for that row and column.
        list_->setColumnEditor(
            column, cell,
            [cell](controls::EditEvent& e) {
                cell->setCurrentIndex(cell->findText(e.text));
                return true;
            },
            [this, cell](controls::EditEvent& e) {
                if (!e.flag || cell->currentIndex() < 0 ||
                    !grid_.setName(static_cast<std::size_t>(e.row), e.column,
                                   cell->currentText().toStdString()))
                    return controls::kEndKeep;
                e.text = cell->currentText();
                return controls::kEndWrite;
            });
    }
    // A double click toggles a cell through grid_.toggle, which decides which columns can be
    // toggled. The row is redrawn only when grid_.toggle reports a change.
    connect(list_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { toggle(index.row(), index.column()); });
    connect(list_, &QAbstractItemView::clicked, this, &CSignalDialog::rowClicked);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSignalDialog::updateButtons);

    object_ = makeList(filter_ids::kObject, QStringLiteral("Object"), this);
    signal_ = makeList(filter_ids::kSignal, QStringLiteral("Signal"), this);
    period_ = makeList(filter_ids::kPeriod, QStringLiteral("Period"), this);
    connect(object_, &QComboBox::activated, this, &CSignalDialog::objectChosen);
    connect(signal_, &QComboBox::activated, this, &CSignalDialog::signalChosen);
    connect(period_, &QComboBox::activated, this, &CSignalDialog::periodChosen);
    // Add stays disabled until a period is chosen, because the period box is the only one tested
    // in updateButtons.
    connect(period_, &QComboBox::currentIndexChanged, this, &CSignalDialog::updateButtons);

    add_ = makeButton(QStringLiteral("Add"), filter_ids::kAdd, this);
    delete_ = makeButton(QStringLiteral("Delete"), filter_ids::kDelete, this);
    sound_ = makeButton(QStringLiteral("Sound"), filter_ids::kSound, this);
    apply_ = makeButton(QStringLiteral("Apply"), filter_ids::kApply, this);
    connect(add_, &QPushButton::clicked, this, &CSignalDialog::add);
    connect(delete_, &QPushButton::clicked, this, &CSignalDialog::deleteRow);
    connect(sound_, &QPushButton::clicked, this, &CSignalDialog::sound);
    connect(apply_, &QPushButton::clicked, this, &CSignalDialog::apply);

    auto* choices = new QGridLayout;
    int column = 0;
    for (auto [caption, box] :
         {std::pair{"Object", object_}, std::pair{"Signal", signal_}, std::pair{"Period", period_}}) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(box);
        choices->addWidget(label, 0, column);
        choices->addWidget(box, 1, column);
        ++column;
    }
    // The column after the three choosers takes the spare width, so the choosers keep to the left.
    choices->setColumnStretch(column, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(delete_);
    buttons->addWidget(sound_);
    buttons->addStretch(1);
    buttons->addWidget(apply_);

    auto* right = new QVBoxLayout;
    right->addLayout(choices);
    right->addWidget(list_, 1);
    right->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(tree_);
    layout->addLayout(right, 1);
}

// The object tree, object_ and cellObject_ are filled from the catalog's objects, and signal_ and
// cellSignal_ from its signals. The period list keeps the order given by periodNames and is not
// sorted. All three choosers end with nothing selected, which also disables Add.
void CSignalDialog::fillLists() {
    const Catalogs& catalogs = terminal_.terminal().catalogs;
    auto* root = new QTreeWidgetItem(tree_, {QStringLiteral("Objects")});
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    for (const char* name : kTemplateObjects) {
        cellObject_->addItem(QString::fromLatin1(name));
        cellSignal_->addItem(QString::fromLatin1(name));
    }
    for (const ObjectEntry& object : catalogs.objects()) {
        new QTreeWidgetItem(root, {toQString(object.name)});
        object_->addItem(toQString(object.name));
        cellObject_->addItem(toQString(object.name));
    }
    root->setExpanded(true);
    for (const SignalEntry& signal : catalogs.signalEntries()) {
        signal_->addItem(toQString(signal.name));
        cellSignal_->addItem(toQString(signal.name));
    }
    for (QComboBox* box : {object_, signal_, cellObject_, cellSignal_})
        sortList(box);
    for (const auto period : periodNames())
        period_->addItem(toQString(period));
    for (QComboBox* box : {object_, signal_, period_})
        box->setCurrentIndex(-1);
}

// Clears list_ and redraws every row from grid_.
void CSignalDialog::showRows() {
    list_->deleteAllRows();
    for (std::size_t r = 0; r < grid_.rows().size(); ++r) {
        list_->insertRow(static_cast<int>(r));
        showRow(static_cast<int>(r));
    }
}

void CSignalDialog::showRow(int row) {
    for (int column = 0; column < kFilterColumnCount; ++column) {
        const QString text = toQString(grid_.cell(static_cast<std::size_t>(row), column));
        list_->setText(row, column, text);
        if (column < kFilterFirstPeriodColumn || text.isEmpty())
            continue;  // a cell a short line left empty keeps the list's colours
        list_->setCellColors(row, column, text == QLatin1String("1") ? kSetColour : kClearColour, QColor());
    }
}

// Returns the first selected row, or -1 when nothing is selected.
int CSignalDialog::selectedRow() const {
    const QList<int> rows = list_->selectedRows();
    return rows.isEmpty() ? -1 : rows.front();
}

// -1 clears both the selection and the current index, so no row appears focused.
void CSignalDialog::selectRow(int row) {
    if (row < 0) {
        list_->clearSelection();
        list_->setCurrentIndex({});
        return;
    }
    list_->selectRow(row);
}

void CSignalDialog::updateButtons() {
    const bool rowSelected = selectedRow() >= 0;
    delete_->setEnabled(rowSelected);
    sound_->setEnabled(rowSelected);
    add_->setEnabled(period_->currentIndex() >= 0);
}

// grid_.add returns the row to select, or nothing when the three choices are not enough. If grid_
// gained a row, all rows are redrawn because the new one may shift the others. Otherwise only the
// returned row changed.
void CSignalDialog::add() {
    const auto row = grid_.add(object_->currentText().toStdString(), signal_->currentText().toStdString(),
                               period_->currentText().toStdString());
    if (!row) {
        terminal_.showStatus("Choose an object, a signal and a period to add a filter");
        return;
    }
    if (grid_.rows().size() > static_cast<std::size_t>(list_->rowCount()))
        showRows();  // a new row on top
    else
        showRow(static_cast<int>(*row));
    list_->setFocus();
    selectRow(static_cast<int>(*row));
}

void CSignalDialog::toggle(int row, int column) {
    if (!grid_.toggle(static_cast<std::size_t>(row), column))
        return;
    showRow(row);
}

// grid_.remove gives the row to select next, if any. list_ deletes the same index so the two stay
// aligned.
void CSignalDialog::deleteRow() {
    const int row = selectedRow();
    if (row < 0)
        return;
    const auto next = grid_.remove(static_cast<std::size_t>(row));
    list_->deleteRow(row);
    list_->setFocus();
    selectRow(next ? static_cast<int>(*next) : -1);
}

// The text is spoken cut to kMaxSpokenFilterText characters, while the status line shows the whole
// text. Shorter text is spoken whole.
void CSignalDialog::sound() {
    const int row = selectedRow();
    if (row < 0)
        return;
    selectRow(row);
    const auto text =
        filterAnnouncement(terminal_.terminal().catalogs, grid_.rows()[static_cast<std::size_t>(row)]);
    if (!text)
        return;  // nothing to announce for names the catalogs do not have
    const std::string spoken = text->substr(0, kMaxSpokenFilterText);
    if (hooks_.speak)
        hooks_.speak(spoken);
    terminal_.showStatus(*text);
}

// The reread request is sent even when the save fails.
void CSignalDialog::apply() {
    const auto saved = saveSignalFiltersFile(filePath(), grid_.rows());
    if (!saved.ok && hooks_.errorBox)
        hooks_.errorBox(this, QStringLiteral("MR_Command Error"), toQString(saved.error));
    // The terminal rereads its file either way (the old one stays whole when the write fails).
    terminal_.sendToTerminal("GET_SIGNALFILTERS ");
}

// Refills signal_ with only the signals linked to the named object. An unknown name leaves it
// empty.
void CSignalDialog::fillSignals(const QString& object) {
    const Catalogs& catalogs = terminal_.terminal().catalogs;
    signal_->clear();
    if (const ObjectEntry* entry = catalogs.objectByName(object.toStdString())) {
        for (const SignalEntry* signal : catalogs.linkedSignals(*entry))
            signal_->addItem(toQString(signal->name));
    }
    sortList(signal_);
}

// Selects the row whose object and signal match the choosers. When none matches, the selection is
// cleared unless keepSelection is set, which is the case when only the period changed.
void CSignalDialog::selectPair(bool keepSelection) {
    const auto row = grid_.find(object_->currentText().toStdString(), signal_->currentText().toStdString());
    if (row)
        selectRow(static_cast<int>(*row));
    else if (!keepSelection)
        selectRow(-1);
}

void CSignalDialog::objectChosen() {
    fillSignals(object_->currentText());
    selectPair(false);
}

void CSignalDialog::signalChosen() {
    selectPair(false);
}

void CSignalDialog::periodChosen() {
    selectPair(true);
}

// Copies the clicked row's object and signal into the choosers. The signal list is refilled for
// the object first, because findText only finds loaded items.
void CSignalDialog::rowClicked() {
    const int row = selectedRow();
    if (row < 0)
        return;
    const FilterRow& filter = grid_.rows()[static_cast<std::size_t>(row)];
    object_->setCurrentIndex(object_->findText(toQString(filter.object)));
    fillSignals(toQString(filter.object));
    signal_->setCurrentIndex(signal_->findText(toQString(filter.signal)));
}

// binding_'s status callback calls openDesigner_ for each message. When that returns a designer,
// the text goes to the designer's status; otherwise it goes to this window's label.
CSignalWindow::CSignalWindow(panel::PanelModel& model, std::size_t page,
                             std::function<CDesignDialog*()> openDesigner, CSignalDialog::Hooks hooks,
                             QWidget* parent)
    : QDialog(parent), openDesigner_(std::move(openDesigner)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setModal(false);
    setProperty("templateId", CSignalDialog::IDD);
    setWindowTitle(QString::fromLatin1(kTitle));
    status_ = new QLabel(this);
    controls::setControlId(status_, filter_ids::kStatus);
    status_->setAccessibleDescription(QStringLiteral("Status"));
    binding_ = std::make_unique<TerminalBinding>(model, page, [this](std::string_view text) {
        if (CDesignDialog* designer = openDesigner_ ? openDesigner_() : nullptr)
            designer->binding().showStatus(text);
        else
            status_->setText(toQString(text));
    });
    // The page keeps a reference to *binding_, so binding_ must be created first.
    editor_ = new CSignalDialog(*binding_, std::move(hooks), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(editor_, 1);
    layout->addWidget(status_);
    status_->setContentsMargins(10, 0, 10, 0);
    resize(820, 520);
}

// Members are destroyed before the QDialog base deletes its children, so without this delete the
// page would outlive binding_, which it refers to.
CSignalWindow::~CSignalWindow() {
    delete editor_;
}

}  // namespace meridan::designer::ui
