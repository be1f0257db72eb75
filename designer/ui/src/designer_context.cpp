#include "designer/ui/designer_context.h"

#include "designer/keywords.h"
#include "panel/panel_model.h"

namespace meridan::designer::ui {

TerminalBinding::TerminalBinding(panel::PanelModel& model, std::size_t page, StatusSink status)
    : model_(model),
      page_(page),
      status_(std::move(status)),
      keywords_(designerKeywords(model.page(page).info.catalogs)) {}

panel::TerminalInfo& TerminalBinding::terminal() const {
    return model_.page(page_).info;
}

std::string TerminalBinding::terminalPath() const {
    return terminal().terminalPath;
}

panel::SendResult TerminalBinding::sendToTerminal(std::string_view command) {
    // The page's connection of this moment: a terminal that reconnected is reached on its new one.
    return model_.sendOn(terminal().connection, command);
}

void TerminalBinding::showStatus(std::string_view text) {
    if (status_)
        status_(text);
}

}  // namespace meridan::designer::ui
