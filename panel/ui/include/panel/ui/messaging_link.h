#pragma once
// The terminal link over the messaging library: one context in accepting mode, a text-stream listener per
// terminal entry, CONNECTED/DISCONNECTED callbacks binding connections to the model's pages, a receive
// handler per accepted connection that hands "MT"/"Stream" texts to DispatchTerminalText, the senders'
// PanelLink. All of it runs on the user-interface thread, inside poll() or a send.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "panel/panel_command.h"
#include "panel/receivers.h"
#include "panel/ui/terminal_link.h"

namespace meridan::messaging {
class Connection;
class Message;
class MessagingContext;
}  // namespace meridan::messaging

namespace meridan::panel::ui {

class MessagingTerminalLink final : public TerminalLink, public PanelLink {
  public:
    // listenAddress: the local IPv4 address of the terminal ports and the control port (loopback unless the
    // trader opens the panel up); an address that cannot be used gives loopback.
    explicit MessagingTerminalLink(std::string listenAddress = "127.0.0.1");
    ~MessagingTerminalLink() override;
    MessagingTerminalLink(const MessagingTerminalLink&) = delete;
    MessagingTerminalLink& operator=(const MessagingTerminalLink&) = delete;

    // TerminalLink.
    void start(PanelModel& model) override;
    void poll() override;
    void shutdown() override;

    // PanelLink: the Buffer data goes out as one "MT"/"Stream" message; nothing for a connection that is
    // gone.
    void sendBuffer(ConnectionHandle connection, std::string_view bufferData) override;

    // The port the listener of page `page` is bound to; nothing when its listen failed.
    std::optional<std::uint16_t> listeningPort(std::size_t page) const;
    messaging::MessagingContext& context() { return *context_; }

  private:
    static void onConnected(messaging::Connection* connection, void* self);
    static void onDisconnected(messaging::Connection* connection, void* self);
    static void onStream(messaging::Message* message, messaging::Connection* connection, void* self);
    // The entry port of the listener a connection came through.
    std::optional<int> entryPortOf(const messaging::Connection* connection) const;

    std::string listenAddress_;
    std::unique_ptr<messaging::MessagingContext> context_;
    PanelModel* model_ = nullptr;
    bool running_ = false;
    std::map<int, int> entryPortOfSlot_;              // listener slot -> the entry's port
    std::map<std::size_t, std::uint16_t> pagePorts_;  // page -> bound port
    std::unordered_map<const messaging::Connection*, ConnectionHandle> handles_;
    std::unordered_map<std::uint64_t, messaging::Connection*> connections_;
    std::uint64_t lastHandle_ = 0;
};

}  // namespace meridan::panel::ui
