// The host's handlers run for messages received and sent.
#include "core/context_parts.h"

namespace meridan::messaging {

namespace {

// An application's handler runs for the messages of the type it names.
bool handles(const ApplicationHandler& h, const MessageType& type) {
    // A handler applies only when both its type name and its class name match, through sameName,
    // the message type's name and the name of that type's class.
    return sameName(h.typeName, type.name()) && sameName(h.className, type.messageClass()->name());
}

}  // namespace

// Every context-wide receive handler runs in registration order. Unlike the application and
// connection lists, this loop does not stop when a handler closes the connection. size() is read
// again on each step.
void HandlerDispatch::callContextReceive(MessagingContext& c, Message& m, Connection& connection) {
    for (std::size_t i = 0; i < c.contextReceive_.size(); ++i) {
        const HandlerEntry h = c.contextReceive_[i];
        h.fn(&m, &connection, h.user);
    }
}

void HandlerDispatch::callConnectionReceive(Message& m, Connection& connection) {
    const MessageType& type = m.type();
    if (const Application* application = connection.application_) {
        // auto deduces a value type, so the loop walks a copy of the application's list as it
        // stood when dispatch began.
        const auto handlers = application->onReceive;
        for (const ApplicationHandler& h : handlers) {
            // The closed check comes before each handler, so one that closes the connection keeps
            // every later application handler and the connection's own list from running.
            if (connection.closed_)
                return;
            if (handles(h, type))
                h.fn(&m, &connection, h.user);
        }
    }
    for (std::size_t i = 0; i < connection.onReceive_.size() && !connection.closed_; ++i) {
        const Connection::Handler h = connection.onReceive_[i];
        // Connection handlers match by the identity of the type object, not by name as application
        // handlers do.
        if (h.type == &type)
            h.fn(&m, &connection, h.user);
    }
}

// The context and type handlers always all run. Close checks start with the application handlers.
// For example, with two matching connection handlers where the first closes the connection, the
// loop returns 1 at i = 1; if only the last one closes it, the final line returns -1.
int HandlerDispatch::dispatchSend(MessagingContext& c, Message& m, Connection& connection) {
    m.setConnection(&connection);
    for (std::size_t i = 0; i < c.contextSend_.size(); ++i) {
        const HandlerEntry h = c.contextSend_[i];
        h.fn(&m, &connection, h.user);
    }
    const MessageType& type = m.type();
    const auto& list = type.sendHandlers();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const HandlerEntry h = list[i];
        h.fn(&m, &connection, h.user);
    }
    if (const Application* application = connection.application_) {
        const auto handlers = application->onSend;
        for (const ApplicationHandler& h : handlers) {
            if (connection.closed_)
                return 1;
            if (handles(h, type))
                h.fn(&m, &connection, h.user);
        }
    }
    if (connection.closed_)
        return -1;
    // The count is taken once, so handlers appended during the loop do not run for this message.
    const std::size_t count = connection.onSend_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (connection.closed_)
            return 1;
        const Connection::Handler h = connection.onSend_[i];
        if (h.type == &type)
            h.fn(&m, &connection, h.user);
    }
    return connection.closed_ ? -1 : 0;
}

bool HandlerDispatch::receivedLine(MessagingContext& c, Connection& connection, MessagePtr& m) {
    detail::ConnectionCodec& codec = *connection.codec_;
    // If no wait is pending, or the wait has no result yet, this is the same as received().
    if (!codec.syncWanted || !codec.syncResult)
        return received(c, connection, m);
    // The wait already holds a message, so this one is dispatched now and queued for the next
    // receiveLine. Reading stops either way.
    dispatchReceived(c, *m, connection);
    if (!connection.closed_)
        codec.backlog.push_back(std::move(m));
    return false;
}

}  // namespace meridan::messaging
