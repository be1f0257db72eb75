#pragma once
// A messaging context: one running instance of the library inside a host program. It owns the class
// registry, the socket transport (transport.h), the Connection records, and the host's callbacks and
// handlers. The host creates it, calls initialize(), opens listening ports or outgoing connections, registers
// callbacks, and then calls poll() regularly; every callback and handler runs inside poll(), send(),
// receive(), connect() or closeConnection(), on the host's thread.
//
// Threads: one context is used from one thread at a time. Contexts share no mutable state, so several
// threads may each run their own context at once (the failure reporter serialises its file writes).
//
// Ownership: the context owns every Connection. A Connection pointer handed to the host stays valid while
// the connection is active and afterwards while it is among the last kClosedKept closed connections; a host
// that keeps one should drop it in its DISCONNECTED callback. Messages are owned through MessagePtr: a
// message handed to a handler belongs to the library and is valid only during the call; receive() gives the
// caller ownership; send() leaves it with the caller; queueMessage() takes it.
//
// Errors: functions return -1 or null and write one trace line by catalog code (report.h); nothing throws.
//
// Protocols (connection protocol numbers) and their codecs:
//   2010  "MT"/"Stream": texts each ended by one NUL; one message per text, its "Buffer" holding the text
//         and the NUL (kind 0). A text may span any number of reads; one longer than kMaxStreamText
//         (stream.h, about 2 MiB) is dropped with "TEDAG004" up to its NUL and the connection goes on.
//         Sending writes the data of the BUFFER fields as they are: the message must hold the NUL.
//   6     "TCP"/"Stream": every read (at most 4096 bytes) is one message; sending as for 2010.
//   80    "HTTP" "Request"/"Response" (http.h). connect() with 80 registers a close callback that completes
//         a response whose body runs to the end of the stream and hands it to the ON_RECEIVE handlers
//         (receive() then gives null, because the connection closed first).
//   30000 the framed codec (frame.h) with FILE content; -30000 without.
//   21, 25, 110  the FTP, SMTP and POP3 clients (src/clients/lineclient.h): commands written in lock-step,
//         each reply completing the reply message its command waits for. Their send() returns 0 when the
//         command waits for an earlier reply; their receive() runs whole passes of the event loop (an FTP
//         transfer's data connection is served meanwhile) and gives a reply that came just before the
//         server closed the connection.
// connect() accepts the protocol numbers 0, 1, 6, 17, 21, 25, 53, 80, 100, 110, 2010 and 30000 and refuses
// any other without opening a socket; of these, the ones without a codec in this library (0, 1, 17, 53, 100)
// are refused too. listen() takes 6, 80, 2010, 30000 and -30000.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/code_tables.h"
#include "messaging/converter.h"
#include "messaging/definitions.h"
#include "messaging/message.h"
#include "messaging/registry.h"
#include "messaging/transport.h"

namespace meridan::messaging {

inline constexpr std::size_t kMaxContextName = 31;
inline constexpr std::size_t kMaxHostName = 99;

// Connection events.
inline constexpr int CONNECTED = 9;
inline constexpr int DISCONNECTED = 10;
// Written messages a connection keeps for acknowledgement (flags bit 0); beyond this the oldest is dropped
// ("TEDAG090").
inline constexpr std::size_t kMaxUnacknowledged = 1024;
// Per-connection handler modes besides ON_RECEIVE, ON_SEND and kOnAcknowledge (registry.h); stored and
// released with their connection, never run.
inline constexpr int kHandlerMode12 = 12;
inline constexpr int kHandlerMode13 = 13;

namespace detail {
struct ConnectionCodec;
struct ConnectionAccess;
struct DgSession;
}  // namespace detail

// One connected (or connecting) socket at the messaging level.
class Connection {
  public:
    Connection(MessagingContext& context, int protocol);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    MessagingContext& context() const { return *context_; }
    int protocol() const { return protocol_; }
    // Set at the end of the close sequence; a closed connection takes no more calls.
    bool isClosed() const { return closed_; }
    // Its socket link; null once closed.
    SocketLink* link() const { return link_; }
    // The listener it came through; null for an outgoing connection. Stays valid during DISCONNECTED.
    const Listener* listener() const { return listener_; }
    // Seconds since 1970.
    std::int64_t openTime() const { return openTime_; }
    std::int64_t closeTime() const { return closeTime_; }

    // The converter used on this connection: its own when it has one, otherwise the context's.
    const DataConverter& converter() const;
    void setConverter(std::unique_ptr<DataConverter> converter) { converter_ = std::move(converter); }

