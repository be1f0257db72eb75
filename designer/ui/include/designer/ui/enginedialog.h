#pragma once
// The engine editor: the designer's Engines page, and the same page in a window of its own. It edits private
// copies of one terminal's engines (a tree of engines and one value control per property) and hands them to
// that terminal only at Apply: into its engine list, into MR_Engines.csv in its folder, and "GET_ENGINES ".
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "controls/enginecombos.h"
#include "designer/engine_working_list.h"
#include "designer/ui/designer_context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace meridan::designer::ui {

class ValueRow;

inline constexpr std::string_view kEnginesNotConnected =
    "You are not currently connected to any broker. Please connect before saving your operations";
inline constexpr std::string_view kEnginesSaveFailed =
    "Operation Failed please close any related open file and try again";
inline constexpr std::string_view kEnginesSaved = "Engines saved";

// Shows an "MR_Command Error" box (title, text) owned by a window.
using ErrorBoxFn = std::function<void(QWidget* owner, const QString& title, const QString& text)>;
// The default: a window-modal message box with an OK button; it returns at once.
void showErrorBox(QWidget* owner, const QString& title, const QString& text);

class CEngineDialog : public QWidget, private controls::EngineEditorLink {
    Q_OBJECT

  public:
    static constexpr int IDD = 144;

    struct Hooks {
        // Opens the rule of a start letter in the designer's rule page; empty: the step is skipped.
        std::function<bool(std::string_view letter)> openRule;
        ErrorBoxFn errorBox = showErrorBox;
    };

    // Works on copies of the engines of `terminal`, the terminal it applies to; its status texts go to the
    // terminal binding's status line.
    CEngineDialog(TerminalBinding& terminal, Hooks hooks, QWidget* parent = nullptr);
    ~CEngineDialog() override;

    const EngineWorkingList& workingList() const { return list_; }
    // The record whose values the controls show; nullptr when none.
    const EngineRecord* currentEngine() const;
    QTreeWidget* tree() const { return tree_; }
    ValueRow* row(int property) const;
    void setOpenRule(std::function<bool(std::string_view)> openRule) {
        hooks_.openRule = std::move(openRule);
    }

    void newEngine();
    void deleteEngine();
    void apply();

  private:
    void buildPage();
    QWidget* buildGroup(const QString& caption, const std::vector<int>& properties, int rowsPerColumn);
    void selectionChanged(QTreeWidgetItem* item);
    void storeCurrent();
    void showCurrent();
    void clearControls();
    void startRulePicked(int index);
    void checkBoxClicked(ValueRow& row, bool ticked);
    void showStatus(std::string_view text);
    QTreeWidgetItem* itemOf(EngineWorkingList::Id id) const;

    // EngineEditorLink
    QString editedStartRule() const override;
    QStringList freeOperations(const QString& startRule) const override;
    QComboBox* startRuleBox() const override;
    QComboBox* operationBox() const override;
    QList<QComboBox*> ruleBoxes() const override;
    void setCaption(const QString& caption) override;

    TerminalBinding& terminal_;
    Hooks hooks_;
    EngineWorkingList list_;
    std::optional<EngineWorkingList::Id> current_;
    EngineShow shown_;  // what the controls were given for the current engine
    QTreeWidget* tree_ = nullptr;
    QTreeWidgetItem* root_ = nullptr;
    QLineEdit* name_ = nullptr;
    std::vector<std::unique_ptr<ValueRow>> rows_;  // by property, from 5
    QPushButton* new_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// The engine editor in a window of its own, for the terminal selected when it opens. While a designer is
// open, the designer's status line shows its results and its rule page follows the selected engine;
// without one, the window's own status line shows them.
class CEngineWindow : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kTitle = "Meridan Engine Editor";

    // openDesigner gives the designer window open at this moment, or nullptr.
    CEngineWindow(panel::PanelModel& model, std::size_t page,
                  std::function<class CDesignDialog*()> openDesigner, ErrorBoxFn errorBox = showErrorBox,
                  QWidget* parent = nullptr);
    ~CEngineWindow() override;

    CEngineDialog* editor() const { return editor_; }
    QLabel* statusLine() const { return status_; }

  private:
    std::unique_ptr<TerminalBinding> binding_;
    std::function<CDesignDialog*()> openDesigner_;
    CEngineDialog* editor_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace meridan::designer::ui
