#pragma once
// The panel's side of the terminal link as the main window drives it: listening on every entry's port,
// binding the terminals that connect to their pages, one pass of the event loop per timer tick, and the
// shut-down that closes every connection. Everything runs on the user-interface thread.
namespace meridan::panel {
class PanelModel;
}

namespace meridan::panel::ui {

class TerminalLink {
  public:
    virtual ~TerminalLink() = default;
    // Listens on the port of every page of the model (protocol 2010) and registers the connect and
    // disconnect callbacks; from then on the model's senders and news downloads go through this link.
    // A port that cannot be listened on is reported by the link and the others carry on.
    virtual void start(PanelModel& model) = 0;
    // One pass of the event loop: accepting, noticing closed connections, receiving; never blocks.
    virtual void poll() = 0;
    // Closes every connection (the model's pages learn it through the disconnect callback) and stops
    // listening. Safe to call twice.
    virtual void shutdown() = 0;
};

}  // namespace meridan::panel::ui
