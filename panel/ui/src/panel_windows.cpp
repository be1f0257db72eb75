/*
 * Builds the table of window factories the main window uses to open its panels, dialogs and
 * editors. Each factory takes the main dialog as owner, builds its window over the owner's model
 * with the owner as Qt parent, and returns it as a plain QWidget. The designer, engine editor,
 * signal filter and rule editor factories work on the selected tab's page. They return nullptr
 * when no page is selected, so callers must handle a null window. The stand-alone engine and
 * signal windows reach a designer window only through a QPointer-guarded lookup, so asking after
 * the main window is gone yields nullptr.
 */
#include "panel/ui/panel_windows.h"

#include <QPointer>
#include <QSettings>

#include "designer/engines_file.h"
#include "designer/signal_filters.h"
#include "designer/ui/designdialog.h"
#include "designer/ui/enginedialog.h"
#include "designer/ui/enginesdialog.h"
#include "designer/ui/sessiondialog.h"
#include "designer/ui/signaldialog.h"
#include "panel/dialogs/autodialog.h"
#include "panel/dialogs/orderdialog.h"
#include "panel/dialogs/tradedialog.h"
#include "rules/ui/rule_windows.h"

namespace meridan::panel::ui {

namespace {

// The designer window open at the moment a stand-alone window asks, or nullptr.
std::function<designer::ui::CDesignDialog*()> openDesigner(CMainDialog& owner) {
    // QPointer clears itself when the main dialog is destroyed, so a lookup made after that
    // returns nullptr instead of reaching a deleted object.
    QPointer<CMainDialog> main(&owner);
    return [main]() -> designer::ui::CDesignDialog* {
        // qobject_cast yields nullptr both when no designer is open and when the window held there
        // is of another type.
        return main ? qobject_cast<designer::ui::CDesignDialog*>(main->window(DesignerWindow::Designer))
                    : nullptr;
    };
}

QWidget* standAloneEngineEditor(CMainDialog& owner) {
    // With no selected page there is no terminal to edit, and the caller gets nullptr instead of a
    // window.
    const auto selected = owner.model().selectedPage();
    if (!selected)
        return nullptr;
    return new designer::ui::CEngineWindow(owner.model(), *selected, openDesigner(owner),
                                           designer::ui::showErrorBox, &owner);
}

}  // namespace

WindowFactories panelWindows() {
    WindowFactories windows;
    // Children of the main window (Qt parent ownership): they are placed below and right of its tab area.
    windows.orderPanel = [](CMainDialog& owner) -> QWidget* {
        return new OrderDialog(owner.model(), &owner);
    };
    windows.autoPanel = [](CMainDialog& owner) -> QWidget* { return new CAutoDialog(owner.model(), &owner); };
    windows.tradeDialog = [](CMainDialog& owner, std::size_t page,
                             std::shared_ptr<SessionRecord> session) -> QWidget* {
        return new CTradeDialog(owner.model(), page, std::move(session), &owner);
    };
    windows.retargetTradeDialog = [](QWidget* window, std::size_t page,
                                     std::shared_ptr<SessionRecord> session) {
        // A window that is not a trade dialog is left as it is.
        if (auto* dialog = qobject_cast<CTradeDialog*>(window))
            dialog->setSession(page, std::move(session));
    };
    windows.sessionValues = [](CMainDialog& owner, std::size_t page,
                               std::shared_ptr<SessionRecord> session) -> QWidget* {
        return new designer::ui::CSessionDialog(owner.model(), page, std::move(session), &owner);
    };
    // The designer's Rules tab: the rule editor's page.
    const designer::ui::RulePageFactory rulePage = rules::designerRulePage();
    windows.designer = [rulePage](CMainDialog& owner) -> QWidget* {
        const auto selected = owner.model().selectedPage();
        if (!selected)
            return nullptr;
        return new designer::ui::CDesignDialog(owner.model(), *selected, rulePage, &owner);
    };
    windows.engineEditor = [](CMainDialog& owner) -> QWidget* { return standAloneEngineEditor(owner); };
    windows.enginesList = [](CMainDialog& owner) -> QWidget* {
        QPointer<CMainDialog> main(&owner);
        // The list opens engine editors through a callback holding a QPointer to the main dialog;
        // once that dialog is gone the callback returns nullptr rather than building an editor.
        return new designer::ui::CEnginesDialog(
            owner.model(), designer::terminalFilePath(owner.home(), designer::kEnginesFileName),
            [main]() -> QWidget* { return main ? standAloneEngineEditor(*main) : nullptr; },
            designer::ui::showErrorBox, &owner);
    };
    windows.signalFilters = [](CMainDialog& owner) -> QWidget* {
        const auto selected = owner.model().selectedPage();
        if (!selected)
            return nullptr;
        designer::ui::CSignalDialog::Hooks hooks;
        PanelModel* model = &owner.model();
        // The hook captures the model by address, taken from the owner when the window is built,
        // and hands it the text together with kMaxSpokenFilterText.
        hooks.speak = [model](std::string_view text) { model->speak(text, designer::kMaxSpokenFilterText); };
        return new designer::ui::CSignalWindow(owner.model(), *selected, openDesigner(owner),
                                               std::move(hooks), &owner);
    };
    // The rule page on its own, for the terminal of the selected tab.
    windows.ruleEditor = [](CMainDialog& owner) -> QWidget* {
        const auto selected = owner.model().selectedPage();
        if (!selected)
            return nullptr;
        // The rule editor receives its own terminal binding for the selected page, passed as a
        // unique_ptr.
        return rules::standaloneRuleEditor(
            std::make_unique<designer::ui::TerminalBinding>(owner.model(), *selected), &owner);
    };
    return windows;
}

}  // namespace meridan::panel::ui