    // The next sequence id (a 16-bit counter from 0), taken by createMessage.
    std::uint16_t takeSequenceId() { return nextSequenceId_++; }

    // Messages waiting in the asynchronous send queue, and written messages kept for acknowledgement (the
    // newest kMaxUnacknowledged; an acknowledged message leaves the list).
    std::size_t queuedMessages() const { return outgoing_.size(); }
    const std::deque<MessagePtr>& sentMessages() const { return sent_; }

    // The definition-file application this connection is bound to by the DG handshake; null while unbound.
    const Application* application() const { return application_; }

  private:
    friend class MessagingContext;
    friend struct ContextInternals;
    friend struct detail::ConnectionAccess;
    struct Handler {
        const MessageType* type;
        MessageHandler fn;
        void* user;
    };
    std::vector<Handler>* handlers(int mode);

    MessagingContext* context_;
    int protocol_;
    bool closed_ = false;
    SocketLink* link_ = nullptr;
    const Listener* listener_ = nullptr;
    std::int64_t openTime_ = 0;
    std::int64_t closeTime_ = 0;
    std::unique_ptr<DataConverter> converter_;
    std::uint16_t nextSequenceId_ = 0;
    std::deque<MessagePtr> outgoing_;
    std::deque<MessagePtr> sent_;
    std::vector<Handler> onReceive_, onSend_, mode3_, mode12_, mode13_;
    std::vector<std::pair<ConnectionCallback, void*>> closeCallbacks_;
    std::unique_ptr<detail::ConnectionCodec> codec_;
    bool connectedCalled_ = false;
    const Application* application_ = nullptr;
    std::unique_ptr<detail::DgSession> dg_;
};

class MessagingContext {
  public:
    // An empty context: no classes yet (initialize declares the built-in ones), the default converter (host
    // byte order, no character table), no transport.
    MessagingContext();
    // Shuts down first when still initialized.
    ~MessagingContext();
    MessagingContext(const MessagingContext&) = delete;
    MessagingContext& operator=(const MessagingContext&) = delete;

    // Starts the context: creates the transport ("TEDAG001" and -1 when that fails), declares the built-in
    // classes with the DG services, loads `definitionFile` when one is given, keeps `name` (cut to
    // kMaxContextName) and records the host name. With acceptIncoming it turns accepting on and opens the
    // control listener for protocol 30000 on `controlPort` (0: the system chooses; see controlPort()) and
    // returns its slot or -1; without, it returns 1. A definition file that cannot be read completely is
    // reported ("TEOS0001LEX" with the file, line and reason) and makes the result -1; what it declared
    // before the failing line stays, and the context is usable. A context initialized before is shut down
    // first, and its definitions and translation tables are dropped with its closed connections.
    int initialize(bool acceptIncoming, std::string_view name = {}, std::uint16_t controlPort = 0,
                   std::string_view definitionFile = {});
    // Closes every connection (each runs its close sequence, so DISCONNECTED callbacks run), closes the
    // listening sockets and releases connections, callbacks and handlers. The registry stays until the
    // context is destroyed, so that messages the host still holds keep their types.
    void shutdown();
    bool isInitialized() const { return transport_ != nullptr; }

    // The local address that listening sockets are bound to: a dotted IPv4 address or a host name; every
    // interface ("0.0.0.0") until set. It applies to the control listener of a later initialize() and to
    // later listen() calls. False, and nothing changed, for a name that does not resolve.
    bool setListenAddress(std::string_view address);

    // Opens a listening socket for `protocol` on `port` (0: the system chooses). Returns its slot, or -1
    // (see SocketManager::listen for the codes; an unsupported protocol gives -1 without a report). Turns
    // accepting on. The bound port: listenerAt(slot)->port.
    int listen(std::uint16_t port, int protocol);
    const Listener* listenerAt(int slot) const;
    // The port of the control listener opened by initialize, 0 without one.
    std::uint16_t controlPort() const;

    // Connects to `host` (dotted IPv4 address or host name). Blocking: waits until the TCP connection is
    // made; CONNECTED callbacks have run when it returns. Non-blocking: returns at once; the connection
    // completes inside a later poll (CONNECTED then), or fails there with "TETCP024" (DISCONNECTED runs
    // although CONNECTED never did). Null for a refused protocol (no socket opened), an unknown host (no
    // report) or a failure reported by the transport.
    Connection* connect(std::string_view host, std::uint16_t port, int protocol, bool blocking);
    // Runs the close sequence: the connection's close callbacks, then every DISCONNECTED callback (the
    // connection and its link still readable), then its handlers and message lists are released, it moves
    // to the closed list and its socket is closed. Returns 1 (also for a connection closed before).
    int closeConnection(Connection& connection);

