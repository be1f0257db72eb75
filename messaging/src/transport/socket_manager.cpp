// The socket table, links, readers and writers, and one pass of the event loop.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "frame_length.h"
#include "messaging/protocols.h"
#include "messaging/report.h"
#include "messaging/transport.h"
#include "platform/platform.h"

namespace meridan::messaging {

namespace {

// A grown buffer goes back to its initial size once a burst has passed.
constexpr std::size_t kShrinkAbove = 2 * kUnitSize;

// A buffer gets its storage on first use, kUnitSize bytes; false means only that this allocation
// failed.
bool ensureBuffer(IoBuffer& buffer) {
    return buffer.data != nullptr || buffer.resize(kUnitSize);
}

// Reads into the free space behind the buffered bytes. -1: close the link; 0: nothing now.
std::ptrdiff_t receiveInto(int socket, IoBuffer& in, std::uint64_t& received) {
    int error = 0;
    // The space offered runs from filled to capacity, so bytes already buffered stay where they
    // are.
    const std::ptrdiff_t n =
        platform::receiveSome(socket, {in.data.get() + in.filled, in.capacity - in.filled}, error);
    if (n < 0) {
        if (error == platform::kWouldBlock)
            return 0;
        reportSocketError(error);
        return -1;
    }
    if (n == 0)
        return -1;  // the peer closed its end: nothing to report
    in.filled += static_cast<std::size_t>(n);
    received += static_cast<std::uint64_t>(n);
    return n;
}

// Calls f(slot) for every slot in the set, lowest first; the set is a copy, so f may change the original.
// The set is scanned a 64-bit word at a time, skipping empty stretches with a bit count.
template <typename F>
void forEachSlot(SlotSet set, F&& f) {
    constexpr std::size_t kWordBits = 64;
    // Bits base..base+63 are shifted down and masked into one integer: a word of 0b1010 at base 64
    // calls f(65), then f(67).
    const SlotSet lowWord(~std::uint64_t{0});
    for (std::size_t base = 0; base < set.size(); base += kWordBits) {
        std::uint64_t word = ((set >> base) & lowWord).to_ullong();
        while (word != 0) {
            f(static_cast<int>(base + static_cast<std::size_t>(std::countr_zero(word))));
            // Clears the lowest set bit, so each slot is visited exactly once.
            word &= word - 1;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Buffers

bool IoBuffer::resize(std::size_t size) {
    // Keeps as many unread bytes as the new size holds, moved to the front: start 10, filled 30,
    // resized to 16 keeps 16 of the 20 bytes, with start 0 and filled 16. If allocation fails, the
    // buffer stays as it was and false is returned.
    const std::size_t keep = std::min(unread(), size);
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[size]);
    if (!grown)
        return false;
    if (keep > 0)
        std::memcpy(grown.get(), data.get() + start, keep);
    data = std::move(grown);
    capacity = size;
    start = 0;
    filled = keep;
    return true;
}

// Moves the unread bytes to the front so all free space lies behind filled: start 100 and filled
// 150 become start 0 and filled 50.
void IoBuffer::compact() {
    if (start == 0)
        return;
    const std::size_t n = unread();
    if (n > 0)
        std::memmove(data.get(), data.get() + start, n);
    start = 0;
    filled = n;
}

// ---------------------------------------------------------------------------------------------------------
// Links

SocketLink::SocketLink(SocketManager& manager, int slot, int socket, int protocol)
    : manager_(&manager), slot_(slot), socket_(socket) {
    // Reader and writer are picked at once, so a link can be read and written as soon as it
    // exists.
    setProtocol(protocol);
}

// Changing the protocol later, as accept does, changes the framing only for bytes not read yet;
// bytes already buffered stay as they are.
void SocketLink::setProtocol(int protocol) {
    protocol_ = protocol;
    if (isFramedProtocol(protocol)) {
        reader_ = framedReader;
        writer_ = framedWriter;
    } else {
        reader_ = streamReader;
        writer_ = streamWriter;
    }
}

// Allocated on the first call, kUnitSize bytes; an empty span means the allocation failed, so
// callers must check its size. close frees it.
std::span<std::uint8_t> SocketLink::chunkArea() {
    if (!chunkArea_)
        chunkArea_.reset(new (std::nothrow) std::uint8_t[kUnitSize]);
    return chunkArea_ ? std::span<std::uint8_t>(chunkArea_.get(), kUnitSize) : std::span<std::uint8_t>();
}

// The same hook with the same user pointer is added only once; close runs the hooks in the order
// they were added.
void SocketLink::addCloseHook(CloseHook hook, void* user) {
    const std::pair<CloseHook, void*> entry(hook, user);
    if (std::find(closeHooks_.begin(), closeHooks_.end(), entry) == closeHooks_.end())
        closeHooks_.push_back(entry);
}

// The listed protocols carry a raw byte stream; every other number, unknown ones included, is
// length-framed.
bool isFramedProtocol(int protocol) {
    switch (protocol) {
        case protocol::kTcp:
        case protocol::kFtp:
        case protocol::kSmtp:
        case protocol::kDns:
        case protocol::kHttp:
        case protocol::kPop:
        case protocol::kMt:
        case protocol::kFiop:
            return false;
        default:
            return true;
    }
}

// Appends head, then chunk, behind any pending output and sends as much as the socket takes. The
// count returned is what was sent in this call; it can include bytes left from earlier calls and
// can be smaller than what was added. The rest stays buffered with the slot marked write-pending,
// so runPass flushes it later. -1 means an allocation or socket error; nothing is closed here.
std::ptrdiff_t SocketLink::writeOutput(std::span<const std::uint8_t> head,
                                       std::span<const std::uint8_t> chunk) {
    if (!ensureBuffer(output_)) {
        reportMessage("TEBAS009");
        return -1;
    }
    // Compacting first lets the new bytes reuse the space already sent.
    output_.compact();
    const std::size_t total = output_.unread() + head.size() + chunk.size();
    // The buffer grows to exactly the total: 100 pending bytes plus a 2-byte head and a 5000-byte
    // chunk give 5102 bytes.
    if (total > output_.capacity && !output_.resize(total)) {
        reportMessage("TEBAS009");
        return -1;
    }
    if (!head.empty())
        std::memcpy(output_.data.get() + output_.filled, head.data(), head.size());
    output_.filled += head.size();
    if (!chunk.empty())
        std::memcpy(output_.data.get() + output_.filled, chunk.data(), chunk.size());
    output_.filled += chunk.size();

    std::ptrdiff_t written = 0;
    while (output_.unread() > 0) {
        int error = 0;
        const std::ptrdiff_t n = platform::sendSome(socket_, output_.unreadBytes(), error);
        if (n <= 0) {
            // A zero count is treated like would-block: the rest waits until the socket is
            // writable.
            if (n == 0 || error == platform::kWouldBlock) {
                manager_->markWriteBlocked(slot_);
                return written;
            }
            reportSocketError(error);
            return -1;
        }
        output_.start += static_cast<std::size_t>(n);
        written += n;
        sent_ += static_cast<std::uint64_t>(n);
    }
    // Everything is sent: the offsets reset, the slot is marked drained, and a buffer grown for a
    // large write drops back to kUnitSize.
    output_.start = output_.filled = 0;
    manager_->markWriteDrained(slot_);
    if (output_.capacity > kUnitSize)
        output_.resize(kUnitSize);
    return written;
}

std::ptrdiff_t streamWriter(SocketLink& link, std::span<const std::uint8_t> chunk) {
    // Stream protocols send the bytes as they are; an empty chunk only flushes what is pending.
    return link.writeOutput({}, chunk);
}

std::ptrdiff_t framedWriter(SocketLink& link, std::span<const std::uint8_t> chunk) {
    // An empty chunk flushes without sending an empty frame. Otherwise the length counts its own 2
    // bytes, so a 10-byte chunk gets the head value 12.
    if (chunk.empty())
        return link.writeOutput({}, {});
    std::uint8_t head[kFrameLengthBytes];
    putFrameLength(head, chunk.size() + kFrameLengthBytes);
    return link.writeOutput(head, chunk);
}

// A read that filled all the space it was offered starts a burst; reads of at most a unit end it after
// kCalmReads of them.
void SocketLink::noteRead(std::size_t bytes, std::size_t offered) {
    if (bytes == offered) {
        readAhead_ = true;
        calmReads_ = 0;
    } else if (bytes > kUnitSize) {
        calmReads_ = 0;
    } else if (readAhead_ && ++calmReads_ >= kCalmReads) {
        readAhead_ = false;
    }
}

// Returns the length of the next unit at input_.start, at most kUnitSize; 0 when nothing can be
// read now, -1 when the link must close. The buffered-input bit is cleared first, and readOnce
// sets it again if bytes remain.
std::ptrdiff_t streamReader(SocketLink& link) {
    SocketManager& manager = *link.manager_;
    manager.bufferedInput_.reset(static_cast<std::size_t>(link.slot_));
    IoBuffer& in = link.input_;
    if (!ensureBuffer(in)) {
        reportMessage("TEBAS008");
        return -1;
    }
    // The bytes the previous unit consumed are skipped only now, so the deliverer could still read
    // them up to this call.
    in.start += link.lastUnit_;
    link.lastUnit_ = 0;
    // Bytes left from an earlier read are served before the socket is read again.
    if (in.start < in.filled)
        return static_cast<std::ptrdiff_t>(std::min(in.unread(), kUnitSize));
    in.start = in.filled = 0;
    // Empty now: the buffer takes the size of the traffic (a failed resize keeps the one it has).
    const std::size_t wanted = link.readAhead_ ? kReadAhead : kUnitSize;
    if (in.capacity != wanted)
        in.resize(wanted);
    // The buffer is empty here, so the whole capacity is offered; a read equal to it starts a
    // burst.
    const std::size_t offered = in.capacity;
    const std::ptrdiff_t n = receiveInto(link.socket_, in, link.received_);
    if (n <= 0)
        return n;
    link.noteRead(static_cast<std::size_t>(n), offered);
    return static_cast<std::ptrdiff_t>(std::min(in.unread(), kUnitSize));
}

// Returns the length of the complete frame at input_.start, its 2 length bytes included, 0 while
// that frame is still partial, and -1 when the link must close. Each call reads the socket at most
// once.
std::ptrdiff_t framedReader(SocketLink& link) {
    SocketManager& manager = *link.manager_;
    const auto slot = static_cast<std::size_t>(link.slot_);
    manager.bufferedInput_.reset(slot);
    IoBuffer& in = link.input_;
    if (!ensureBuffer(in)) {
        reportMessage("TEBAS008");
        return -1;
    }
    in.start += link.lastUnit_;
    link.lastUnit_ = 0;
    // Once everything is consumed, the offsets reset so the next read has the whole buffer.
    if (in.start == in.filled)
        in.start = in.filled = 0;

    // If the length field reads 7 and only 5 bytes are buffered, frame is 0 and needed is 7.
    std::size_t frame = completeFrameLength(in.unreadBytes());
    if (frame == 0) {
        const std::size_t needed = neededFrameLength(in.unreadBytes());
        // In a burst the buffer holds many frames per read; the partial frame at its end moves to the front
        // once less than a unit is free behind it.
        if (link.readAhead_ && in.capacity < kReadAhead && in.unread() <= kReadAhead)
            in.resize(kReadAhead);
        // Compacts when the frame would run past the end from where it starts, or when less than a
        // unit is free behind filled.
        if (in.start + needed > in.capacity || in.capacity - in.filled < kUnitSize)
            in.compact();
        // A frame larger than the buffer grows it to exactly the frame's length; after compacting,
        // the partial frame sits at the front and fits.
        if (needed > in.capacity && !in.resize(needed)) {
            reportMessage("TEBAS008");
            return -1;
        }
        const std::size_t offered = in.capacity - in.filled;
        const std::ptrdiff_t n = receiveInto(link.socket_, in, link.received_);
        if (n <= 0)
            return n;
        // Only a read that brought several frames starts a burst; one large frame does not.
        if (static_cast<std::size_t>(n) < offered ||
            completeFrameLength(in.unreadBytes().subspan(completeFrameLength(in.unreadBytes()))) > 0)
            link.noteRead(static_cast<std::size_t>(n), offered);
        // Still partial after the read: 0 is returned, the bytes stay, and the next call reads on
        // behind them.
        frame = completeFrameLength(in.unreadBytes());
        if (frame == 0)
            return 0;
    }
    // A small frame after a burst of large ones: the buffer goes back to its initial size.
    if (!link.readAhead_ && in.capacity > kShrinkAbove && in.unread() < kUnitSize && frame < kUnitSize)
        in.resize(kUnitSize);
    // Another complete frame right behind this one marks the slot, so runPass delivers it without
    // waiting on the socket.
    if (completeFrameLength(in.unreadBytes().subspan(frame)) > 0)
        manager.bufferedInput_.set(slot);
    // The length returned spans header and payload, so the deliverer sees the 2 length bytes too.
    return static_cast<std::ptrdiff_t>(frame);
}

// ---------------------------------------------------------------------------------------------------------
// The manager

SocketManager::SocketManager() {
    // A failed Winsock start is reported but does not stop construction; started_ stays false, so
    // the destructor does not stop what never started.
    int error = 0;
    started_ = platform::startSockets(error);
    if (!started_) {
        reportSocketError(error);
        reportMessage("TESYS001");
    }
}

SocketManager::~SocketManager() {
    // The context has run every close sequence already; what is left only needs its socket closed.
    for (int slot = 1; slot < kSlotCount; ++slot) {
        // Table entries hold socket + 1, so 0 marks a free slot; slot 0 is never used.
        if (sockets_[static_cast<std::size_t>(slot)] != 0)
            platform::closeSocket(sockets_[static_cast<std::size_t>(slot)] - 1);
    }
    if (started_)
        platform::stopSockets();
}

// Takes the first free slot from nextFree_ upwards and stores socket + 1 in it. When the table is
// full, the socket is closed here, so callers must not close it again. nextFree_ moves past the
// slot taken, and releaseSlot moves it back down.
int SocketManager::takeSlot(int socket) {
    for (int slot = nextFree_; slot < kSlotCount; ++slot) {
        if (sockets_[static_cast<std::size_t>(slot)] == 0) {
            sockets_[static_cast<std::size_t>(slot)] = socket + 1;
            nextFree_ = slot + 1;
            ++opened_;
            return slot;
        }
    }
    platform::closeSocket(socket);
    reportMessage("TEBAS002");
    return -1;
}

// Frees the slot and clears it from every state set. It does not close the socket; callers do that
// first. A slot that is already free is left alone, so a second call counts nothing.
void SocketManager::releaseSlot(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    if (sockets_[s] == 0)
        return;
    sockets_[s] = 0;
    nextFree_ = std::min(nextFree_, slot);
    ++closedCount_;
    listening_.reset(s);
    registeredListeners_.reset(s);
    open_.reset(s);
    connected_.reset(s);
    readyToSend_.reset(s);
    writePending_.reset(s);
    bufferedInput_.reset(s);
}

// If allocation fails, the socket is closed and the slot freed here, so callers just return.
// links_ owns the new link until close moves it to closedLinks_.
SocketLink* SocketManager::createLink(int slot, int socket, int protocol) {
    auto link = std::unique_ptr<SocketLink>(new (std::nothrow) SocketLink(*this, slot, socket, protocol));
    if (!link) {
        platform::closeSocket(socket);
        releaseSlot(slot);
        reportMessage("TEBAS002");
        return nullptr;
    }
    link->openTime_ = platform::secondsNow();
    links_[static_cast<std::size_t>(slot)] = std::move(link);
    return links_[static_cast<std::size_t>(slot)].get();
}

int SocketManager::socketAt(int slot) const {
    // Slot 0 and slots out of range give -1; a free slot gives -1 as well, since its entry is 0.
    if (slot <= 0 || slot >= kSlotCount)
        return -1;
    return sockets_[static_cast<std::size_t>(slot)] - 1;
}

SocketLink* SocketManager::linkAt(int slot) const {
    if (slot <= 0 || slot >= kSlotCount)
        return nullptr;
    return links_[static_cast<std::size_t>(slot)].get();
}

Listener* SocketManager::openListener(int slot) const {
    // Records are never taken out of listeners_; only their slot is freed, so several records can
    // carry the same slot. The listening_ bit says whether the slot is a listener now.
    if (slot <= 0 || slot >= kSlotCount || !listening_.test(static_cast<std::size_t>(slot)))
        return nullptr;
    // Slots are taken again after a listener closes: the latest record is the open one.
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) {
        if ((*it)->slot == slot)
            return it->get();
    }
    return nullptr;
}

const Listener* SocketManager::listenerAt(int slot) const {
    return openListener(slot);
}

// Slot order; only slots with both the connected bit and a link. A connect still in progress is
// included, since connect sets the bit at once.
std::vector<SocketLink*> SocketManager::connectedLinks() const {
    std::vector<SocketLink*> result;
    for (int slot = 1; slot < kSlotCount; ++slot) {
        if (connected_.test(static_cast<std::size_t>(slot)) && links_[static_cast<std::size_t>(slot)])
            result.push_back(links_[static_cast<std::size_t>(slot)].get());
    }
    return result;
}

void SocketManager::addConnectHook(ConnectHook hook, void* user) {
    // Unlike close hooks, duplicates are kept and run once per entry.
    connectHooks_.emplace_back(hook, user);
}

void SocketManager::addPassWork(PassWork work, void* user) {
    passWork_.emplace_back(work, user);
}

void SocketManager::removePassWork(PassWork work, void* user) {
    // Removes every entry equal to this pair.
    std::erase(passWork_, std::pair<PassWork, void*>(work, user));
}

void SocketManager::markWriteBlocked(int slot) {
    // The slot now waits for writability, and readyToSend is cleared so senders know that output
    // queues.
    writePending_.set(static_cast<std::size_t>(slot));
    readyToSend_.reset(static_cast<std::size_t>(slot));
}

void SocketManager::markWriteDrained(int slot) {
    writePending_.reset(static_cast<std::size_t>(slot));
    // readyToSend comes back only for connected slots, so a listener never gets it.
    if (connected_.test(static_cast<std::size_t>(slot)))
        readyToSend_.set(static_cast<std::size_t>(slot));
}

// Returns the slot, or -1 after reporting; every failure after the slot is taken closes the socket
// and frees the slot.
int SocketManager::listen(std::uint16_t port, int protocol, ListenOptions options) {
    int error = 0;
    const int socket = platform::openStreamSocket(error);
    if (socket == platform::kNoSocket) {
        reportSocketError(error);
        reportMessage("TESYS008", " (%d)", error);
        return -1;
    }
    const int slot = takeSlot(socket);
    if (slot < 0)
        return -1;
    bool bound = false;
    // Binding is tried up to kBindAttempts times in a row, with no wait between tries.
    for (int attempt = 0; attempt < kBindAttempts && !bound; ++attempt)
        bound = platform::bindTo(socket, listenAddress_, port, error);
    if (!bound) {
        reportSocketError(error);
        reportMessage("TESYS010", " (%d)", error);
        platform::closeSocket(socket);
        releaseSlot(slot);
        return -1;
    }
    if (!platform::listenOn(socket, kListenBacklog, error)) {
        reportSocketError(error);
        reportMessage("TESYS012", " (%d)", error);
        platform::closeSocket(socket);
        releaseSlot(slot);
        return -1;
    }
    platform::setLingerOff(socket);
    // A connection that goes away between the wake-up and accept must not block the loop.
    platform::setBlocking(socket, false, error);
    auto listener = std::make_unique<Listener>();
    listener->slot = slot;
    // For port 0 the system picks one and getsockname gives it back; the port asked for is kept if
    // that query fails.
    listener->port = platform::localPort(socket, error).value_or(port);
    listener->protocol = protocol;
    // Read before options is moved into the record.
    const bool setsAcceptMode = options.setsAcceptMode;
    listener->options = std::move(options);
    listeners_.push_back(std::move(listener));
    const auto s = static_cast<std::size_t>(slot);
    listening_.set(s);
    registeredListeners_.set(s);
    open_.set(s);
    // acceptMode_ keeps runPass going while no connection is open; nothing here turns it off
    // again.
    if (setsAcceptMode)
        acceptMode_ = true;
    return slot;
}

// Clearing the hook stops the record, which accepted links may still point to, from starting new
// work; the record itself stays in listeners_.
void SocketManager::closeListener(int slot) {
    Listener* listener = openListener(slot);
    if (listener == nullptr)
        return;
    listener->options.hook = nullptr;
    platform::closeSocket(sockets_[static_cast<std::size_t>(slot)] - 1);
    releaseSlot(slot);
}

// Returns true when a connection was taken off the queue, whether kept or refused, so runPass
// calls again; false when none is left, on an accept error, or when no slot or link could be had.
bool SocketManager::accept(int listeningSlot) {
    int error = 0;
    const int socket = platform::acceptFrom(sockets_[static_cast<std::size_t>(listeningSlot)] - 1, error);
    if (socket == platform::kNoSocket) {
        if (error == platform::kWouldBlock)
            return false;
        reportSocketError(error);
        reportMessage("TESYS005", " (%d)", error);
        return false;
    }
    // A slot without a registered listener gives no record; the connection then stays a plain kDg
    // link, and no hooks run.
    Listener* listener = registeredListeners_.test(static_cast<std::size_t>(listeningSlot))
                             ? openListener(listeningSlot)
                             : nullptr;
    // When onlyPeer is set, the peer's dotted address must match it exactly; any other peer is
    // closed before it gets a slot.
    if (listener != nullptr && !listener->options.onlyPeer.empty()) {
        const auto peer = platform::peerAddress(socket, error);
        if (!peer || *peer != listener->options.onlyPeer) {
            reportMessage("TEDAG076", " (%s)", peer ? peer->c_str() : "?");
            platform::closeSocket(socket);
            return true;
        }
    }
    const int slot = takeSlot(socket);
    if (slot < 0)
        return false;
    platform::setLingerOff(socket);
    platform::setKeepAlive(socket);
    platform::setNoDelay(socket);
    if (!platform::setBlocking(socket, false, error)) {
        reportSocketError(error);
        reportMessage("TESYS007", " (%d)", slot);
    }
    // Created as kDg, then switched to the listener's protocol once a record is known.
    SocketLink* link = createLink(slot, socket, protocol::kDg);
    if (link == nullptr)
        return false;
    if (auto peer = platform::peerAddress(socket, error)) {
        link->peerAddress_ = *peer;
    } else {
        reportMessage("TESYS002", " (%d)", socket);
    }
    const auto s = static_cast<std::size_t>(slot);
    open_.set(s);
    connected_.set(s);
    readyToSend_.set(s);
    if (listener == nullptr)
        return true;
    link->listener_ = listener;
    listener->links.push_back(link);
    link->setProtocol(listener->protocol);
    // Hook and user are copied because closeListener, called for a once-only listener, clears
    // options.hook.
    const ListenOptions::AcceptHook acceptHook = listener->options.hook;
    void* const acceptUser = listener->options.user;
    if (listener->options.once)
        closeListener(listeningSlot);
    // A copy, so hooks may add hooks. A hook that closes the link stops the rest, and the accept
    // hook is then skipped too.
    const auto hooks = connectHooks_;
    for (const auto& [hook, user] : hooks) {
        if (link->closed_)
            break;
        hook(*link, user);
    }
    if (acceptHook != nullptr && !link->closed_)
        acceptHook(*link, acceptUser);
    return true;
}

// Returns the link, or nullptr when the name does not resolve, a step fails, or a connect hook
// closed the link. A non-blocking connect returns with the link not yet connected, and runPass
// finishes it.
SocketLink* SocketManager::connect(std::string_view host, std::uint16_t port, int protocol, bool blocking) {
    const std::optional<std::uint32_t> address = platform::resolveIpv4(host);
    if (!address)
        return nullptr;
    int error = 0;
    const int socket = platform::openStreamSocket(error);
    if (socket == platform::kNoSocket) {
        reportSocketError(error);
        reportMessage("TESYS026", " (%d)", error);
        return nullptr;
    }
    const int slot = takeSlot(socket);
    if (slot < 0)
        return nullptr;
    // Non-blocking mode must be set before connect, so that connect returns at once with
    // would-block.
    if (!blocking && !platform::setBlocking(socket, false, error)) {
        reportSocketError(error);
        reportMessage("TESYS029", " (%d)", error);
        platform::closeSocket(socket);
        releaseSlot(slot);
        return nullptr;
    }
    bool connected = platform::connectTo(socket, *address, port, error);
    // In blocking mode any failure is final; in non-blocking mode only would-block counts as a
    // connect in progress.
    if (!connected && (blocking || error != platform::kWouldBlock)) {
        reportSocketError(error);
        platform::closeSocket(socket);
        releaseSlot(slot);
        return nullptr;
    }
    SocketLink* link = createLink(slot, socket, protocol);
    if (link == nullptr)
        return nullptr;
    link->blocking_ = blocking;
    platform::setNoDelay(socket);
    const auto s = static_cast<std::size_t>(slot);
    open_.set(s);
    // The slot's connected bit is set even for a connect in progress, while link->connected_ stays
    // false; runPass reads only links whose own flag is true.
    connected_.set(s);
    if (connected) {
        readyToSend_.set(s);
        completeConnection(*link);
    } else {
        link->connected_ = false;
        // Waits for writability, which makes runPass complete the connection; a failed connect
        // shows in the error set or as a pending error.
        writePending_.set(s);
    }
    return link->closed_ ? nullptr : link;
}

// Makes the link non-blocking whatever it was before, so the event loop never blocks on it; if
// that fails, blocking_ keeps its old value. Then the peer address is stored and connect hooks run
// on a copy, stopping once one closes the link.
void SocketManager::completeConnection(SocketLink& link) {
    platform::setLingerOff(link.socket_);
    int error = 0;
    if (!platform::setBlocking(link.socket_, false, error)) {
        reportSocketError(error);
        reportMessage("TESYS029", "socket : %d", link.socket_);
    } else {
        link.blocking_ = false;
    }
    link.connected_ = true;
    if (auto peer = platform::peerAddress(link.socket_, error))
        link.peerAddress_ = *peer;
    const auto hooks = connectHooks_;
    for (const auto& [hook, user] : hooks) {
        if (link.closed_)
            break;
        hook(link, user);
    }
}

bool SocketManager::setBlocking(SocketLink& link, bool blocking) {
    // A closed link gives false; a link already in the wanted mode gives true without a call.
    if (link.blocking_ == blocking || link.closed_)
        return !link.closed_;
    int error = 0;
    if (!platform::setBlocking(link.socket_, blocking, error)) {
        reportSocketError(error);
        reportMessage("TESYS029", " (%d)", error);
        return false;
    }
    link.blocking_ = blocking;
    return true;
}

void SocketManager::close(SocketLink& link) {
    // A second call does nothing. Close hooks run first, while the socket and buffers still exist.
    if (link.closed_)
        return;
    link.closed_ = true;
    const auto hooks = link.closeHooks_;
    for (const auto& [hook, user] : hooks)
        hook(link, user);
    link.closeHooks_.clear();
    link.drainHook_ = nullptr;

    const int slot = link.slot_;
    platform::closeSocket(link.socket_);
    releaseSlot(slot);
    if (link.listener_ != nullptr) {
        auto& links = link.listener_->links;
        links.erase(std::remove(links.begin(), links.end(), &link), links.end());
    }
    link.input_ = IoBuffer{};
    link.output_ = IoBuffer{};
    link.chunkArea_.reset();
    // Ownership moves to closedLinks_, so the object stays valid for callers still holding it in
    // this pass; trimClosed frees the oldest later. The check skips an entry that already holds
    // another link.
    auto& entry = links_[static_cast<std::size_t>(slot)];
    if (entry.get() == &link)
        closedLinks_.push_back(std::move(entry));
}

void SocketManager::trimClosed() {
    // The oldest go first, until at most kClosedKept remain.
    while (closedLinks_.size() > kClosedKept)
        closedLinks_.pop_front();
}

// One reader call and one delivery. Without a deliverer the whole unit counts as consumed.
// consumed is capped at the unit and kept in lastUnit_, which the reader skips at its next call.
// Returns -1 when the link is or becomes closed, 0 when nothing came.
std::ptrdiff_t SocketManager::readOnce(SocketLink& link) {
    if (link.closed_)
        return -1;
    const std::ptrdiff_t n = link.reader_(link);
    if (n < 0) {
        close(link);
        return -1;
    }
    if (n == 0)
        return 0;
    const std::span<const std::uint8_t> unit(link.input_.data.get() + link.input_.start,
                                             static_cast<std::size_t>(n));
    const std::size_t consumed = link.deliverer_ != nullptr ? link.deliverer_(link, unit) : unit.size();
    if (link.closed_)
        return -1;
    link.lastUnit_ = std::min(consumed, unit.size());
    // What a synchronous receive left behind is delivered without waiting (a frame behind this one was
    // marked by the framed reader).
    if (!isFramedProtocol(link.protocol_) && link.input_.unread() > link.lastUnit_)
        bufferedInput_.set(static_cast<std::size_t>(link.slot_));
    return n;
}

// Each round is one reader call plus the frames already buffered behind it. The inner loop stops
// once the deliverer consumes nothing (lastUnit_ 0), leaving the rest for later. roundsUsedUp_ is
// set only when every round ran to its end.
void SocketManager::readRounds(SocketLink& link, int rounds) {
    const auto slot = static_cast<std::size_t>(link.slot_);
    for (int round = 0; round < rounds; ++round) {
        if (readOnce(link) <= 0)
            return;
        // The rest of what this read brought goes in the same round, as long as the codec takes it.
        while (bufferedInput_.test(slot) && link.lastUnit_ > 0) {
            if (readOnce(link) <= 0)
                return;
        }
    }
    // Its fair share is used up: the socket may hold more.
    roundsUsedUp_ = true;
}

// One pass: pass work, one wait on every open slot, then connect completions, accepts, reads,
// buffered input and flushes, in that order. Returns waitReady's count, 0 when nothing is left to
// run (ended_ set), and -1 on a wait error.
int SocketManager::runPass(std::int64_t timeoutMicros) {
    ended_ = false;
    roundsUsedUp_ = false;
    // By index, without a copy: a pass allocates nothing, and work added meanwhile runs too.
    bool moreWork = false;
    for (std::size_t i = 0; i < passWork_.size(); ++i) {
        const auto [fn, user] = passWork_[i];
        moreWork = fn(user) || moreWork;
    }
    // With no connected slot and no accept mode the loop has ended; listeners alone do not keep it
    // going.
    if (!acceptMode_ && connected_.none()) {
        ended_ = true;
        return 0;
    }

    // On the stack: a callback further down may run a pass of its own.
    std::array<platform::Readiness, kSlotCount> all;
    std::array<int, kSlotCount> slotOf{};
    std::size_t count = 0;
    // Every open slot is watched for reading, and for writing only while output or a connect is
    // pending.
    forEachSlot(open_, [&](int slot) {
        const auto s = static_cast<std::size_t>(slot);
        platform::Readiness& r = all[count];
        r = platform::Readiness{};
        r.socket = sockets_[s] - 1;
        r.wantRead = true;
        r.wantWrite = writePending_.test(s);
        slotOf[count++] = slot;
    });
    const std::span<platform::Readiness> waiting(all.data(), count);
    // Buffered input turns the wait into a poll. A given 0 means no limit, unless writes or pass
    // work wait, which get 1 µs; pass work with any other limit polls. With timeoutMicros 0, no
    // pending write and no work, the limit is -1 and the wait has no end.
    std::int64_t limit = timeoutMicros;
    if (bufferedInput_.any())
        limit = 0;
    else if (timeoutMicros == 0)
        limit = writePending_.any() || moreWork ? 1 : -1;
    else if (moreWork)
        limit = 0;
    int error = 0;
    const int ready = platform::waitReady(waiting, limit, error);
    if (ready < 0) {
        reportSocketError(error);
        reportMessage("TEBAS004", "socket error : %d", error);
        return -1;
    }

    SlotSet readable, writable, flush;
    for (std::size_t i = 0; i < count; ++i) {
        const platform::Readiness& r = waiting[i];
        if (!(r.readable || r.writable || r.failed || r.invalid))
            continue;
        const int slot = slotOf[i];
        const auto s = static_cast<std::size_t>(slot);
        // A slot closed and taken again within this pass belongs to another socket now.
        if (sockets_[s] != r.socket + 1)
            continue;
        SocketLink* link = links_[s].get();
        // An invalid handle closes its link; a slot without a link, such as a listener, is only
        // freed.
        if (r.invalid) {
            if (link != nullptr)
                close(*link);
            else
                releaseSlot(slot);
            continue;
        }
        // A connect in progress that failed is closed here, before its writability could complete
        // it.
        if (link != nullptr && !link->connected_) {
            if (r.failed || platform::pendingError(link->socket_) != 0) {
                reportMessage("TETCP024");
                close(*link);
                continue;
            }
        }
        if (r.readable)
            readable.set(s);
        if (r.writable)
            writable.set(s);
    }

    // Writability on a pending slot ends the wait, completes a connect in progress and queues a
    // flush; the checks inside skip slots changed earlier in this pass.
    forEachSlot(writable & writePending_, [&](int slot) {
        const auto s = static_cast<std::size_t>(slot);
        if (!writePending_.test(s) || !links_[s])
            return;
        SocketLink& link = *links_[s];
        writePending_.reset(s);
        readyToSend_.set(s);
        flush.set(s);
        if (!link.connected_)
            completeConnection(link);
    });
    // Every connection waiting on a listener is taken in this pass.
    forEachSlot(readable & listening_, [&](int slot) {
        // Accepts until the queue is empty, or until an accept closed the listener.
        while (listening_.test(static_cast<std::size_t>(slot)) && accept(slot)) {
        }
    });
    forEachSlot(readable & connected_, [&](int slot) {
        const auto s = static_cast<std::size_t>(slot);
        // A connect still in progress is skipped until its writability completes it.
        if (connected_.test(s) && links_[s] && links_[s]->connected_)
            readRounds(*links_[s], kRoundsPerPass);
    });
    // The set is copied before the loop, so slots marked during these reads wait for the next
    // pass, whose wait then only polls.
    forEachSlot(bufferedInput_, [&](int slot) {
        const auto s = static_cast<std::size_t>(slot);
        if (bufferedInput_.test(s) && links_[s])
            readRounds(*links_[s], kRoundsPerPass);
    });
    forEachSlot(flush, [&](int slot) {
        const auto s = static_cast<std::size_t>(slot);
        if (!links_[s] || links_[s]->closed_)
            return;
        SocketLink& link = *links_[s];
        // An empty chunk only sends what is buffered; a send error closes the link.
        if (link.output_.unread() > 0 && link.writer_(link, {}) < 0) {
            close(link);
            return;
        }
        // The drain hook runs whenever output is empty after the flush, even when it was empty
        // already.
        if (link.output_.unread() == 0 && link.drainHook_ != nullptr)
            link.drainHook_(link, link.drainUser_);
    });
    return ready;
}

}  // namespace meridan::messaging
