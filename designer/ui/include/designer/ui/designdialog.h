#pragma once
// The designer window "Meridan Designer": the Engines, Rules and Filters pages of one terminal in a tab
// control, the status line in which the pages report, and the rule editor's keyword list. It is bound to the
// terminal whose tab was selected when it opened and stays with it.
#include <QDialog>
#include <QPointer>

#include <cstddef>
#include <memory>
#include <string_view>

#include "designer/ui/designer_context.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace meridan::designer::ui {

class CEngineDialog;
class CSignalDialog;

class CDesignDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDD = 173;
    static constexpr const char* kTitle = "Meridan Designer";

    // Opens for terminal page `page` of the model. rulePage creates the Rules tab (a placeholder without).
    CDesignDialog(panel::PanelModel& model, std::size_t page, RulePageFactory rulePage = {},
                  QWidget* parent = nullptr);
    ~CDesignDialog() override;

    // The terminal, keywords and status line the pages use.
    TerminalBinding& binding() { return *binding_; }
    std::size_t terminalPage() const { return binding_->page(); }

    QTabWidget* tabs() const { return tabs_; }
    QWidget* page(int tab) const;
    QLabel* statusLine() const { return status_; }
    CEngineDialog* engineEditor() const { return engines_; }
    CSignalDialog* filterEditor() const { return filters_; }

    // The Rules tab's page; nullptr while it is a placeholder.
    RulePage* rulePage() const;
    // Asks the rule page to open the rule of this start letter; false when there is no rule page or it has
    // no such rule.
    bool openRule(std::string_view letter);

  protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* placeholderPage(const QString& what);
    bool pagesAgreeToClose();
    void showStatus(std::string_view text);
    void placeStatus();

    std::unique_ptr<TerminalBinding> binding_;
    QTabWidget* tabs_ = nullptr;
    CEngineDialog* engines_ = nullptr;
    CSignalDialog* filters_ = nullptr;
    QPointer<QWidget> rulePage_;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool closeAgreed_ = false;
};

}  // namespace meridan::designer::ui
