// The messaging context's calls: set-up, connections, callbacks, handlers, receiving and sending. The parts
// they share with the transport and the protocol clients are in context_parts.h.
#include "messaging/context.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "codec/http.h"
#include "codec/stream.h"
#include "core/connection_codec.h"
#include "core/context_parts.h"
#include "core/message_access.h"
#include "deffile/apply.h"
#include "dg/services.h"
#include "dg/session.h"
#include "messaging/frame.h"
#include "messaging/protocols.h"
#include "messaging/report.h"
#include "platform/platform.h"

namespace meridan::messaging {

namespace {

// Protocol numbers connect() accepts at all.
constexpr std::array<int, 13> kConnectable = {
    protocol::kTcpClass, protocol::kIcmp, protocol::kTcp,  protocol::kUdp, protocol::kFtp,
    protocol::kSmtp,     protocol::kDns,  protocol::kHttp, protocol::kTp,  protocol::kPop,
    protocol::kMt,       protocol::kFiop, protocol::kDg};

// The protocols for which bindCodec() installs a decoder. connect() and listen() refuse every
// other protocol.
bool hasCodec(int protocol) {
    return protocol == protocol::kTcp || protocol == protocol::kDns || protocol == protocol::kHttp ||
           protocol == protocol::kMt || protocol == protocol::kFiop || protocol == protocol::kDg ||
           protocol == protocol::kDgWithoutContent || isLineProtocol(protocol);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Connection

Connection::Connection(MessagingContext& context, int protocol) : context_(&context), protocol_(protocol) {}

// Defaulted in this file, where ConnectionCodec is a complete type, as its unique_ptr member
// needs.
Connection::~Connection() = default;

// The converter given by ConnectionAccess::bind() if there is one, otherwise the context's.
const DataConverter& Connection::converter() const {
    return converter_ ? *converter_ : context_->converter();
}

// Maps a handler mode to this connection's list for it. An unknown mode gives null, which
// addHandler() treats as failure.
std::vector<Connection::Handler>* Connection::handlers(int mode) {
    switch (mode) {
        case ON_RECEIVE:
            return &onReceive_;
        case ON_SEND:
            return &onSend_;
        case kOnAcknowledge:
            return &mode3_;
        case kHandlerMode12:
            return &mode12_;
        case kHandlerMode13:
            return &mode13_;
        default:
            return nullptr;
    }
}

// Returns -1 for a null or closed connection. A callback already registered with the same user is
// kept once.
int addCloseCallback(Connection* connection, ConnectionCallback fn, void* user) {
    if (connection == nullptr || connection->isClosed())
        return -1;
    return connection->context().addCloseCallbackFor(*connection, fn, user);
}

const Listener* listenerOf(const Connection* connection) {
    return connection == nullptr ? nullptr : connection->listener();
}

// The message is tied to the connection and takes its next sequence id. When the registry returns
// null, no sequence id is used up.
MessagePtr createMessage(Connection& connection, std::string_view className, std::string_view typeName) {
    MessagePtr m = createMessage(connection.context().registry(), className, typeName);
    if (m) {
        m->setConnection(&connection);
        m->setSequenceId(connection.takeSequenceId());
    }
    return m;
}

// ---------------------------------------------------------------------------------------------------------
// Context

MessagingContext::MessagingContext() : registry_(this) {}

// shutdown() closes the links first, so linkClosed() moves every linked record into closed_ before
// these lists are freed.
MessagingContext::~MessagingContext() {
    shutdown();
    // Connections refer to the transport; they go before it.
    closed_.clear();
    active_.clear();
    transport_.reset();
}

// A longer name is cut to its first kMaxContextName characters.
void MessagingContext::setName(std::string_view name) {
    name_ = std::string(name.substr(0, kMaxContextName));
}

// The name is resolved on the first call only. If that fails, the address stays empty until
// initialize() clears the flag again.
const std::string& MessagingContext::hostAddress() {
    if (!hostAddressLooked_) {
        hostAddressLooked_ = true;
        if (auto address = platform::resolveIpv4(hostName_))
            hostAddress_ = platform::dottedAddress(*address);
    }
    return hostAddress_;
}

// Returns 1, or the control listener's slot when acceptIncoming is set. It returns -1 when the
// transport cannot start or the built-in classes or DG services fail, which also drops the
// transport. A definition file that fails to load returns -1 too, but the transport stays up.
int MessagingContext::initialize(bool acceptIncoming, std::string_view name, std::uint16_t controlPort,
                                 std::string_view definitionFile) {
    // Calling it again shuts the running transport down first.
    if (transport_)
        shutdown();
    if (initializedBefore_) {
        // Nothing refers to the old definitions and tables once the old connections are gone.
        closed_.clear();
        definitions_.clear();
        codeTables_.clear();
    }
    initializedBefore_ = true;
    // The nothrow form turns an allocation failure into null, which is reported as TEDAG001.
    transport_.reset(new (std::nothrow) SocketManager());
    if (!transport_ || !transport_->started()) {
        transport_.reset();
        reportMessage("TEDAG001");
        return -1;
    }
    transport_->setListenAddress(listenAddress_);
    transport_->addConnectHook(ConnectionLifecycle::linkConnected, this);
    transport_->addPassWork(SendSweep::sendSweep, this);
    if (!registry_.declareBuiltInClasses() || !dg::registerServices(*this)) {
        transport_.reset();
        return -1;
    }
    // An empty file name counts as loaded.
    const bool loaded = definitionFile.empty() || deffile::load(*this, definitionFile);
    setName(name);
    hostName_ = platform::hostName(kMaxHostName);
    hostAddressLooked_ = false;
    hostAddress_.clear();
    int result = 1;
    if (acceptIncoming) {
        transport_->setAcceptMode(true);
        // The control listener speaks DG, and its slot becomes the result.
        controlSlot_ = transport_->listen(controlPort, protocol::kDg);
        result = controlSlot_;
    }
    return loaded ? result : -1;
}

// Replaces any FIOP decoder already on the connection. It returns -1 for a connection that is not
// FIOP, is closed or has no codec, and for an unknown type name, which is reported as TEDAG011.
int MessagingContext::setFiopType(Connection& connection, std::string_view typeName) {
    if (connection.protocol_ != protocol::kFiop || !connection.codec_ || connection.closed_)
        return -1;
    const MessageClass* cls = registry_.findClass("FIOP");
    const MessageType* type = cls != nullptr ? cls->findType(typeName) : nullptr;
    if (type == nullptr) {
        const std::string shown(typeName);
        reportMessage("TEDAG011", " (%s)", shown.c_str());
        return -1;
    }
    connection.codec_->fiop = std::make_unique<FiopDecoder>(*type, connection.converter());
    return 1;
}

// Null until setFiopType() has succeeded on this connection.
const MessageType* MessagingContext::fiopType(const Connection& connection) const {
    return connection.codec_ && connection.codec_->fiop ? &connection.codec_->fiop->type() : nullptr;
}

// A name that is already registered gets the new function and user; names are compared exactly. An
// empty name or a null function gives -1.
int MessagingContext::registerHandlerName(std::string_view name, MessageHandler fn, void* user) {
    if (name.empty() || fn == nullptr)
        return -1;
    for (auto& [known, entry] : handlerNames_) {
        if (known == name) {
            entry = {fn, user};
            return 1;
        }
    }
    handlerNames_.emplace_back(std::string(name), HandlerEntry{fn, user});
    return 1;
}

// Works like registerHandlerName(), but for connection callbacks.
int MessagingContext::registerCallbackName(std::string_view name, ConnectionCallback fn, void* user) {
    if (name.empty() || fn == nullptr)
        return -1;
    for (auto& [known, entry] : callbackNames_) {
        if (known == name) {
            entry = {fn, user};
            return 1;
        }
    }
    callbackNames_.emplace_back(std::string(name), std::pair<ConnectionCallback, void*>(fn, user));
    return 1;
}

const HandlerEntry* MessagingContext::handlerNamed(std::string_view name) const {
    for (const auto& [known, entry] : handlerNames_) {
        if (known == name)
            return &entry;
    }
    return nullptr;
}

const std::pair<ConnectionCallback, void*>* MessagingContext::callbackNamed(std::string_view name) const {
    for (const auto& [known, entry] : callbackNames_) {
        if (known == name)
            return &entry;
    }
    return nullptr;
}

// Closing a link makes the transport call linkClosed(), which takes the front record out of
// active_; records without a link are moved by hand. This lets the loop end. Listeners, any links
// still open and the context-wide callbacks and handlers go too. Named handlers, named callbacks
// and handlers on message types are kept. The transport itself is freed later, by release().
void MessagingContext::shutdown() {
    if (!transport_)
        return;
    {
        ConnectionLifecycle::Entry entry(*this);
        while (!active_.empty()) {
            Connection& connection = *active_.front();
            if (connection.link_ != nullptr) {
                transport_->close(*connection.link_);
            } else {
                closed_.push_back(std::move(active_.front()));
                active_.erase(active_.begin());
            }
        }
        for (int slot = 1; slot < kSlotCount; ++slot)
            transport_->closeListener(slot);
        for (const auto& link : transport_->connectedLinks())
            transport_->close(*link);
        transport_->setAcceptMode(false);
        connectedCallbacks_.clear();
        disconnectedCallbacks_.clear();
        contextReceive_.clear();
        contextSend_.clear();
        contextMode3_.clear();
        controlSlot_ = -1;
        releaseTransport_ = true;
    }
}

// An address that does not resolve leaves the previous one in place. A running transport gets the
// new one for the listeners it opens afterwards.
bool MessagingContext::setListenAddress(std::string_view address) {
    const auto resolved = platform::resolveIpv4(address);
    if (!resolved)
        return false;
    listenAddress_ = *resolved;
    if (transport_)
        transport_->setListenAddress(listenAddress_);
    return true;
}

// Line protocols are refused because their codec is a client.
int MessagingContext::listen(std::uint16_t port, int protocol) {
    if (!transport_ || !hasCodec(protocol) || isLineProtocol(protocol))
        return -1;
    return transport_->listen(port, protocol);
}

const Listener* MessagingContext::listenerAt(int slot) const {
    return transport_ ? transport_->listenerAt(slot) : nullptr;
}

// Returns 0 when there is no control listener.
std::uint16_t MessagingContext::controlPort() const {
    const Listener* listener = listenerAt(controlSlot_);
    return listener != nullptr ? listener->port : 0;
}

// The protocol must be in kConnectable and also have a codec. Returns null on any failure,
// including a connection that closed while it was being set up.
Connection* MessagingContext::connect(std::string_view host, std::uint16_t port, int protocol,
                                      bool blocking) {
    if (!transport_ || std::find(kConnectable.begin(), kConnectable.end(), protocol) == kConnectable.end() ||
        !hasCodec(protocol))
        return nullptr;
    ConnectionLifecycle::Entry entry(*this);
    SocketLink* link = transport_->connect(host, port, protocol, blocking);
    if (link == nullptr)
        return nullptr;
    // The transport may already have run the connect hook, which made the record; otherwise it is
    // made here.
    Connection* connection = link->owner();
    if (connection == nullptr) {
        connection = ConnectionLifecycle::createConnection(*this, *link);
        if (connection == nullptr) {
            transport_->close(*link);
            return nullptr;
        }
    }
    if (protocol == protocol::kHttp)
        addCloseCallbackFor(*connection, ProtocolDelivery::httpClosed, this);
    return connection->closed_ ? nullptr : connection;
}

// Always returns 1, even when there is nothing to close.
int MessagingContext::closeConnection(Connection& connection) {
    if (connection.closed_ || connection.link_ == nullptr || !transport_)
        return 1;
    ConnectionLifecycle::Entry entry(*this);
    transport_->close(*connection.link_);
    return 1;
}

// A nonzero timeout runs one pass. Zero runs passes until one fails or the transport ends.
int MessagingContext::poll(std::int64_t timeoutMicros) {
    if (!transport_)
        return 0;
    ConnectionLifecycle::Entry entry(*this);
    if (timeoutMicros != 0)
        return transport_->runPass(timeoutMicros);
    for (;;) {
        const int result = transport_->runPass(0);
        if (result < 0 || transport_->ended() || !transport_)
            return result;
        // Records of connections closed in this pass are released between passes.
        if (depth_ == 1)
            ConnectionLifecycle::release(*this);
    }
}

// Line clients have their own wait. Otherwise the socket is read in blocking mode until deliver()
// stores a message in syncResult, because syncWanted is set. Returns null if the connection closes
// meanwhile. If a read fails first, the result may be null too.
MessagePtr MessagingContext::receive(Connection& connection) {
    if (connection.closed_ || connection.link_ == nullptr || !connection.codec_ || !transport_)
        return nullptr;
    detail::ConnectionCodec& codec = *connection.codec_;
    if (!codec.stream && !codec.frames && !codec.http && !codec.dns && !codec.line &&
        connection.protocol_ != protocol::kFiop)
        return nullptr;
    ConnectionLifecycle::Entry entry(*this);
    if (codec.line)
        return LineClientBridge::receiveLine(*this, connection);
    SocketLink& link = *connection.link_;
    if (!link.isConnected())
        return nullptr;
    transport_->setBlocking(link, true);
    // Clearing syncResult makes sure that only a message completed during this wait is returned.
    codec.syncWanted = true;
    codec.syncResult.reset();
    while (!codec.syncResult && !connection.closed_) {
        if (transport_->readOnce(link) < 0)
            break;
    }
    codec.syncWanted = false;
    if (connection.closed_) {
        codec.syncResult.reset();
        return nullptr;
    }
    // Blocking mode is switched back off only when the connection is still open.
    transport_->setBlocking(link, false);
    return std::move(codec.syncResult);
}

// Returns a nonzero result from the ON_SEND handlers as it is. A message already in transfer skips
// the handlers and the sendable check. Each encodeNext() call fills the link's chunk area with the
// next part of the message, and each part is written in blocking mode until the message is
// complete. The result is the byte count of the last write.
int MessagingContext::send(Connection& connection, Message& message) {
    if (connection.closed_ || connection.link_ == nullptr || !transport_)
        return -1;
    ConnectionLifecycle::Entry entry(*this);
    message.setComplete(false);
    if (!message.inTransfer()) {
        const int r = HandlerDispatch::dispatchSend(*this, message, connection);
        if (r != 0)
            return r;
        if (!SendSweep::sendable(connection, message))
            return -1;
    }
    if (connection.codec_ && connection.codec_->line)
        return LineClientBridge::sendLine(*this, connection, message, true);
    SocketLink& link = *connection.link_;
    if (!link.isConnected())
        return -1;
    const std::span<std::uint8_t> area = link.chunkArea();
    if (area.empty())
        return -1;
    transport_->setBlocking(link, true);
    int last = 0;
    for (;;) {
        const int n = SendSweep::encodeNext(connection, message, area);
        if (n < 0) {
            transport_->setBlocking(link, false);
            return -1;
        }
        const std::ptrdiff_t written = link.writer()(link, area.first(static_cast<std::size_t>(n)));
        if (written < 0) {
            // A failed write closes the connection.
            closeConnection(connection);
            return -1;
        }
        last = static_cast<int>(written);
        if (message.isComplete())
            break;
    }
    transport_->setBlocking(link, false);
    return last;
}

// Takes ownership of the message. On a line-client connection the ON_SEND handlers run now, and
// any nonzero result gives -1. Otherwise the message is only appended to outgoing_, with no check
// of the link, and nothing is written here.
int MessagingContext::queueMessage(Connection& connection, MessagePtr message) {
    if (!message || connection.closed_)
        return -1;
    if (connection.codec_ && connection.codec_->line && connection.link_ != nullptr) {
        // The line client keeps its own order of commands: the message is written in its turn.
        ConnectionLifecycle::Entry entry(*this);
        if (HandlerDispatch::dispatchSend(*this, *message, connection) != 0)
            return -1;
        return LineClientBridge::sendLine(*this, connection, *message, false) < 0 ? -1 : 1;
    }
    message->setConnection(&connection);
    connection.outgoing_.push_back(std::move(message));
    return 1;
}

// Only CONNECTED and DISCONNECTED are accepted. A pair that is already present is not added again,
// yet the call still returns 1.
int MessagingContext::addConnectionCallback(int event, ConnectionCallback fn, void* user) {
    auto* list = event == CONNECTED      ? &connectedCallbacks_
                 : event == DISCONNECTED ? &disconnectedCallbacks_
                                         : nullptr;
    if (list == nullptr || fn == nullptr)
        return -1;
    const std::pair<ConnectionCallback, void*> entry(fn, user);
    if (std::find(list->begin(), list->end(), entry) == list->end())
        list->push_back(entry);
    return 1;
}

// A pair that is not registered is reported as TEDAG009 and gives -1.
int MessagingContext::removeConnectionCallback(int event, ConnectionCallback fn, void* user) {
    auto* list = event == CONNECTED      ? &connectedCallbacks_
                 : event == DISCONNECTED ? &disconnectedCallbacks_
                                         : nullptr;
    if (list == nullptr)
        return -1;
    const auto it = std::find(list->begin(), list->end(), std::pair<ConnectionCallback, void*>(fn, user));
    if (it == list->end()) {
        reportMessage("TEDAG009");
        return -1;
    }
    list->erase(it);
    return 1;
}

namespace {

// The type a handler registration names; declared on the spot for "DB" and "FIOP". Null after a report.
MessageType* handlerType(Registry& registry, std::string_view className, std::string_view typeName,
                         std::int16_t onDemandNumber) {
    // An unknown class is reported as TEDAG007, and an unknown type as TEDAG008. In "DB" and
    // "FIOP", types are declared with no fields and the given number instead: addHandler() passes
    // 1 and addTypeHandler() passes 100.
    MessageClass* cls = registry.findClass(className);
    if (cls == nullptr) {
        const std::string shown(className);
        reportMessage("TEDAG007", " (%s)", shown.c_str());
        return nullptr;
    }
    if (MessageType* type = cls->findType(typeName))
        return type;
    if (sameName(cls->name(), "DB") || sameName(cls->name(), "FIOP"))
        return cls->declareType(typeName, onDemandNumber, std::span<const FieldSpec>());
    const std::string shown(typeName);
    reportMessage("TEDAG008", " (%s)", shown.c_str());
    return nullptr;
}

}  // namespace

// Per-connection handlers. A registration with the same type, function and user already present
// returns 1 without a second entry.
int MessagingContext::addHandler(Connection& connection, std::string_view className,
                                 std::string_view typeName, int mode, MessageHandler fn, void* user) {
    std::vector<Connection::Handler>* list = connection.handlers(mode);
    if (list == nullptr || fn == nullptr || connection.closed_)
        return -1;
    const MessageType* type = handlerType(registry_, className, typeName, 1);
    if (type == nullptr)
        return -1;
    for (const auto& h : *list) {
        if (h.type == type && h.fn == fn && h.user == user)
            return 1;
    }
    list->push_back({type, fn, user});
    return 1;
}

// With both names empty, the handler goes to the context-wide list of its mode; with just one
// empty, that name is reported. Returns 0 when added and 1 when already present, unlike
// addHandler().
int MessagingContext::addTypeHandler(std::string_view className, std::string_view typeName, int mode,
                                     MessageHandler fn, void* user) {
    if ((mode != ON_RECEIVE && mode != ON_SEND && mode != kOnAcknowledge) || fn == nullptr)
        return -1;
    std::vector<HandlerEntry>* list = nullptr;
    if (className.empty() && typeName.empty()) {
        list = mode == ON_RECEIVE ? &contextReceive_ : mode == ON_SEND ? &contextSend_ : &contextMode3_;
    } else if (className.empty() || typeName.empty()) {
        const std::string shown(className.empty() ? typeName : className);
        reportMessage("TEDAG007", " (%s)", shown.c_str());
        return -1;
    } else {
        MessageType* type = handlerType(registry_, className, typeName, 100);
        if (type == nullptr)
            return -1;
        list = type->handlers(mode);
    }
    const HandlerEntry entry{fn, user};
    if (std::find(list->begin(), list->end(), entry) != list->end())
        return 1;
    list->push_back(entry);
    return 0;
}

// An unknown class or type, or a handler that is not registered, gives -1 without a report.
int MessagingContext::removeTypeHandler(std::string_view className, std::string_view typeName, int mode,
                                        MessageHandler fn, void* user) {
    if (mode != ON_RECEIVE && mode != ON_SEND && mode != kOnAcknowledge)
        return -1;
    std::vector<HandlerEntry>* list = nullptr;
    if (className.empty() && typeName.empty()) {
        list = mode == ON_RECEIVE ? &contextReceive_ : mode == ON_SEND ? &contextSend_ : &contextMode3_;
    } else if (MessageClass* cls = registry_.findClass(className)) {
        if (MessageType* type = cls->findType(typeName))
            list = type->handlers(mode);
    }
    if (list == nullptr)
        return -1;
    const auto it = std::find(list->begin(), list->end(), HandlerEntry{fn, user});
    if (it == list->end())
        return -1;
    list->erase(it);
    return 1;
}

// Unlike addCloseCallback(), this does not check whether the connection is closed. connect() uses
// it to add httpClosed to HTTP connections.
int MessagingContext::addCloseCallbackFor(Connection& connection, ConnectionCallback fn, void* user) {
    const std::pair<ConnectionCallback, void*> entry(fn, user);
    auto& list = connection.closeCallbacks_;
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(entry);
    return 1;
}

}  // namespace meridan::messaging
