#include "panel/ui/panel_windows.h"

#include <QSettings>

#include "designer/ui/designdialog.h"
#include "designer/ui/sessiondialog.h"
#include "panel/dialogs/autodialog.h"
#include "panel/dialogs/orderdialog.h"
#include "panel/dialogs/tradedialog.h"

namespace meridan::panel::ui {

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
        if (auto* dialog = qobject_cast<CTradeDialog*>(window))
            dialog->setSession(page, std::move(session));
    };
    windows.sessionValues = [](CMainDialog& owner, std::size_t page,
                               std::shared_ptr<SessionRecord> session) -> QWidget* {
        return new designer::ui::CSessionDialog(owner.model(), page, std::move(session), &owner);
    };
    // The designer's Rules tab: the rule editor's page factory plugs in here; without one the tab shows a
    // placeholder.
    const designer::ui::RulePageFactory rulePage;
    windows.designer = [rulePage](CMainDialog& owner) -> QWidget* {
        const auto selected = owner.model().selectedPage();
        if (!selected)
            return nullptr;
        return new designer::ui::CDesignDialog(owner.model(), *selected, rulePage, &owner);
    };
    return windows;
}

}  // namespace meridan::panel::ui
