/*
 * Shows one row per engine of the selected terminal page, with five switch columns that read Auto
 * or Manual, and sends switch commands to the selected terminal through the model. The dialog
 * registers with the model when built and unregisters in its destructor. In between, the model
 * feeds it engine lists through showEngines, switch bit masks through engineFlags and rule marks
 * through ruleFlag. One hidden CAutoDlg is lent to the list as the editor of every switch column.
 * A strip of all-engines A and M buttons below the list is kept lined up with the columns by
 * alignButtons.
 */
#include "panel/dialogs/autodialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

#include "controls/controlid.h"
#include "controls/listctrlex.h"
#include "panel/dialogs/autodlg.h"
#include "panel/dialogs/ids.h"
#include "qtcolour.h"

namespace meridan::panel {

namespace {

using controls::setControlId;

// Returns the new object as a raw pointer, which must go straight to a parent widget or layout so
// that it has an owner.
template <class T, class... Args>
T* make(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// Fixed height in pixels of each engine row.
constexpr int kRowHeight = 20;
// Engine fields the rows show before the switches are known: name, operation and the five rule fields.
constexpr int kShownEngineFields = 7;

struct SwitchButtons {
    Switch which;
    int automaticId;
    int manualId;
};
// Pairs each switch with the control ids of its all-engines A and M buttons; buildButtons makes
// one cell per entry, in this order.
constexpr SwitchButtons kSwitchButtons[] = {
    {Switch::Start, ids::autopanel::kStartAutomatic, ids::autopanel::kStartManual},
    {Switch::Exit, ids::autopanel::kExitAutomatic, ids::autopanel::kExitManual},
    {Switch::BuySell, ids::autopanel::kBuySellAutomatic, ids::autopanel::kBuySellManual},
    {Switch::Hedge, ids::autopanel::kHedgeAutomatic, ids::autopanel::kHedgeManual},
    {Switch::DeHedge, ids::autopanel::kDeHedgeAutomatic, ids::autopanel::kDeHedgeManual},
};

// Background for a switch cell, chosen from its text. When switchCellBackground gives none, an
// engaged but invalid QColor comes back, so colourCell uses that rather than the cell's current
// background.
std::optional<QColor> switchBackground(const QString& text) {
    const auto background = switchCellBackground(toStdString(text));
    return background ? toQColor(*background) : QColor();
}

}  // namespace

CAutoDialog::CAutoDialog(PanelModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setControlId(this, IDD);
    setAccessibleName(QStringLiteral("Automatic switches"));
    // Closing deletes the widget, which runs the destructor and unregisters it from the model.
    setAttribute(Qt::WA_DeleteOnClose);

    list_ = make<controls::CListCtrlEx>();
    setControlId(list_, ids::autopanel::kEngineList);
    list_->setAccessibleName(QStringLiteral("Engines"));
    list_->setFullRowSelect(true);
    list_->setGridLines(true);
    list_->setItemHeight(kRowHeight);
    // Titles, alignment and widths of the columns come from autoPanelColumns(), in column order.
    for (int c = 0; c < kAutoPanelColumnCount; ++c) {
        const AutoPanelColumn& column = autoPanelColumns()[static_cast<std::size_t>(c)];
        list_->insertColumn(c, toQString(column.title), column.centred ? Qt::AlignHCenter : Qt::AlignLeft,
                            column.width);
    }
    // Titles and cells with the font in use; the switch columns at least as wide as "Manual".
    list_->fitColumnsToContents();

    // One switch editor serves the five switch columns; the list hands it back after each edit.
    editor_ = make<CAutoDlg>(this);
    editor_->hide();
    for (Switch which : kAllSwitches) {
        list_->setColumnEditor(
            autoColumnOfSwitch(which), editor_, [this](controls::EditEvent& e) { return beginSwitchEdit(e); },
            [this](controls::EditEvent& e) { return endSwitchEdit(e); });
    }

    auto* layout = make<QVBoxLayout>(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(list_, 1);
    layout->addWidget(buildButtons());
    // Widths are set once now and again on every header section resize, so the button cells keep
    // following their columns.
    alignButtons();
    connect(list_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { alignButtons(); });

    // From here on the model may call showEngines, engineFlags and ruleFlag; a page already
    // selected is shown at once, otherwise the list starts empty.
    model_.setAutoSwitchPanel(this);
    if (const auto selected = model_.selectedPage())
        showEngines(model_.page(*selected).info.engines);
}

// Unregisters so the model keeps no pointer to a deleted panel.
CAutoDialog::~CAutoDialog() {
    model_.setAutoSwitchPanel(nullptr);
}

QWidget* CAutoDialog::buildButtons() {
    // Each pair sits under its column of the list.
    auto* strip = make<QWidget>();
    auto* row = make<QHBoxLayout>(strip);
    // A left margin equal to the list's frame makes the first cell start where the list's first
    // column does.
    row->setContentsMargins(list_->frameWidth(), 0, 0, 0);
    row->setSpacing(0);
    const auto columns = autoPanelColumns();
    auto* caption = make<QLabel>(QStringLiteral("All engines"));
    caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Kept so alignButtons can size it to span the name and operation columns.
    buttonCaption_ = caption;
    row->addWidget(caption);
    for (const SwitchButtons& pair : kSwitchButtons) {
        const int column = autoColumnOfSwitch(pair.which);
        auto* cell = make<QWidget>();
        // Each cell is stored with its list column so alignButtons can match their widths.
        buttonCells_.emplace_back(column, cell);
        auto* grid = make<QGridLayout>(cell);
        grid->setContentsMargins(1, 0, 1, 0);
        grid->setHorizontalSpacing(1);
        grid->setVerticalSpacing(1);
        auto* title = make<QLabel>(toQString(columns[static_cast<std::size_t>(column)].title));
        title->setAlignment(Qt::AlignCenter);
        grid->addWidget(title, 0, 0, 1, 2);
        for (const bool automatic : {true, false}) {
            auto* button = make<QPushButton>(automatic ? QStringLiteral("A") : QStringLiteral("M"));
            setControlId(button, automatic ? pair.automaticId : pair.manualId);
            button->setAutoDefault(false);
            button->setFixedHeight(22);
            button->setMinimumWidth(10);
            button->setToolTip(
                QStringLiteral("%1 %2 for all engines")
                    .arg(title->text(), automatic ? QStringLiteral("automatic") : QStringLiteral("manual")));
            // The cells follow the terminal's next report of the switches, not the button.
            connect(button, &QPushButton::clicked, this, [this, which = pair.which, automatic] {
                // The -1 takes the place of the row index that endSwitchEdit passes, since these
                // buttons act on all engines.
                model_.sendToSelected(engineSwitchCommand(which, -1, automatic));
            });
            grid->addWidget(button, 1, automatic ? 0 : 1);
        }
        row->addWidget(cell);
    }
    // The stretch keeps the cells packed to the left, under their columns, when the strip is wider
    // than the list.
    row->addStretch(1);
    return strip;
}

void CAutoDialog::alignButtons() {
    buttonCaption_->setFixedWidth(list_->columnWidth(autocolumn::kName) +
                                  list_->columnWidth(autocolumn::kOperation));
    for (const auto& [column, cell] : buttonCells_)
        cell->setFixedWidth(list_->columnWidth(column));
    // The list's minimum width is the sum of the column widths, plus both frame sides, plus one
    // scroll bar; for example, columns totalling 500 px with a 1 px frame and a 16 px scroll bar
    // give 518 px.
    int listWidth = 0;
    for (int c = 0; c < list_->columnCount(); ++c)
        listWidth += list_->columnWidth(c);
    list_->setMinimumWidth(listWidth + 2 * list_->frameWidth() +
                           list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_));
}

void CAutoDialog::showEngines(std::span<const designer::EngineRecord> engines) {
    // The records are copied so that ruleFlag can later read each row's fields; an empty span
    // leaves an empty list.
    list_->deleteAllRows();
    engines_.assign(engines.begin(), engines.end());
    for (std::size_t k = 0; k < engines_.size(); ++k) {
        // Field k goes to column k, with field 0 as the row text; the switch columns stay blank
        // until engineFlags fills them.
        const int row = list_->insertRow(static_cast<int>(k), toQString(engines_[k].field(0)));
        for (int field = 1; field < kShownEngineFields; ++field)
            list_->setText(row, field, toQString(engines_[k].field(field)));
    }
}

void CAutoDialog::engineFlags(std::size_t row, std::uint64_t mask) {
    if (row >= static_cast<std::size_t>(list_->rowCount()))
        return;  // more tokens than engines: no row to update
    const int r = static_cast<int>(row);
    // Each switch reads its own bit from mask through switchIsAutomatic, and that bit picks the
    // cell text.
    for (Switch which : kAllSwitches) {
        const int column = autoColumnOfSwitch(which);
        const QString text = toQString(switchCellText(switchIsAutomatic(mask, which)));
        // Unchanged cells are skipped, so their colours stay as they are.
        if (list_->text(r, column) == text)
            continue;
        list_->setText(r, column, text);
        // A cell still grey after turning manual (or the reverse) would tell the trader the wrong state.
        resetSwitchBackground(r, column);
    }
}

void CAutoDialog::ruleFlag(RuleKind kind, int rule, bool bitSet, bool startFlag) {
    // Bounded by the stored records and by the rows shown, whichever is fewer.
    for (std::size_t k = 0; k < engines_.size() && k < static_cast<std::size_t>(list_->rowCount()); ++k) {
        const designer::EngineRecord& engine = engines_[k];
        // Only engines whose rules begin with this rule get a mark.
        if (!engineStartsWithRule(engine, rule))
            continue;
        // autoPanelRuleCell picks the column and text colour from the rule kind, the start flag,
        // the bit and the engine's operation field; when it gives no cell, that engine is left
        // unmarked.
        const auto cell = autoPanelRuleCell(kind, startFlag, bitSet, engine.field(designer::B_OPERATION));
        if (!cell)
            continue;
        const int row = static_cast<int>(k);
        // The background is taken again from the cell's current text, so the rule mark changes
        // only the text colour.
        colourCell(row, cell->column, switchBackground(list_->text(row, cell->column)), toQColor(cell->text));
    }
}

// Loads the editor from the cell's current text before editing starts; returns true for every
// switch cell.
bool CAutoDialog::beginSwitchEdit(controls::EditEvent& event) {
    editor_->setFromCellText(event.text);
    return true;
}

// Sends the chosen state for this one row to the selected terminal, then returns kEndWrite so the
// list writes event.text; unlike the all-engines buttons, the cell changes at once.
int CAutoDialog::endSwitchEdit(controls::EditEvent& event) {
    // A column that is not a switch column sends no command.
    const auto which = switchOfAutoColumn(event.column);
    if (!event.flag || !which)
        return controls::kEndKeep;  // Escape: nothing is sent, the cell stays
    const bool automatic = editor_->choice() == CAutoDlg::Automatic;
    model_.sendToSelected(engineSwitchCommand(*which, event.row, automatic));
    event.text = toQString(switchCellText(automatic));
    colourCell(event.row, event.column, switchBackground(event.text), std::nullopt);
    return controls::kEndWrite;
}

// Background from the cell's own text, with the text colour kept.
void CAutoDialog::resetSwitchBackground(int row, int column) {
    colourCell(row, column, switchBackground(list_->text(row, column)), std::nullopt);
}

// nullopt for either colour keeps what the cell already has. The current colours are read back
// from the item's stored RGBA values, and a row or cell with no stored colour yields default
// QColor values.
void CAutoDialog::colourCell(int row, int column, std::optional<QColor> background,
                             std::optional<QColor> text) {
    QColor currentBackground;
    QColor currentText;
    if (const controls::ItemData* item = list_->itemData(row)) {
        if (const controls::CellInfo* cell = item->cell(column)) {
            if (cell->colors.background)
                currentBackground = QColor::fromRgba(*cell->colors.background);
            if (cell->colors.text)
                currentText = QColor::fromRgba(*cell->colors.text);
        }
    }
    list_->setCellColors(row, column, background.value_or(currentBackground), text.value_or(currentText));
}

}  // namespace meridan::panel
