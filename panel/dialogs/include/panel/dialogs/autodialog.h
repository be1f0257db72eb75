#pragma once
// The automatic-switch panel: the engines of the selected terminal with their five automatic/manual switches,
// each editable in place, an "A"/"M" pair per switch for all engines at once, and switch cells coloured as
// the entry rules fire. The panel's logic names members "signals"; it comes before Qt, whose keyword macros
// would rewrite them.
#include "designer/engine_record.h"
#include "panel/dialogs/auto_panel_logic.h"
#include "panel/panel_model.h"
#include "panel/receivers.h"

#include <QColor>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace meridan::controls {
class CListCtrlEx;
struct EditEvent;
}  // namespace meridan::controls

namespace meridan::panel {

class CAutoDlg;

class CAutoDialog : public QWidget, public AutoSwitchPanel {
    Q_OBJECT

  public:
    static constexpr int IDD = 147;

    // Sends every switch command to the model's selected terminal. The panel registers itself as the model's
    // switch panel while it exists (there is one at a time) and starts with the selected page's engines.
    explicit CAutoDialog(PanelModel& model, QWidget* parent = nullptr);
    ~CAutoDialog() override;

    controls::CListCtrlEx* engineList() const { return list_; }

    // AutoSwitchPanel: rows are rebuilt from the engines (name, operation and the five rule fields until the
    // terminal reports the switches); flags set the switch texts; rule flags colour the switch cells.
    void showEngines(std::span<const designer::EngineRecord> engines) override;
    void engineFlags(std::size_t row, std::uint64_t mask) override;
    void ruleFlag(RuleKind kind, int rule, bool bitSet, bool startFlag) override;

  private:
    QWidget* buildButtons();
    // Keeps each pair of buttons under its column and the list wide enough for its columns.
    void alignButtons();
    bool beginSwitchEdit(controls::EditEvent& event);
    int endSwitchEdit(controls::EditEvent& event);
    // Colours of one cell; nothing keeps the colour it has.
    void colourCell(int row, int column, std::optional<QColor> background, std::optional<QColor> text);
    void resetSwitchBackground(int row, int column);

    PanelModel& model_;
    controls::CListCtrlEx* list_ = nullptr;
    QWidget* buttonCaption_ = nullptr;
    std::vector<std::pair<int, QWidget*>> buttonCells_;  // column, cell
    CAutoDlg* editor_ = nullptr;
    std::vector<designer::EngineRecord> engines_;
};

}  // namespace meridan::panel
