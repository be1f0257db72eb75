/*
 * Builds the rule page for two hosts. For the designer, a factory makes a page that shares the
 * designer context's terminal path, keywords and status line, plus a process control given once.
 * Standalone, a non-modal window owns a terminal binding and shows the page above a status label.
 * hostFor adapts a context into a RulePageHost and turns the unreported "./" path into an empty
 * string, which the page treats as no folder. The window asks the page's CanLeave whenever it
 * would close, whether through done, a close event or the page's quit request.
 */
#include "rules/ui/rule_windows.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "rules/ui/ruledialog.h"

namespace meridan::rules {

namespace {

// The panel's terminal record says "./" until the terminal has reported its folder.
constexpr std::string_view kUnreportedPath = "./";

// Each lambda captures the context by reference, so the context has to outlive the host and the
// page that keeps it. A terminal path of "./" comes back empty, and an empty path stops the page
// from loading, compiling or distributing.
RulePageHost hostFor(designer::ui::DesignerContext& context) {
    RulePageHost host;
    host.terminalPath = [&context] {
        std::string path = context.terminalPath();
        return path == kUnreportedPath ? std::string() : path;
    };
    host.keywords = context.keywords();
    host.status = [&context](const QString& text) { context.showStatus(text.toStdString()); };
    return host;
}

// "Rule Editor": the page and a status line; closing asks the page first.
class RuleEditorWindow final : public QDialog {
  public:
    RuleEditorWindow(std::unique_ptr<designer::ui::TerminalBinding> binding, QWidget* parent)
        : QDialog(parent), binding_(std::move(binding)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowFlag(Qt::Window);
        setModal(false);
        setProperty("templateId", CRuleDialog::IDD);
        setWindowTitle(QStringLiteral("Rule Editor"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 5);
        status_ = new QLabel(this);
        status_->setAccessibleDescription(QStringLiteral("Status"));
        // The binding's status texts go to this window's own label, so the status line stays
        // inside the standalone window.
        binding_->setStatusSink([this](std::string_view text) {
            status_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        });
        // The page reads the terminal path, keywords and status through the binding this window
        // owns.
        page_ = new CRuleDialog(hostFor(*binding_), this);
        connect(page_, &CRuleDialog::quitRequested, this, &QDialog::close);
        layout->addWidget(page_, 1);
        layout->addWidget(status_);
        // The extra 30 pixels in height leave room for the status label under the page.
        resize(page_->size() + QSize(0, 30));
    }

  protected:
    // Refusing here keeps the dialog open when accept or reject (for example Escape) is reached
    // while the page cannot save and the trader declines to drop the changes.
    void done(int result) override {
        if (page_->CanLeave())
            QDialog::done(result);
    }
    // Ignoring the event keeps the window open. The page's quit request also comes through here,
    // by way of close.
    void closeEvent(QCloseEvent* event) override {
        if (!page_->CanLeave())
            event->ignore();
        else
            QDialog::closeEvent(event);
    }

  private:
    std::unique_ptr<designer::ui::TerminalBinding> binding_;
    CRuleDialog* page_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace

// Every call of the returned factory builds a new page. All those pages share the one process
// control captured here, and the rest of each page's host comes from the context it is given.
designer::ui::RulePageFactory designerRulePage(std::shared_ptr<process::ProcessControl> processes) {
    return [processes](designer::ui::DesignerContext& context, QWidget* parent) -> QWidget* {
        RulePageHost host = hostFor(context);
        host.processes = processes;
        return new CRuleDialog(std::move(host), parent);
    };
}

QWidget* standaloneRuleEditor(std::unique_ptr<designer::ui::TerminalBinding> binding, QWidget* parent) {
    return new RuleEditorWindow(std::move(binding), parent);
}

}  // namespace meridan::rules
