/*
 * Shows a non-modal window listing engines read from a text file, whose first line gives the
 * column titles and each later non-empty line one row of fields. The constructor builds the grid,
 * loads the file, and then attaches one hidden automatic/manual chooser as the in-cell editor of
 * columns 3 to 7. beginSwitch sets the chooser from the cell's text. endSwitch turns the choice
 * into a switch command sent through the panel model, then rewrites and recolours the cell. "Add
 * Engine" opens an editor window through a supplied factory and opens no second one while editor_
 * still holds one.
 */
#include "designer/ui/enginesdialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "designer/engines_file.h"
#include "designer/text_util.h"
#include "designer/ui/ids.h"
#include "panel/dialogs/autodlg.h"
#include "panel/panel_command.h"
#include "panel/panel_model.h"
#include "platform/textfile.h"
#include "value_row.h"

namespace meridan::designer::ui {

namespace {

namespace list_ids = ids::engines_list;

// Minimum column width in pixels. A title or field wider than this widens its column in load.
constexpr int kColumnWidth = 55;
constexpr int kRowHeight = 20;
// Cell background after a switch is set to automatic; kManualColour is used after manual.
const QColor kAutoColour(0, 120, 160);
const QColor kManualColour(125, 140, 120);

// The switch of a grid column: 3 exit, 4 buy/sell (suspend), 5 hedge, 6 dehedge, 7 start.
std::optional<panel::Switch> switchOfColumn(int column) {
    switch (column) {
        case 3:
            return panel::Switch::Exit;
        case 4:
            return panel::Switch::BuySell;
        case 5:
            return panel::Switch::Hedge;
        case 6:
            return panel::Switch::DeHedge;
        case 7:
            return panel::Switch::Start;
        // Columns 0 to 2, and any column past 7, give no switch, so endSwitch keeps the cell as it
        // was.
        default:
            return std::nullopt;
    }
}

// Auto-default is turned off so a focused button does not become the dialog's default button when
// Enter is pressed.
QPushButton* makeButton(const QString& caption, int id, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    controls::setControlId(button, id);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CEnginesDialog::CEnginesDialog(panel::PanelModel& model, std::string enginesPath,
                               std::function<QWidget*()> openEditor, ErrorBoxFn errorBox, QWidget* parent)
    : QDialog(parent), model_(model), openEditor_(std::move(openEditor)) {
    // The dialog deletes itself when closed and does not block its parent, so other windows stay
    // usable while it is open.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setModal(false);
    setProperty("templateId", IDD);
    setWindowTitle(QString::fromLatin1(kTitle));

    grid_ = new controls::CListCtrlEx(this);
    controls::setControlId(grid_, list_ids::kGrid);
    grid_->setAccessibleName(QStringLiteral("Engines"));
    grid_->setFullRowSelect(true);
    grid_->setGridLines(true);
    grid_->setItemHeight(kRowHeight);
    switch_ = new panel::CAutoDlg(this);
    switch_->hide();
    switch_->setAccessibleName(QStringLiteral("Automatic or manual"));

    // The columns come from the file, so the switch editors can only be attached once load has
    // created them.
    load(enginesPath, errorBox);
    // A single chooser widget is shared by all five switch columns, so only one cell can be edited
    // at a time.
    for (const int column : {7, 3, 4, 5, 6}) {
        grid_->setColumnEditor(
            column, switch_, [this](controls::EditEvent& e) { return beginSwitch(e); },
            [this](controls::EditEvent& e) { return endSwitch(e); });
    }

    auto* add = makeButton(QStringLiteral("Add Engine"), list_ids::kAddEngine, this);
    // "Modify" and "Save" have no action.
    auto* modify = makeButton(QStringLiteral("Modify"), list_ids::kModify, this);
    auto* save = makeButton(QStringLiteral("Save"), list_ids::kSave, this);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ids::kCancel, this);
    connect(add, &QPushButton::clicked, this, &CEnginesDialog::addEngine);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(modify);
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(900, 360);
}

CEnginesDialog::~CEnginesDialog() = default;

// If the file cannot be read, an error box is shown when errorBox is set and the grid stays
// without columns. An empty file returns before any column is made.
void CEnginesDialog::load(const std::string& path, const ErrorBoxFn& errorBox) {
    const auto text = textfile::read(path);
    if (!text) {
        if (errorBox)
            errorBox(this, QStringLiteral("MR_Command Error"),
                     toQString(cantOpenMessage(kCantOpenEngines, path)));
        return;
    }
    const auto lines = splitLines(*text);
    if (lines.empty())
        return;
    const QFontMetrics metrics = grid_->horizontalHeader()->fontMetrics();
    for (const auto& name : splitFields(lines[0])) {
        // At least the grid's 55 pixels, and wide enough for its name.
        const QString title = toQString(name);
        // The 12 pixels are padding. A trimmed title 30 px wide gives 42, so the column stays at
        // 55. A title 60 px wide gives 72.
        const int width = std::max(kColumnWidth, metrics.horizontalAdvance(title.trimmed()) + 12);
        grid_->insertColumn(grid_->columnCount(), title, Qt::AlignCenter, width);
    }
    // The grid row is counted apart from the line index so that blank lines leave no gap. For
    // example, header, "A", "", "B" fill grid rows 0 and 1.
    int row = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        grid_->insertRow(row);
        const auto fields = splitFields(lines[i]);
        // Fields past the header's column count are dropped, and a short line leaves its trailing
        // cells empty.
        for (std::size_t k = 0; k < fields.size() && static_cast<int>(k) < grid_->columnCount(); ++k) {
            const int column = static_cast<int>(k);
            const QString text = toQString(fields[k]);
            grid_->setText(row, column, text);
            // Names are longer than the header's words: the column takes the longest.
            const int width = metrics.horizontalAdvance(text) + 12;
            if (width > grid_->columnWidth(column))
                grid_->setColumnWidth(column, width);
        }
        ++row;
    }
}

bool CEnginesDialog::beginSwitch(controls::EditEvent& event) {
    switch_->setFromCellText(event.text);
    return true;
}

// Returns kEndKeep when event.flag is false or the column has no switch. Otherwise it sends the
// command for the engine at event.row and writes "Auto" or "Manual" back through event.text.
int CEnginesDialog::endSwitch(controls::EditEvent& event) {
    const auto which = switchOfColumn(event.column);
    if (!event.flag || !which)
        return controls::kEndKeep;
    const bool automatic = switch_->choice() == panel::CAutoDlg::Automatic;
    // Sent on the selected terminal's connection; without one only the cell changes.
    model_.sendToSelected(panel::engineSwitchCommand(*which, event.row, automatic));
    event.text = automatic ? QStringLiteral("Auto") : QStringLiteral("Manual");
    // The cell's background shows the choice. The empty QColor is passed as the text colour.
    grid_->setCellColors(event.row, event.column, automatic ? kAutoColour : kManualColour, QColor());
    return controls::kEndWrite;
}

// Does nothing while an editor is still held or when no factory was given. If the factory returns
// null, editor_ stays null and the next click tries again.
void CEnginesDialog::addEngine() {
    if (editor_ || !openEditor_)
        return;
    editor_ = openEditor_();
    if (editor_)
        editor_->show();
}

}  // namespace meridan::designer::ui
