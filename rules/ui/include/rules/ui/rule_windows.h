#pragma once
// Where the rule page lives: the designer's Rules tab, or a window of its own ("Rule Editor") opened from the
// order panel for the terminal of the selected tab.
#include <memory>

#include "designer/ui/designer_context.h"
#include "platform/process.h"

class QWidget;

namespace meridan::rules {

// The factory the designer calls for its Rules tab: a rule page working for the designer's terminal, with
// the designer's keyword list and status line. `processes` finds, ends and starts terminal programs (the
// system's when null).
designer::ui::RulePageFactory designerRulePage(std::shared_ptr<process::ProcessControl> processes = nullptr);

// The rule page as a top-level window over `binding` (its terminal and keywords); results go to the window's
// own status line. The window deletes itself when closed, after the page has saved a changed rule.
QWidget* standaloneRuleEditor(std::unique_ptr<designer::ui::TerminalBinding> binding, QWidget* parent);

}  // namespace meridan::rules
