#pragma once
// How the designer's pages, and the windows that can run without a designer, reach the terminal they work
// for, and how another subsystem puts its page into the designer.
//
// The seam for the rule editor (the Rules tab):
//   - the main window's factories (panelWindows) hand the designer a RulePageFactory;
//   - the designer calls it once, when it opens, with its DesignerContext and the tab as parent;
//   - the widget it returns implements RulePage: the engine editor calls openRule when an engine is selected,
//     and the designer calls designerClosing before it closes.
// Without a factory the Rules tab holds a placeholder page and openRule is skipped.
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "panel/panel_command.h"

namespace meridan::panel {
class PanelModel;
struct TerminalInfo;
}  // namespace meridan::panel

namespace meridan::designer::ui {

// The terminal a designer window was opened for. It stays the same while the window is open, whichever tab
// the trader selects in the main window afterwards.
class DesignerContext {
  public:
    virtual ~DesignerContext() = default;
    // The terminal's folder as it reported it ("./" before); its files lie below "<path>/experts/files/".
    virtual std::string terminalPath() const = 0;
    // Sends one command to that terminal on the connection it has now; NoConnection when it has none.
    virtual panel::SendResult sendToTerminal(std::string_view command) = 0;
    // The rule editor's keyword list, built from the terminal's catalogs when the window opened: every word
    // followed by one space.
    virtual const std::string& keywords() const = 0;
    // Shows a result text in the window's status line.
    virtual void showStatus(std::string_view text) = 0;
};

// Implemented by the widget of the designer's Rules tab.
class RulePage {
  public:
    virtual ~RulePage() = default;
    // An engine with this start-rule letter was selected: when the rule tree has an item with this text
    // (depth-first, first match), open "R_<letter>.cpp", give the tree the focus and select the item; else
    // change nothing. The designer's visible tab does not change. True when an item was found.
    virtual bool openRule(std::string_view letter) = 0;
    // The designer is about to close (OK, Cancel or its window's close button): save what must not be lost.
    // False keeps the designer open.
    virtual bool designerClosing() = 0;
};

// Creates the Rules tab's widget as a child of parent; the widget must implement RulePage. The designer
// owns it (Qt parent) and keeps the context alive for as long as the widget lives. nullptr: placeholder.
using RulePageFactory = std::function<QWidget*(DesignerContext& designer, QWidget* parent)>;

// A DesignerContext over one terminal page of the panel's model, for the designer and for the windows that
// also run on their own (engine editor, signal filters, rule editor).
class TerminalBinding final : public DesignerContext {
  public:
    using StatusSink = std::function<void(std::string_view)>;

    // Binds page `page` of the model; status texts go to `status` (nothing shown without one).
    TerminalBinding(panel::PanelModel& model, std::size_t page, StatusSink status = {});

    panel::PanelModel& model() const { return model_; }
    std::size_t page() const { return page_; }
    panel::TerminalInfo& terminal() const;
    void setStatusSink(StatusSink status) { status_ = std::move(status); }

    std::string terminalPath() const override;
    panel::SendResult sendToTerminal(std::string_view command) override;
    const std::string& keywords() const override { return keywords_; }
    void showStatus(std::string_view text) override;

  private:
    panel::PanelModel& model_;
    std::size_t page_;
    StatusSink status_;
    std::string keywords_;
};

}  // namespace meridan::designer::ui
