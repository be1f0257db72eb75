/*
 * Engine editor page: a tree of engines on the left and one ValueRow per engine-editor table entry
 * on the right. Edits go to a working copy (list_) taken from the terminal's engine list.
 * Selecting an engine first writes the shown values back into the previous record (storeCurrent)
 * and then fills the rows from the new one (showCurrent). Apply copies the working list back to
 * the terminal info, saves the engines file and sends GET_ENGINES. The Operation and Start Rule
 * combos are linked to the page and read the current start rule and free operations through its
 * accessors. CEngineWindow wraps the page as a separate window whose status and rule requests go
 * to the designer when one is available.
 */
#include "designer/ui/enginedialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/controlid.h"
#include "controls/valueedits.h"
#include "designer/engines_file.h"
#include "designer/ui/designdialog.h"
#include "designer/ui/ids.h"
#include "panel/panel_model.h"
#include "value_row.h"

namespace meridan::designer::ui {

namespace {

namespace engine_ids = ids::engine;

constexpr int kTreeWidth = 235;
// These are the Order Type and Exit Mode properties of the engine-editor table; unlocking the
// first also unlocks the second.
constexpr int kOrderTypeProperty = 21;
constexpr int kExitModeProperty = 23;
// Each engine's tree item stores its working-list id under this role, and itemOf searches by it.
constexpr int kIdRole = Qt::UserRole;
// The five rule rows (Buy, Sell, Exit Buy, Exit Sell, Exit), whose combos the linked start-rule
// box refills.
constexpr std::array<int, 5> kRuleProperties = {7, 8, 9, 10, 11};

std::size_t at(int field) {
    return static_cast<std::size_t>(field);
}

// Inclusive at both ends; for example, 7 and 11 give {7, 8, 9, 10, 11}. When first is greater than
// last the result is empty.
std::vector<int> propertyRange(int first, int last) {
    std::vector<int> properties;
    for (int k = first; k <= last; ++k)
        properties.push_back(k);
    return properties;
}

QPushButton* makeButton(const QString& caption, int id, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    controls::setControlId(button, id);
    // Without autoDefault the button does not become the page's default button when it is focused.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

void showErrorBox(QWidget* owner, const QString& title, const QString& text) {
    // Window-modal and without a loop of its own: a page that reports while it is being built is not held up.
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, owner);
    // The box deletes itself after it closes, and open() returns at once.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// list_ starts as the terminal's engines. Edits stay there until apply writes them back, so
// leaving without Apply leaves the terminal info untouched.
CEngineDialog::CEngineDialog(TerminalBinding& terminal, Hooks hooks, QWidget* parent)
    : QWidget(parent), terminal_(terminal), hooks_(std::move(hooks)), list_(terminal.terminal().engines) {
    setProperty("templateId", IDD);
    buildPage();
    for (const auto& entry : list_.entries()) {
        auto* item = new QTreeWidgetItem(root_, {toQString(entry.record.field(B_NAME))});
        item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(entry.id));
    }
    root_->setExpanded(true);
    // The page opens with nothing selected and every checkbox disabled.
    clearControls();
    // Each change of the tree's current item stores the engine that was shown and shows the new
    // one.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { selectionChanged(item); });
}

CEngineDialog::~CEngineDialog() = default;

void CEngineDialog::buildPage() {
    tree_ = new QTreeWidget(this);
    controls::setControlId(tree_, engine_ids::kTree);
    tree_->setAccessibleName(QStringLiteral("Engines"));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setFixedWidth(kTreeWidth);
    root_ = new QTreeWidgetItem(tree_, {QStringLiteral("Engines")});
    QFont bold = root_->font(0);
    bold.setBold(true);
    root_->setFont(0, bold);

    // The Name checkbox is created with its id but never shown; the name can only be changed
    // through the start-rule box.
    auto* nameBox = new controls::CImageCheckBox(QStringLiteral("Name"), this);
    controls::setControlId(nameBox, engine_ids::kNameBox);
    nameBox->hide();
    name_ = new QLineEdit(this);
    controls::setControlId(name_, engine_ids::kName);
    name_->setAccessibleName(QStringLiteral("Name"));
    name_->setReadOnly(true);

    // rows_ follows the table order, which row() relies on when it indexes by property minus
    // kFirstFieldProperty.
    for (const ValueControl& valueControl : engineEditorControls()) {
        QComboBox* list = nullptr;
        if (valueControl.property == kFirstFieldProperty) {
            // The Operation and Start Rule combos get this page as their link, so they can query
            // editedStartRule, freeOperations and the other boxes.
            auto* operation = new controls::COperationCombo(this);
            operation->setLink(this);
            list = operation;
        } else if (valueControl.property == kFirstFieldProperty + 1) {
            auto* startRule = new controls::CStartRuleCombo(this);
            startRule->setLink(this);
            // activated fires only on a user's pick, not when code changes the selection.
            connect(startRule, &QComboBox::activated, this, &CEngineDialog::startRulePicked);
            list = startRule;
        }
        // The other rows get nullptr and leave the choice of control to ValueRow.
        auto row = std::make_unique<ValueRow>(valueControl, this, list);
        ValueRow* raw = row.get();
        // The raw pointer stays valid because rows_ owns every row for the page's lifetime.
        connect(raw->checkBox(), &QAbstractButton::clicked, this,
                [this, raw](bool ticked) { checkBoxClicked(*raw, ticked); });
        rows_.push_back(std::move(row));
    }

    new_ = makeButton(QStringLiteral("New"), engine_ids::kNew, this);
    delete_ = makeButton(QStringLiteral("Delete"), engine_ids::kDelete, this);
    apply_ = makeButton(QStringLiteral("Apply"), engine_ids::kApply, this);
    connect(new_, &QPushButton::clicked, this, &CEngineDialog::newEngine);
    connect(delete_, &QPushButton::clicked, this, &CEngineDialog::deleteEngine);
    connect(apply_, &QPushButton::clicked, this, &CEngineDialog::apply);

    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Name"), this);
    nameLabel->setBuddy(name_);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(name_, 1);

    // Properties 5, 6 and 12 to 26 make 17 rows; with 9 rows per column they fill two columns of 9
    // and 8.
    std::vector<int> property = {5, 6};
    for (int k = 12; k <= 26; ++k)
        property.push_back(k);
    auto* upper = new QHBoxLayout;
    upper->addWidget(buildGroup(QStringLiteral("Property"), property, 9), 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(buildGroup(QStringLiteral("Rules   * -1 = not set"), propertyRange(7, 11), 5));
    right->addWidget(
        buildGroup(QStringLiteral("Minimum Profit /Amount   * -1 = not set"), propertyRange(27, 29), 3));
    right->addStretch(1);
    upper->addLayout(right);
    upper->addStretch(1);

    // One above the other: side by side they leave too little room for their captions.
    auto* lower = new QVBoxLayout;
    for (QWidget* group :
         {buildGroup(QStringLiteral("Session Profit/Loss (Amount)   * 0 = not set"), propertyRange(30, 38),
                     3),
          buildGroup(QStringLiteral("Lot Profit/Loss (Pips)   * 0  = not set"), propertyRange(39, 44), 3)}) {
        auto* line = new QHBoxLayout;
        line->addWidget(group);
        line->addStretch(1);
        lower->addLayout(line);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new_);
    buttons->addWidget(delete_);
    buttons->addWidget(apply_);

    auto* values = new QVBoxLayout;
    values->addLayout(nameRow);
    values->addLayout(upper);
    values->addLayout(lower);
    values->addStretch(1);
    values->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(tree_);
    layout->addLayout(values, 1);
}

// Moves each row's widgets into a new group box and lays them out column by column. Position i
// goes to grid row i % rowsPerColumn and grid column 4 * (i / rowsPerColumn). For example, i = 10
// with 9 rows per column lands in row 1, column 4. Every property passed in must have a row,
// because the result of row() is dereferenced without a check.
QWidget* CEngineDialog::buildGroup(const QString& caption, const std::vector<int>& properties,
                                   int rowsPerColumn) {
    auto* group = new QGroupBox(caption, this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    for (std::size_t i = 0; i < properties.size(); ++i) {
        ValueRow* r = row(properties[i]);
        for (QWidget* w : {static_cast<QWidget*>(r->checkBox()), r->control(), r->spin()}) {
            if (w != nullptr)
                w->setParent(group);
        }
        // Captions are never cut: the group grows instead.
        r->checkBox()->setMinimumWidth(r->checkBox()->sizeHint().width());
        const int position = static_cast<int>(i);
        r->addTo(grid, position % rowsPerColumn, 4 * (position / rowsPerColumn));
    }
    // Column 3 of each block of four gets at least 14 pixels, keeping the next block of rows apart
    // from the previous one.
    for (int c = 3; c < grid->columnCount(); c += 4)
        grid->setColumnMinimumWidth(c, 14);
    return group;
}

// Returns nullptr for a property outside the rows. Callers that pass fixed properties dereference
// the result directly.
ValueRow* CEngineDialog::row(int property) const {
    const int index = property - kFirstFieldProperty;
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size())
        return nullptr;
    return rows_[static_cast<std::size_t>(index)].get();
}

// nullptr when no engine is selected or its id is no longer in the working list.
const EngineRecord* CEngineDialog::currentEngine() const {
    return current_ ? list_.find(*current_) : nullptr;
}

// A linear search over the root's children; nullptr when no item carries the id.
QTreeWidgetItem* CEngineDialog::itemOf(EngineWorkingList::Id id) const {
    for (int i = 0; i < root_->childCount(); ++i) {
        if (root_->child(i)->data(0, kIdRole).toULongLong() == id)
            return root_->child(i);
    }
    return nullptr;
}

void CEngineDialog::selectionChanged(QTreeWidgetItem* item) {
    // Picking the root item or losing the selection leaves the shown engine as it is.
    if (item == nullptr || item == root_)
        return;
    // The previous engine is stored before current_ changes, otherwise its edits would be written
    // into the newly selected record.
    storeCurrent();
    current_ = item->data(0, kIdRole).toULongLong();
    showCurrent();
    const EngineRecord* engine = currentEngine();
    // The rule page is asked to follow the engine's start rule, which it may ignore.
    if (engine != nullptr && hooks_.openRule)
        hooks_.openRule(engine->field(B_STARTRULE));
}

// Collects the name and every row's text into a form keyed by engine field, and gives storeEngine
// both this form and the texts last shown. Every row is locked and unticked on the way. shown_ is
// then rebuilt from the stored record, so the next store compares against what was actually kept.
// Without a current engine it does nothing.
void CEngineDialog::storeCurrent() {
    EngineRecord* engine = current_ ? list_.find(*current_) : nullptr;
    if (engine == nullptr)
        return;
    EngineForm form;
    form[at(B_NAME)] = name_->text().toStdString();
    for (const auto& r : rows_) {
        form[at(*engineFieldOfProperty(r->valueControl().property))] = r->text().toStdString();
        r->setEditable(false);
        r->checkBox()->setChecked(false);
    }
    storeEngine(*engine, shown_.texts, form);
    // The tree names the engine as it is stored.
    if (QTreeWidgetItem* item = itemOf(*current_))
        item->setText(0, toQString(engine->field(B_NAME)));
    shown_ = showEngine(*engine, list_);
}

// Without a current engine it falls back to clearControls. Otherwise each list row first receives
// its items and then the text, so the shown value is set among the new items rather than replaced
// by them.
void CEngineDialog::showCurrent() {
    const EngineRecord* engine = currentEngine();
    if (engine == nullptr) {
        clearControls();
        return;
    }
    shown_ = showEngine(*engine, list_);
    name_->setText(toQString(shown_.texts[at(B_NAME)]));
    for (const auto& r : rows_) {
        const std::size_t field = at(*engineFieldOfProperty(r->valueControl().property));
        if (r->list() != nullptr)
            r->setItems(shown_.items[field]);
        r->show(toQString(shown_.texts[field]), true);
        r->setEditable(false);
        r->checkBox()->setChecked(false);
        // With an engine shown, every checkbox can be ticked, unlocking its row.
        r->checkBox()->setEnabled(true);
    }
}

// Resetting current_ makes a later storeCurrent do nothing. Disabling the checkboxes keeps rows
// locked until an engine is shown.
void CEngineDialog::clearControls() {
    current_.reset();
    shown_ = {};
    name_->clear();
    for (const auto& r : rows_) {
        if (r->list() != nullptr)
            r->setItems({});
        else
            r->show({}, false);
        r->setEditable(false);
        r->checkBox()->setChecked(false);
        r->checkBox()->setEnabled(false);
    }
}

// Ticking unlocks the row and unticking locks it again. The Order Type checkbox does the same to
// the Exit Mode row without ticking that row's own checkbox.
void CEngineDialog::checkBoxClicked(ValueRow& r, bool ticked) {
    if (currentEngine() == nullptr)
        return;
    r.setEditable(ticked);
    if (r.valueControl().property == kOrderTypeProperty)
        row(kExitModeProperty)->setEditable(ticked);
}

void CEngineDialog::startRulePicked(int index) {
    const EngineRecord* engine = currentEngine();
    // A negative index means no item was picked.
    if (engine == nullptr || index < 0)
        return;
    if (row(kFirstFieldProperty + 1)->list()->itemText(index) != toQString(engine->field(B_STARTRULE)))
        return;  // another letter: the start-rule box has set the operation, name and rule lists
    // The engine's own letter again: its own operation list, name and rule lists come back.
    name_->setText(toQString(shown_.texts[at(B_NAME)]));
    for (const int property : {5, 7, 8, 9, 10, 11}) {
        ValueRow* r = row(property);
        const std::size_t field = at(*engineFieldOfProperty(property));
        r->setItems(shown_.items[field]);
        r->show(toQString(shown_.texts[field]), true);
    }
}

void CEngineDialog::newEngine() {
    // addNew may give no id, in which case no item is added.
    const auto id = list_.addNew();
    if (!id)
        return;
    auto* item = new QTreeWidgetItem(root_, {toQString(list_.find(*id)->field(B_NAME))});
    item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(*id));
    root_->setExpanded(true);
    tree_->setFocus();
    // Making the item current fires selectionChanged, which stores the previous engine and shows
    // the new one.
    tree_->setCurrentItem(item);
}

void CEngineDialog::deleteEngine() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (item == nullptr || item == root_)
        return;
    // Stores the shown values first, so switching to a neighbour after the deletion does not lose
    // edits.
    storeCurrent();
    const auto id = item->data(0, kIdRole).toULongLong();
    // The record the item stands for goes, whatever other engine has the same rule and operation.
    list_.remove(id);
    // current_ is reset before the item goes, so the selection change fired by the deletion stores
    // nothing into the removed record.
    if (current_ == id)
        clearControls();
    delete item;  // the tree moves to a neighbour, which becomes the current engine
    // When no engine item is left to select, the rows are cleared.
    if (tree_->currentItem() == root_ || tree_->currentItem() == nullptr)
        clearControls();
    tree_->setFocus();
}

void CEngineDialog::apply() {
    // The rows are stored first so that visible but unswitched edits are saved.
    storeCurrent();
    panel::TerminalInfo& info = terminal_.terminal();
    // Without a connection nothing is written, and the edits stay in the working list for a later
    // Apply.
    if (!info.connection) {
        showStatus(kEnginesNotConnected);
        return;
    }
    // The terminal info takes the working list before the file is saved, so it holds the new list
    // whatever the save returns.
    info.engines = list_.records();
    const std::string path = terminalFilePath(info.terminalPath, kEnginesFileName);
    const auto saved = saveEnginesFile(path, info.engines);
    if (!saved.ok) {
        // The error box appears only when the hook is set (see CEngineWindow); the status message
        // appears in every failing case.
        if (hooks_.errorBox)
            hooks_.errorBox(this, QStringLiteral("MR_Command Error"), toQString(saved.error));
        showStatus(kEnginesSaveFailed);
        return;
    }
    // Tells the terminal to reload its engines. The send result is not checked, and the status
    // reports success once the file is saved.
    terminal_.sendToTerminal("GET_ENGINES ");
    showStatus(kEnginesSaved);
}

void CEngineDialog::showStatus(std::string_view text) {
    terminal_.showStatus(text);
}

QString CEngineDialog::editedStartRule() const {
    const EngineRecord* engine = currentEngine();
    // An empty QString when no engine is selected.
    return engine != nullptr ? toQString(engine->field(B_STARTRULE)) : QString();
}

// Converts the working list's free operations for the given start rule into strings for the linked
// operation box.
QStringList CEngineDialog::freeOperations(const QString& startRule) const {
    QStringList free;
    for (const auto& operation : list_.freeOperations(startRule.toStdString()))
        free.append(toQString(operation));
    return free;
}

QComboBox* CEngineDialog::startRuleBox() const {
    return row(kFirstFieldProperty + 1)->list();
}

QComboBox* CEngineDialog::operationBox() const {
    return row(kFirstFieldProperty)->list();
}

QList<QComboBox*> CEngineDialog::ruleBoxes() const {
    QList<QComboBox*> boxes;
    for (const int property : kRuleProperties)
        boxes.append(row(property)->list());
    return boxes;
}

void CEngineDialog::setCaption(const QString& caption) {
    name_->setText(caption);
}

// Shows the engine page as a separate window with its own binding. Status text and rule requests
// go to the designer when openDesigner_ returns one, otherwise status text goes to the window's
// own label and openRule reports false.
CEngineWindow::CEngineWindow(panel::PanelModel& model, std::size_t page,
                             std::function<CDesignDialog*()> openDesigner, ErrorBoxFn errorBox,
                             QWidget* parent)
    : QDialog(parent), openDesigner_(std::move(openDesigner)) {
    // Like the designer, this window deletes itself once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setModal(false);
    setProperty("templateId", CEngineDialog::IDD);
    setWindowTitle(QString::fromLatin1(kTitle));

    status_ = new QLabel(this);
    controls::setControlId(status_, engine_ids::kStatus);
    status_->setAccessibleDescription(QStringLiteral("Status"));
    // The status label is created before the binding, so the sink's fallback never writes to a
    // missing label.
    binding_ = std::make_unique<TerminalBinding>(model, page, [this](std::string_view text) {
        if (CDesignDialog* designer = openDesigner_ ? openDesigner_() : nullptr)
            designer->binding().showStatus(text);
        else
            status_->setText(toQString(text));
    });
    CEngineDialog::Hooks hooks;
    hooks.errorBox = std::move(errorBox);
    hooks.openRule = [this](std::string_view letter) {
        CDesignDialog* designer = openDesigner_ ? openDesigner_() : nullptr;
        return designer != nullptr && designer->openRule(letter);
    };
    // This is the only place the errorBox hook is set, so only this window shows a box when saving
    // fails.
    editor_ = new CEngineDialog(*binding_, std::move(hooks), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(editor_, 1);
    layout->addWidget(status_);
    status_->setContentsMargins(10, 0, 10, 0);
}

CEngineWindow::~CEngineWindow() {
    // The editor refers to the binding: it goes first.
    delete editor_;
}

}  // namespace meridan::designer::ui
