// The DG handshake, acknowledgements and "PutError".
#include "dg/services.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/connection_access.h"
#include "dg/served_path.h"
#include "messaging/context.h"
#include "messaging/dg.h"
#include "messaging/report.h"

namespace meridan::messaging {

using detail::ConnectionAccess;
using detail::DgSession;

namespace {

// Handshakes a side keeps waiting for an answer; a host that sends more forgets the oldest.
constexpr std::size_t kMaxHandshakesUnanswered = 16;

// A missing field reads as an empty string.
std::string textOf(const Message& m, std::string_view field) {
    const std::optional<std::string_view> text = getText(m, field, 1);
    return text ? std::string(*text) : std::string();
}

// A missing field reads as 0.
std::int64_t numberOf(const Message& m, std::string_view field) {
    return getNumber(m, field, 1).value_or(0);
}

bool isType(const Message& m, std::string_view className, std::string_view typeName) {
    return sameName(m.messageClass().name(), className) && sameName(m.type().name(), typeName);
}

// The converter of a bound connection: its own with the application's table when this side translates
// (this side is never the EBCDIC one: it sends through the backward table and receives through the forward
// one), null for the context's. False after "TEXF002" when this side translates and has no such table.
bool converterFor(MessagingContext& context, const Application& application, bool accepting,
                  std::unique_ptr<DataConverter>& converter) {
    // With a table, fromTo 1 makes the accepting side translate and fromTo 0 makes the connecting
    // side translate, so at most one side of a handshake converts.
    const bool translates = !application.tableName.empty() && application.fromTo == (accepting ? 1 : 0);
    if (!translates)
        return true;
    const CodeTable* table = context.codeTables().find(application.tableName);
    if (table == nullptr) {
        reportMessage("TEXF002");
        return false;
    }
    const DataConverter& shared = context.converter();
    converter = std::make_unique<DataConverter>(shared.localOrder(), shared.peerOrder(),
                                                CodeTablePair{&table->backward(), &table->forward()});
    return true;
}

// Where received FILE content goes on a bound connection: its destination name under the application's
// root, from the connection's current directory.
FileDestination destinationFor(Connection& connection) {
    // The lambda captures the connection's address, so the application and the current directory
    // are read each time content arrives, not when the binding is made.
    Connection* c = &connection;
    return [c](const FileValue& file) -> FileTarget {
        const Application* application = c->application();
        if (application == nullptr)
            return {};
        const detail::ServedPath path = detail::resolveServed(
            application->root, ConnectionAccess::session(*c).directory, file.destination());
        if (path.error != 0)
            return {{}, path.error};
        // Names that resolve to the root itself, such as "." or "a/..", have no parts and are
        // refused as a directory.
        if (path.parts.empty())
            return {{}, EISDIR};
        return {path.real.string(), 0};
    };
}

void bind(Connection& connection, const Application& application, std::unique_ptr<DataConverter> converter) {
    ConnectionAccess::bind(connection, application, std::move(converter), destinationFor(connection));
    // The loop runs over a copy, so changes to the list made while callbacks run do not disturb
    // it.
    const auto callbacks = application.openCallbacks;
    for (const auto& [fn, user] : callbacks) {
        // Once a callback closes the connection, no later callback runs.
        if (connection.isClosed())
            break;
        fn(&connection, user);
    }
}

bool matchesRecord(const Application& application, const Message& request) {
    // All four handshake fields must equal the local record. Absent fields compare as 0 or "".
    return application.port == numberOf(request, "Port") && application.code == numberOf(request, "Code") &&
           application.tableName == textOf(request, "TableName") &&
           application.fromTo == numberOf(request, "FromTo");
}

// Accepting side. The answer is written at once, before the binding changes the connection's converter
// and before the open callbacks can send anything, so the handshake itself always travels untranslated.
void onSendClassConnection(Message* message, Connection* connection, void*) {
    if (message == nullptr || connection == nullptr || connection->isClosed())
        return;
    MessagingContext& context = connection->context();
    const std::string name = textOf(*message, "Name");
    MessagePtr reply = createMessage(*connection, "DG", "ReplyClassConnection");
    if (!reply)
        return;
    setText(*reply, "Name", 1, name);

    // A bound connection keeps its binding: a second handshake is refused.
    const Application* application =
        connection->application() != nullptr ? nullptr : context.definitions().findApplication(name);
    std::unique_ptr<DataConverter> converter;
    // converterFor runs only when the record matches, so its report appears only in that case.
    const bool accepted = application != nullptr && matchesRecord(*application, *message) &&
                          converterFor(context, *application, true, converter);
    setNumber(*reply, "Error", 1, accepted ? 0 : -1);
    if (!accepted)
        reportMessage("TEDAG051", " (%s)", name.c_str());
    // A refused handshake still gets its reply. Binding needs a successful send and an open
    // connection.
    if (context.send(*connection, *reply) < 0 || connection->isClosed() || !accepted)
        return;
    bind(*connection, *application, std::move(converter));
}

// Connecting side: remembers the handshake it sends, so that only its answer binds.
void onSendClassConnectionSent(Message* message, Connection* connection, void*) {
    if (message == nullptr || connection == nullptr)
        return;
    std::vector<std::string>& sent = ConnectionAccess::session(*connection).handshakesSent;
    // With 16 names already pending, the oldest is dropped before the new one is added.
    if (sent.size() >= kMaxHandshakesUnanswered)
        sent.erase(sent.begin());
    sent.push_back(textOf(*message, "Name"));
}

void onReplyClassConnection(Message* message, Connection* connection, void*) {
    if (message == nullptr || connection == nullptr || connection->isClosed())
        return;
    MessagingContext& context = connection->context();
    const std::string name = textOf(*message, "Name");
    std::vector<std::string>& sent = ConnectionAccess::session(*connection).handshakesSent;
    // Only the first equal entry is taken, so the same name sent twice needs two answers.
    const auto asked = std::find(sent.begin(), sent.end(), name);
    if (asked == sent.end())
        return;  // answers nothing this side asked
    // The entry is consumed before the answer is judged, whatever the answer says.
    sent.erase(asked);
    const bool refused = numberOf(*message, "Error") == -1;
    if (connection->application() != nullptr) {
        // A second handshake of this side: the binding stays whatever the answer.
        if (refused)
            reportMessage("TEDAG051", " (%s)", name.c_str());
        return;
    }
    const Application* application = context.definitions().findApplication(name);
    std::unique_ptr<DataConverter> converter;
    // Unlike the accepting side, which only replies -1, the connecting side closes the connection
    // when it is refused, when the application is unknown or when no table is found.
    if (refused || application == nullptr || !converterFor(context, *application, false, converter)) {
        reportMessage("TEDAG051", " (%s)", name.c_str());
        context.closeConnection(*connection);
        return;
    }
    bind(*connection, *application, std::move(converter));
}

void onAckMessage(Message* message, Connection* connection, void*) {
    if (message == nullptr || connection == nullptr || connection->isClosed())
        return;
    const std::int64_t id = numberOf(*message, "Identity");
    std::deque<MessagePtr>& sent = ConnectionAccess::sent(*connection);
    // The acknowledged message is found by its sequence id, compared as a 64-bit number. A missing
    // Identity looks for id 0.
    const auto it = std::find_if(sent.begin(), sent.end(), [id](const MessagePtr& m) {
        return static_cast<std::int64_t>(m->sequenceId()) == id;
    });
    if (it == sent.end())
        return;
    // It leaves the list before its handlers run, so a second acknowledgement finds nothing.
    MessagePtr acknowledged = std::move(*it);
    sent.erase(it);
    // Date and Hour are narrowed to 32 bits into the message's completed stamp.
    acknowledged->stamps().completed = TimeStamp{static_cast<std::uint32_t>(numberOf(*message, "Date")),
                                                 static_cast<std::uint32_t>(numberOf(*message, "Hour"))};
    acknowledged->setAcknowledged(true);
    // The handlers are copied from the type before any of them runs, and the loop stops once one
    // of them closes the connection.
    const std::vector<HandlerEntry> handlers = *acknowledged->type().handlers(kOnAcknowledge);
    for (const HandlerEntry& h : handlers) {
        if (connection->isClosed())
            break;
        h.fn(acknowledged.get(), connection, h.user);
    }
}

void onPutError(Message* message, Connection* connection, void*) {
    if (message == nullptr || connection == nullptr)
        return;
    // Missing fields read as 0 or "", and numbers are narrowed by cast. Each PutError replaces the
    // one stored before it.
    PeerError error;
    error.param = textOf(*message, "Param");
    error.identity = static_cast<std::int32_t>(numberOf(*message, "Identity"));
    error.stop = static_cast<std::int16_t>(numberOf(*message, "Stop"));
    error.error = static_cast<std::int32_t>(numberOf(*message, "Error"));
    ConnectionAccess::session(*connection).peerError = std::move(error);
}

}  // namespace

namespace dg {

bool registerServices(MessagingContext& context) {
    struct Entry {
        const char* type;
        MessageHandler fn;
    };
    // Each entry becomes an ON_RECEIVE handler of class "DG".
    static constexpr Entry received[] = {
        {"SendClassConnection", onSendClassConnection},
        {"ReplyClassConnection", onReplyClassConnection},
        {"AckMessage", onAckMessage},
        {"GetFiles", onGetFiles},
        {"GetFile", onGetFile},
        {"SendFile", onSendFile},
        {"List", onList},
        {"Dir", onDir},
        {"RemoveFiles", onRemoveFiles},
        {"RenameFile", onRenameFile},
        {"ChangeDir", onChangeDir},
        {"GetDir", onGetDir},
        {"MakeDir", onMakeDir},
        {"RemoveDir", onRemoveDir},
        {"PutError", onPutError},
    };
    bool ok = true;
    for (const Entry& e : received)
        ok = context.addTypeHandler("DG", e.type, ON_RECEIVE, e.fn, nullptr) >= 0 && ok;
    // This ON_SEND handler records each outgoing handshake in handshakesSent, so its answer is
    // recognised later.
    ok = context.addTypeHandler("DG", "SendClassConnection", ON_SEND, onSendClassConnectionSent, nullptr) >=
             0 &&
         ok;
    return ok;
}

void acknowledgeArrival(Connection& connection, const Message& message) {
    // Only messages with flags bit 0 are acknowledged, and never an AckMessage, so two sides do
    // not acknowledge acknowledgements back and forth.
    if ((message.flags() & 1) == 0 || isType(message, "DG", "AckMessage") || connection.isClosed())
        return;
    MessagePtr ack = createMessage(connection, "DG", "AckMessage");
    if (!ack)
        return;
    // The acknowledgement echoes the sequence id and the completed stamp, with Error 0.
    const TimeStamp completed = message.stamps().completed;
    setNumber(*ack, "Identity", 1, message.sequenceId());
    setNumber(*ack, "Date", 1, completed.date);
    setNumber(*ack, "Hour", 1, completed.time);
    setNumber(*ack, "Error", 1, 0);
    connection.context().queueMessage(connection, std::move(ack));
}

}  // namespace dg

std::optional<PeerError> lastPeerError(const Connection& connection) {
    const DgSession* session = ConnectionAccess::findSession(connection);
    // A connection without a DG session gives nullopt.
    return session != nullptr ? session->peerError : std::nullopt;
}

std::string serviceDirectory(const Connection& connection) {
    // Directory {"a","b"} shows as "./a/b/". No session, or the root, shows as "./".
    std::string shown = "./";
    if (const DgSession* session = ConnectionAccess::findSession(connection)) {
        for (const std::string& part : session->directory)
            shown += part + "/";
    }
    return shown;
}

int requestBinding(MessagingContext& context, Connection& connection, std::string_view applicationName) {
    const Application* application = context.definitions().findApplication(applicationName);
    if (application == nullptr)
        return -1;
    // The request carries the local record's fields, which the accepting side compares with its
    // own record in matchesRecord. It returns -1 for an unknown application or a message that
    // cannot be created, and otherwise what send returns.
    MessagePtr request = createMessage(connection, "DG", "SendClassConnection");
    if (!request)
        return -1;
    setText(*request, "Name", 1, application->name);
    setNumber(*request, "Port", 1, application->port);
    setNumber(*request, "Code", 1, application->code);
    setText(*request, "TableName", 1, application->tableName);
    setNumber(*request, "FromTo", 1, application->fromTo);
    return context.send(connection, *request);
}

}  // namespace meridan::messaging