    // Runs the event loop. timeoutMicros > 0: one pass that waits at most that long (0 ready sockets: it
    // returns early); it accepts, completes connections, reads (at most 5 units per socket and pass),
    // dispatches, and writes queued messages (at most 5 chunks per socket and pass). timeoutMicros == 0:
    // passes repeat, each waiting without limit, until accepting is off and no connection remains, or
    // waiting fails. Returns the last pass's count of ready sockets, 0 when there was nothing to do, -1 when
    // waiting failed ("TEBAS004"). Without connections and without accepting it returns 0 at once.
    int poll(std::int64_t timeoutMicros);

    // Blocks until the next complete message arrives on the connection, dispatches it to the ON_RECEIVE
    // handlers, and returns it (the caller owns it). Null when the connection closes first (then closed)
    // or a handler closed it, for a connection still connecting, for an unsupported protocol, or for a
    // failed parse (connection closed). Bytes after the message stay queued for the next receive or poll.
    // There is no time limit: a peer that never answers keeps the caller waiting (an HTTP client should
    // ask for "Connection: close", or a kept-alive response without a length never ends).
    MessagePtr receive(Connection& connection);

    // Writes the whole message now, blocking until the socket took it (first running its ON_SEND handlers
    // once). Returns the byte count of the last write (0 possible when the last chunk only flushed), or -1:
    // a closed or still connecting connection, an encoding error ("TEDAG035" a field the protocol cannot
    // write, "TEDAG034"), a write failure (the connection is then closed), or a connection that an ON_SEND
    // handler closed after the last handler ran; 1 when one closed it before a later handler. The caller
    // keeps the message.
    int send(Connection& connection, Message& message);
    // Queues the message for the asynchronous send path of poll, which writes it once its not-before stamp
    // has come and frees it (or keeps it in sentMessages() when flags bit 0 is set). Returns 1, or -1 for a
    // closed connection (the message is then freed). On the byte-stream protocols (2010, 6, 80) a message
    // longer than one chunk is written over several passes; a send() on the same connection in between
    // would land inside it, so use one way or the other per stream connection.
    int queueMessage(Connection& connection, MessagePtr message);

    // event CONNECTED or DISCONNECTED, otherwise -1. A (fn, user) pair already there is not added again.
    // Callbacks run in registration order. Returns 1.
    int addConnectionCallback(int event, ConnectionCallback fn, void* user);
    // Returns 1, or -1 with "TEDAG009" when the pair is not registered for the event.
    int removeConnectionCallback(int event, ConnectionCallback fn, void* user);

    // A handler for one message type on one connection; mode ON_RECEIVE, ON_SEND, kOnAcknowledge, 12 or 13,
    // otherwise -1. Unknown class: "TEDAG007" and -1. Unknown type: declared on the spot without fields and
    // with number 1 for the classes "DB" and "FIOP", otherwise "TEDAG008" and -1. A registration equal in
    // type, fn and user is not repeated. Returns 1.
    int addHandler(Connection& connection, std::string_view className, std::string_view typeName, int mode,
                   MessageHandler fn, void* user);
    // A handler for one type on every connection (both names given), or for every message of every type
    // (both empty). Mode ON_RECEIVE, ON_SEND or kOnAcknowledge, otherwise -1. One name without the other:
    // "TEDAG007" and -1. Unknown class or type as addHandler (on-demand types get number 100). Returns 1
    // when the registration was already there, 0 when it was added.
    int addTypeHandler(std::string_view className, std::string_view typeName, int mode, MessageHandler fn,
                       void* user);
    // Takes back a registration of addTypeHandler. Returns 1, or -1 when it is not there.
    int removeTypeHandler(std::string_view className, std::string_view typeName, int mode, MessageHandler fn,
                          void* user);

    // The one "FIOP" type a protocol-10000 connection exchanges; set it before bytes arrive (in the
    // CONNECTED callback), or let the definition file's application for the listening port ("fiop TYPE")
    // set it. Bytes that arrive on a connection without a type close it ("TEDAG111"). Returns 1, or -1 for
    // another protocol or a type class "FIOP" does not have ("TEDAG011"); bytes of a message under way with
    // an earlier type are dropped.
    int setFiopType(Connection& connection, std::string_view typeName);
    const MessageType* fiopType(const Connection& connection) const;

