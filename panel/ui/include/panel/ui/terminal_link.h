#pragma once
// The panel's side of the terminal link as the main window drives it: listening on every entry's port,
// binding the terminals that connect to their pages, passes of the event loop (one per timer tick, and more
// at once while input waits), and the shut-down that closes every connection. Everything runs on the
// user-interface thread.
#include <functional>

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
    // One pass of the event loop: accepting, noticing closed connections, receiving; never blocks. True
    // when it left input that the next pass can take at once (the window runs that pass without waiting).
    virtual bool poll() = 0;
    // `wake` is called from the Qt event loop when a listening or connected socket becomes readable, so
    // that the window runs a pass then instead of at the next tick. Empty: no such calls.
    virtual void setWakeUp(std::function<void()> wake) { (void)wake; }
    // Closes every connection (the model's pages learn it through the disconnect callback) and stops
    // listening. Safe to call twice.
    virtual void shutdown() = 0;
};

}  // namespace meridan::panel::ui
