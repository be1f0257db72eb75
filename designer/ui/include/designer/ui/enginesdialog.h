#pragma once
// The engines list "Engines": the engines file beside the panel program as a grid, one column per header
// name and one row per engine, with five per-engine switches (automatic or manual) that are sent to the
// selected terminal at once, and "Add Engine", which opens one stand-alone engine editor.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>

#include "designer/ui/enginedialog.h"

class QPushButton;

namespace meridan::controls {
class CListCtrlEx;
struct EditEvent;
}

namespace meridan::panel {
class CAutoDlg;
class PanelModel;
}  // namespace meridan::panel

namespace meridan::designer::ui {

class CEnginesDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDD = 146;
    static constexpr const char* kTitle = "Engines";

    // Shows the engines file at enginesPath; openEditor creates the stand-alone engine editor (nullptr when
    // it cannot).
    CEnginesDialog(panel::PanelModel& model, std::string enginesPath, std::function<QWidget*()> openEditor,
                   ErrorBoxFn errorBox = showErrorBox, QWidget* parent = nullptr);
    ~CEnginesDialog() override;

    controls::CListCtrlEx* grid() const { return grid_; }
    panel::CAutoDlg* switchEditor() const { return switch_; }
    QWidget* engineEditor() const { return editor_; }
    void addEngine();

  private:
    void load(const std::string& path, const ErrorBoxFn& errorBox);
    bool beginSwitch(controls::EditEvent& event);
    int endSwitch(controls::EditEvent& event);

    panel::PanelModel& model_;
    std::function<QWidget*()> openEditor_;
    controls::CListCtrlEx* grid_ = nullptr;
    panel::CAutoDlg* switch_ = nullptr;
    QPointer<QWidget> editor_;
};

}  // namespace meridan::designer::ui
