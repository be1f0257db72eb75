/*
 * Serves each panel page's terminal entry on a listening port of a messaging context and connects
 * those connections to the PanelModel. start must be called first: it stores the model, opens one
 * listener per page with a usable port, and registers the connect and disconnect callbacks. poll
 * then drives the context, which calls back into the static handlers. handles_ and connections_
 * map each accepted connection to its handle in both directions, so incoming "MT"/"Stream"
 * messages reach DispatchTerminalText and sendBuffer can find its target. shutdown, which the
 * destructor also calls, undoes all of this.
 */
#include "panel/ui/messaging_link.h"

#include "messaging/context.h"
#include "messaging/message.h"
#include "messaging/registry.h"
#include "panel/panel_model.h"

namespace meridan::panel::ui {

namespace msg = meridan::messaging;

MessagingTerminalLink::MessagingTerminalLink(std::string listenAddress)
    : listenAddress_(std::move(listenAddress)), context_(std::make_unique<msg::MessagingContext>()) {}

MessagingTerminalLink::~MessagingTerminalLink() {
    shutdown();
}

// The model pointer is set before any listener exists because the callbacks read model_.
void MessagingTerminalLink::start(PanelModel& model) {
    model_ = &model;
    // Whoever reaches these ports drives the panel: never every interface by mistake.
    if (!context_->setListenAddress(listenAddress_))
        context_->setListenAddress("127.0.0.1");
    // Accepting, no name, the control listener on a port the system chooses.
    context_->initialize(true);
    running_ = true;
    for (std::size_t page = 0; page < model.pageCount(); ++page) {
        const int port = model.page(page).entry.port;
        // A failed listen is reported by the context; the other entries carry on.
        const int slot = port >= 0 && port <= 0xffff
                             ? context_->listen(static_cast<std::uint16_t>(port), kTerminalProtocol)
                             : -1;
        // A negative slot means the port was outside 0..65535 or the listen failed. For example,
        // an entry port of 70000 never reaches listen, so that page gets no listener and no entry
        // in pagePorts_.
        if (slot < 0)
            continue;
        // entryPortOfSlot_ keeps the port configured for the entry, while pagePorts_ keeps the
        // port the listener reports, which listeningPort returns.
        entryPortOfSlot_[slot] = port;
        if (const msg::Listener* listener = context_->listenerAt(slot))
            pagePorts_[page] = listener->port;
    }
    // The callbacks are added only after all listeners are open.
    context_->addConnectionCallback(msg::CONNECTED, &MessagingTerminalLink::onConnected, this);
    context_->addConnectionCallback(msg::DISCONNECTED, &MessagingTerminalLink::onDisconnected, this);
    // The model is handed the link last, once its pages' listeners are in place.
    model.setLink(this);
}

void MessagingTerminalLink::poll() {
    if (running_)
        context_->poll(kLinkPollTimeout.count());
}

void MessagingTerminalLink::shutdown() {
    if (!running_)
        return;
    // running_ is cleared before the context shuts down, so a sendBuffer made from a DISCONNECTED
    // callback returns early instead of sending on a closing connection.
    running_ = false;
    // Closing runs the DISCONNECTED callbacks, so the pages learn it.
    context_->shutdown();
    if (model_ != nullptr) {
        model_->setLink(nullptr);
    }
    // The maps are cleared only after the context's shutdown, because onDisconnected still looks
    // connections up in handles_ and entryPortOfSlot_ while it runs.
    handles_.clear();
    connections_.clear();
    entryPortOfSlot_.clear();
    pagePorts_.clear();
}

// Returns nullopt for a page whose listen failed, and for every page after shutdown.
std::optional<std::uint16_t> MessagingTerminalLink::listeningPort(std::size_t page) const {
    const auto it = pagePorts_.find(page);
    return it == pagePorts_.end() ? std::nullopt : std::optional{it->second};
}

std::optional<int> MessagingTerminalLink::entryPortOf(const msg::Connection* connection) const {
    const msg::Listener* listener = msg::listenerOf(connection);
    if (listener == nullptr)
        return std::nullopt;
    const auto it = entryPortOfSlot_.find(listener->slot);
    // If start did not record the listener's slot, the listener's own reported port is used
    // instead of a configured one.
    return it == entryPortOfSlot_.end() ? std::optional<int>{listener->port} : std::optional{it->second};
}

void MessagingTerminalLink::onConnected(msg::Connection* connection, void* self) {
    auto& link = *static_cast<MessagingTerminalLink*>(self);
    // Only connections using the terminal protocol are taken, and only while a model is attached.
    if (connection == nullptr || link.model_ == nullptr || connection->protocol() != kTerminalProtocol)
        return;
    const auto port = link.entryPortOf(connection);
    if (!port)
        return;
    // Each connection gets a new id from the pre-incremented counter, even one the model then
    // refuses.
    const ConnectionHandle handle{++link.lastHandle_};
    if (!link.model_->OnTerminalConnected(handle, port))
        return;  // no entry listens there: not bound, no handler
    // The two maps are filled together so each direction of lookup stays in step. A refused
    // connection gets neither map entry nor a Stream handler.
    link.handles_[connection] = handle;
    link.connections_[handle.id()] = connection;
    connection->context().addHandler(*connection, "MT", "Stream", msg::ON_RECEIVE,
                                     &MessagingTerminalLink::onStream, self);
}

void MessagingTerminalLink::onDisconnected(msg::Connection* connection, void* self) {
    auto& link = *static_cast<MessagingTerminalLink*>(self);
    // Connections the model never accepted are ignored here.
    const auto it = link.handles_.find(connection);
    if (it == link.handles_.end())
        return;
    const ConnectionHandle handle = it->second;
    link.handles_.erase(it);
    link.connections_.erase(handle.id());
    if (link.model_ != nullptr)
        link.model_->OnTerminalDisconnected(handle, link.entryPortOf(connection));
}

void MessagingTerminalLink::onStream(msg::Message* message, msg::Connection* connection, void* self) {
    auto& link = *static_cast<MessagingTerminalLink*>(self);
    const auto it = link.handles_.find(connection);
    if (message == nullptr || it == link.handles_.end() || link.model_ == nullptr)
        return;
    const auto buffer = msg::getBufferView(*message, "Buffer", 1);
    std::optional<std::string_view> data;
    // A missing, null or zero-length "Buffer" field reaches the model as nullopt rather than as an
    // empty view.
    if (buffer && buffer->data != nullptr && buffer->length > 0)
        data = buffer->bytes();
    link.model_->DispatchTerminalText(it->second, data);
}

void MessagingTerminalLink::sendBuffer(ConnectionHandle connection, std::string_view bufferData) {
    const auto it = connections_.find(connection.id());
    // Nothing is sent after shutdown, or for a handle whose connection has already disconnected.
    if (!running_ || it == connections_.end())
        return;
    msg::Connection& target = *it->second;
    msg::MessagePtr message = msg::createMessage(target, "MT", "Stream");
    if (!message)
        return;
    // A negative result from setBuffer abandons the send.
    if (msg::setBuffer(*message, "Buffer", 1, msg::BufferValue(bufferData, 'T')) < 0)
        return;
    // A failed send is reported by the context (and closes the connection); the panel carries on.
    context_->send(target, *message);
}

}  // namespace meridan::panel::ui
