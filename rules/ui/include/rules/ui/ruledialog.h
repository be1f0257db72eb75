#pragma once
// The rule page: the tree of rule letters, the editor of the rule source and the build output box, with
// Compile and Distribute. It works for one terminal folder, asked of its host each time it is needed, and
// reports through its host (the designer's status line, questions and error boxes), so it runs inside the
// designer or stand-alone.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "designer/ui/designer_context.h"
#include "platform/process.h"
#include "rules/rule_files.h"

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace meridan::rules {

class CCommandRedir;
class CScintillaWnd;

// What the page needs from the window it lives in. Empty functions fall back to the defaults named.
struct RulePageHost {
    // The terminal folder ("TerminalPath" of the designer's terminal); empty when the terminal has not said.
    std::function<std::string()> terminalPath;
    // Keyword set 0 of the editor: the designer's keyword list.
    std::string keywords;
    // The designer's status line (default: the page's own status signal only).
    std::function<void(const QString&)> status;
    // An OK/Cancel question; true for OK (default: a QMessageBox).
    std::function<bool(const QString&)> ask;
    // An error box titled "MR_Command Error" (default: a QMessageBox).
    std::function<void(const QString&)> error;
    // The make command line (default: the setting Rules/MakeCommand, "make all" when not set).
    std::function<std::string()> makeCommand;
    // The program that runs a terminal program that is not a native executable (default: the setting
    // Rules/WineCommand, "wine" when not set).
    std::function<std::string()> wineCommand;
    // Finding, ending and starting terminal programs (default: the system's).
    std::shared_ptr<process::ProcessControl> processes;
};

// Also the designer's Rules tab (designer::ui::RulePage): the engine editor opens rules on it and the
// designer asks it before closing.
class CRuleDialog : public QWidget, public designer::ui::RulePage {
    Q_OBJECT

  public:
    static constexpr int IDD = 169;

    explicit CRuleDialog(RulePageHost host, QWidget* parent = nullptr);
    ~CRuleDialog() override;

    // Opens the rule whose tree item reads `letter` by selecting that item (as the engine editor does).
    // False when no item reads so, or the trader kept the current rule.
    bool OpenRule(const QString& letter);
    QTreeWidgetItem* RuleItem(const QString& text) const;
    // Ctrl+S (command 60) and the start of Compile: writes the editor's text to the current rule file. False
    // when it could not be written (the error has been shown); true also when there is no current file.
    bool SaveCurrentRule();
    // Before the page goes (the designer closes): saves a modified rule. False when it could not be saved
    // and the trader chose to stay.
    bool CanLeave();

    void Compile();
    void Distribute();

    // designer::ui::RulePage.
    bool openRule(std::string_view letter) override;
    bool designerClosing() override { return CanLeave(); }

    // The file being edited; empty when none.
    std::filesystem::path CurrentFile() const { return file_.current(); }
    bool BuildRunning() const;

  Q_SIGNALS:
    // Every text the page puts on the status line.
    void statusShown(const QString& text);
    // The hidden Quit button.
    void quitRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildControls();
    void fillTree();
    void layoutControls();
    void onSelectionChanged();
    void loadItem(const QString& text);
    bool saveBeforeLeaving();
    void showStatus(const QString& text);
    bool ask(const QString& question);
    void showError(const QString& text);
    std::filesystem::path terminal();

    RulePageHost host_;
    RuleFile file_;
    QTreeWidget* tree_ = nullptr;
    CScintillaWnd* editor_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QPushButton* compile_ = nullptr;
    QPushButton* distribute_ = nullptr;
    QPushButton* quit_ = nullptr;
    QTreeWidgetItem* shownItem_ = nullptr;  // the item whose rule the editor holds
    std::unique_ptr<CCommandRedir> capture_;
};

}  // namespace meridan::rules