    // Names a definition file may use for a handler ("receive"/"send") or a callback ("open"/"close").
    // Register them before initialize; a name registered again takes the new function. Returns 1, or -1
    // for an empty name or function.
    int registerHandlerName(std::string_view name, MessageHandler fn, void* user);
    int registerCallbackName(std::string_view name, ConnectionCallback fn, void* user);
    // The registered entry of a name, or null.
    const HandlerEntry* handlerNamed(std::string_view name) const;
    const std::pair<ConnectionCallback, void*>* callbackNamed(std::string_view name) const;

    // Systems, servers, applications and file records from the definition file (or added by the host).
    Definitions& definitions() { return definitions_; }
    const Definitions& definitions() const { return definitions_; }
    // This context's translation tables in front of the built-in ones.
    CodeTables& codeTables() { return codeTables_; }
    const CodeTables& codeTables() const { return codeTables_; }

    Registry& registry() { return registry_; }
    const Registry& registry() const { return registry_; }
    // Used for every connection that has no converter of its own.
    DataConverter& converter() { return converter_; }
    const DataConverter& converter() const { return converter_; }
    // Kept to kMaxContextName characters.
    const std::string& name() const { return name_; }
    void setName(std::string_view name);
    // This machine's name (at most kMaxHostName characters) and its IPv4 address in dotted form (looked up
    // on first use; empty when it cannot be resolved).
    const std::string& hostName() const { return hostName_; }
    const std::string& hostAddress();

    // The transport; null before initialize and after shutdown.
    SocketManager* transport() const { return transport_.get(); }
    // Active connections in the order they were made, and the last kClosedKept closed ones.
    const std::vector<std::unique_ptr<Connection>>& connections() const { return active_; }
    const std::deque<std::unique_ptr<Connection>>& closedConnections() const { return closed_; }
    std::uint64_t closedCount() const { return closedCount_; }

  private:
    friend struct ContextInternals;
    friend int addCloseCallback(Connection* connection, ConnectionCallback fn, void* user);
    int addCloseCallbackFor(Connection& connection, ConnectionCallback fn, void* user);

    Registry registry_;
    // Tables and definitions are declared before the connections, whose converters and bindings refer to
    // them, so that they are destroyed after them.
    CodeTables codeTables_;
    Definitions definitions_;
    std::vector<std::pair<std::string, HandlerEntry>> handlerNames_;
    std::vector<std::pair<std::string, std::pair<ConnectionCallback, void*>>> callbackNames_;
    DataConverter converter_;
    std::string name_;
    std::string hostName_;
    std::string hostAddress_;
    bool hostAddressLooked_ = false;
    std::unique_ptr<SocketManager> transport_;
    std::uint32_t listenAddress_ = 0;
    int controlSlot_ = -1;
    std::vector<std::unique_ptr<Connection>> active_;
    std::deque<std::unique_ptr<Connection>> closed_;
    std::uint64_t closedCount_ = 0;
    std::vector<std::pair<ConnectionCallback, void*>> connectedCallbacks_;
    std::vector<std::pair<ConnectionCallback, void*>> disconnectedCallbacks_;
    std::vector<HandlerEntry> contextReceive_, contextSend_, contextMode3_;
    bool initializedBefore_ = false;
    int depth_ = 0;                  // host calls under way; closed records are released only outside them
    bool releaseTransport_ = false;  // shutdown ran inside a call: the transport goes when that call ends
};

// Appends fn (unless the pair is there already), called as fn(connection, user) when the connection closes,
// before the DISCONNECTED callbacks. Returns 1, or -1 without a connection.
int addCloseCallback(Connection* connection, ConnectionCallback fn, void* user);

// The listener through which the connection was accepted (its port tells which listening port the peer
// reached); null for an outgoing connection or without a connection.
const Listener* listenerOf(const Connection* connection);

// A message of the class and type bound to the connection: it carries the connection's next sequence id
// and is not queued (send it with send or hand it to queueMessage). Null after "TEDAG010" / "TEDAG011" /
// "TEDAG019".
MessagePtr createMessage(Connection& connection, std::string_view className, std::string_view typeName);

inline MessagePtr createMessage(const MessagingContext& context, std::string_view className,
                                std::string_view typeName) {
    return createMessage(context.registry(), className, typeName);
}

inline MessagePtr createMessageByNumber(const MessagingContext& context, int classNumber, int typeNumber) {
    return createMessageByNumber(context.registry(), classNumber, typeNumber);
}

}  // namespace meridan::messaging
