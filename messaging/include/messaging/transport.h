#pragma once
// The socket transport under a messaging context: a table of at most 127 open IPv4 TCP sockets (slots
// 1..127), one SocketLink per connected socket with its input and output buffers, the listening sockets, and
// the readiness sets the event loop waits on. It knows protocols only through the handlers each link
// carries: a reader and a writer at the byte level (chosen by protocol number here) and a deliverer that the
// message codec above installs.
//
// Hosts normally use MessagingContext (context.h) and meet this layer only through listenerOf() and the
// link of a Connection; tests and tools may look at the buffers and sets.
//
// Threads: a SocketManager and everything it holds belong to the thread of its context; nothing is shared
// between managers. Sockets are non-blocking except while a synchronous send or receive runs.
//
// Failures are reported by catalog code ("TESYS...", "TEBAS...", and "TETCP..." for socket errors) and
// signalled by -1 or null.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/converter.h"
#include "messaging/protocols.h"

namespace meridan::messaging {

class Connection;
class SocketManager;
class SocketLink;

inline constexpr int kSlotCount = 128;  // slot 0 is never used
inline constexpr int kMaxSockets = kSlotCount - 1;
inline constexpr std::size_t kUnitSize = 4096;  // initial buffer size, and the most a codec is given at once
// During a burst (a read that filled its buffer) the input buffer grows to this, so that one read takes many
// units; after kCalmReads reads of at most a unit it goes back to kUnitSize.
inline constexpr std::size_t kReadAhead = 64 * 1024;
inline constexpr int kCalmReads = 8;
// Read rounds and send rounds per socket and pass. A read round is one read from the socket; the units it
// brought are all delivered in that round.
inline constexpr int kRoundsPerPass = 5;
inline constexpr int kBindAttempts = 20;
inline constexpr int kListenBacklog = 5;
inline constexpr std::size_t kClosedKept = 10;  // closed links (and connections) kept for reference

using SlotSet = std::bitset<kSlotCount>;

// A byte buffer with a read cursor: bytes [start, filled) are unread.
struct IoBuffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
    std::size_t start = 0;
    std::size_t filled = 0;

    std::size_t unread() const { return filled - start; }
    std::span<const std::uint8_t> unreadBytes() const { return {data.get() + start, unread()}; }
    // Reallocates to exactly `size` bytes keeping the unread bytes at the front. False when memory runs out.
    bool resize(std::size_t size);
    // Moves the unread bytes to the front.
    void compact();
};

// How a listening socket takes its connections.
struct ListenOptions {
    // Runs with each accepted link after the connect hooks: its connection exists and nothing is read yet.
    using AcceptHook = void (*)(SocketLink& link, void* user);

    // When set, a connection from any other IPv4 address (dotted) is closed at once with "TEDAG076" and the
    // socket goes on listening.
    std::string onlyPeer;
    // The listening socket closes once it has accepted one connection.
    bool once = false;
    // Opening the socket turns accepting on (see SocketManager::acceptMode); a socket that only serves an
    // outgoing connection leaves it as it is.
    bool setsAcceptMode = true;
    AcceptHook hook = nullptr;
    void* user = nullptr;
};

// A listening socket opened by listen(): its slot, the port it is bound to (the one chosen by the system
// when 0 was asked), the protocol given to the connections it accepts, and those connections' links.
struct Listener {
    int slot = 0;
    std::uint16_t port = 0;
    int protocol = 0;
    std::vector<SocketLink*> links;
    ListenOptions options;
};

class SocketLink {
  public:
    // Reads from the socket into the input buffer and returns the length of the next unit, which starts at
    // input().start; 0 when nothing is there now; -1 when the link must be closed (peer closed, error).
    using Reader = std::ptrdiff_t (*)(SocketLink& link);
    // Appends `chunk` (possibly empty: just flush) to the output buffer and writes what it can. Returns the
    // bytes written by this call, or -1 when the link must be closed.
    using Writer = std::ptrdiff_t (*)(SocketLink& link, std::span<const std::uint8_t> chunk);
    // Gives the codec one unit; returns the bytes of it consumed. Unconsumed bytes stay in the input
    // buffer and form the next unit.
    using Deliverer = std::size_t (*)(SocketLink& link, std::span<const std::uint8_t> unit);
    using CloseHook = void (*)(SocketLink& link, void* user);
    // Runs in a pass of the event loop once output held back by a full socket has all been written.
    using DrainHook = void (*)(SocketLink& link, void* user);

    SocketLink(SocketManager& manager, int slot, int socket, int protocol);
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    SocketManager& manager() const { return *manager_; }
    int slot() const { return slot_; }
    int protocol() const { return protocol_; }
    bool isClosed() const { return closed_; }
    // False while a non-blocking connect is under way.
    bool isConnected() const { return connected_; }
    bool isBlocking() const { return blocking_; }
    bool acceptedThroughListener() const { return listener_ != nullptr; }
    // The listener it was accepted through; null for an outgoing link. Valid until the context shuts down.
    const Listener* listener() const { return listener_; }
    // Dotted IPv4 address of the peer; empty when unknown.
    const std::string& peerAddress() const { return peerAddress_; }
    std::uint64_t bytesReceived() const { return received_; }
    std::uint64_t bytesSent() const { return sent_; }
    std::int64_t openTime() const { return openTime_; }

    Connection* owner() const { return owner_; }
    void setOwner(Connection* connection) { owner_ = connection; }

    const IoBuffer& input() const { return input_; }
    const IoBuffer& output() const { return output_; }
    IoBuffer& input() { return input_; }
    // The 4096-byte area the codecs encode the next chunk into.
    std::span<std::uint8_t> chunkArea();

    Reader reader() const { return reader_; }
    Writer writer() const { return writer_; }
    Deliverer deliverer() const { return deliverer_; }
    void setDeliverer(Deliverer deliverer) { deliverer_ = deliverer; }
    // Installs the reader and writer of a protocol number.
    void setProtocol(int protocol);

    // Appended once per (hook, user) pair; run in order when the link closes.
    void addCloseHook(CloseHook hook, void* user);
    // One hook at most; null removes it.
    void setDrainHook(DrainHook hook, void* user) {
        drainHook_ = hook;
        drainUser_ = user;
    }

    int socket() const { return socket_; }

  private:
    friend class SocketManager;
    friend std::ptrdiff_t streamReader(SocketLink&);
    friend std::ptrdiff_t framedReader(SocketLink&);
    friend std::ptrdiff_t streamWriter(SocketLink&, std::span<const std::uint8_t>);
    friend std::ptrdiff_t framedWriter(SocketLink&, std::span<const std::uint8_t>);
    std::ptrdiff_t writeOutput(std::span<const std::uint8_t> head, std::span<const std::uint8_t> chunk);
    void noteRead(std::size_t bytes, std::size_t offered);

    SocketManager* manager_;
    int slot_;
    int socket_;
    int protocol_ = protocol::kTp;
    bool closed_ = false;
    bool connected_ = true;
    bool blocking_ = false;
    Listener* listener_ = nullptr;
    std::string peerAddress_;
    std::uint64_t received_ = 0;
    std::uint64_t sent_ = 0;
    std::int64_t openTime_ = 0;
    Connection* owner_ = nullptr;
    IoBuffer input_;
    IoBuffer output_;
    std::size_t lastUnit_ = 0;  // bytes of the input consumed by the last delivery, skipped by the next read
    bool readAhead_ = false;    // in a burst: reads take up to kReadAhead bytes
    int calmReads_ = 0;         // reads of at most a unit since the last larger one
    std::unique_ptr<std::uint8_t[]> chunkArea_;
    Reader reader_ = nullptr;
    Writer writer_ = nullptr;
    Deliverer deliverer_ = nullptr;
    std::vector<std::pair<CloseHook, void*>> closeHooks_;
    DrainHook drainHook_ = nullptr;
    void* drainUser_ = nullptr;
};

// The readers and writers by protocol: stream (6, 21, 25, 53, 80, 110, 2010) and length-framed (30000,
// -30000, 100, and any other number).
std::ptrdiff_t streamReader(SocketLink& link);
std::ptrdiff_t framedReader(SocketLink& link);
std::ptrdiff_t streamWriter(SocketLink& link, std::span<const std::uint8_t> chunk);
std::ptrdiff_t framedWriter(SocketLink& link, std::span<const std::uint8_t> chunk);
bool isFramedProtocol(int protocol);

class SocketManager {
  public:
    // Called for every new connected link: accepted, connected at once, or completed in a pass.
    using ConnectHook = void (*)(SocketLink& link, void* user);
    // Work run at the start of every pass (before waiting). Returns true when it left work that could go on
    // at once (queued output on a socket that can take it): the pass then does not wait.
    using PassWork = bool (*)(void* user);

    // Starts the system's socket service (see started()).
    SocketManager();
    ~SocketManager();  // closes every socket (close hooks run) and ends the socket service
    SocketManager(const SocketManager&) = delete;
    SocketManager& operator=(const SocketManager&) = delete;

    // Opens a listening socket on `port` (0: the system chooses) for `protocol`, bound to the listen address.
    // Returns its slot, or -1: "TESYS008" socket creation, "TESYS010" bind failed 20 times, "TESYS012"
    // listen, "TEBAS002" no slot. Turns accept mode on unless the options say otherwise.
    int listen(std::uint16_t port, int protocol, ListenOptions options = {});
    // The local IPv4 address (host order) that later listen() calls bind to; 0, every interface, at first.
    void setListenAddress(std::uint32_t address) { listenAddress_ = address; }
    std::uint32_t listenAddress() const { return listenAddress_; }
    // Connects to a dotted address or host name. Blocking: returns once connected. Otherwise the link may
    // be under way (isConnected() false) and completes in a later pass. Null on failure: an unknown host
    // (no report), "TESYS026", "TESYS029", the socket error, "TEBAS002". Connect hooks run for a link
    // connected here.
    SocketLink* connect(std::string_view host, std::uint16_t port, int protocol, bool blocking);
    // The transport's part of closing a link: close hooks run first, then the socket is closed and its slot
    // freed. The record is kept among the last kClosedKept closed links.
    void close(SocketLink& link);
    // Closes a listening socket opened by listen(); its Listener stays valid until the manager ends (its
    // accept hook is dropped).
    void closeListener(int slot);
    // Switches the socket between blocking and non-blocking mode when the mode changes. False after
    // "TESYS029" when the switch failed.
    bool setBlocking(SocketLink& link, bool blocking);

    // One pass of the event loop (see MessagingContext::poll). Returns the number of ready sockets, 0 on
    // time-out or when there is nothing to wait for (ended() then tells), -1 when waiting failed.
    int runPass(std::int64_t timeoutMicros);
    // One read round on a link: reads a unit (or takes what is buffered) and gives it to the deliverer.
    // Returns its length, 0 when nothing was there, -1 when the link was closed (by a failed read or by
    // the codec).
    std::ptrdiff_t readOnce(SocketLink& link);

    // False when the system's socket service could not be started: the manager cannot be used.
    bool started() const { return started_; }

    // True when the last pass found accept mode off and no connected socket.
    bool ended() const { return ended_; }
    // True when the last pass left input it could take at once: units already read and not yet delivered,
    // or a socket that used all its read rounds and may hold more. A host that runs passes from a timer
    // runs the next one without waiting then.
    bool inputWaiting() const { return bufferedInput_.any() || roundsUsedUp_; }
    // The system's handle of the socket in a slot (listening or connected), or -1 for a free slot: for a
    // host that waits for readiness in its own event loop.
    int socketAt(int slot) const;

    void addConnectHook(ConnectHook hook, void* user);
    void addPassWork(PassWork work, void* user);
    void removePassWork(PassWork work, void* user);

    bool acceptMode() const { return acceptMode_; }
    void setAcceptMode(bool on) { acceptMode_ = on; }

    // Sockets open now (listening and connected) and the slot table's counters.
    int openSockets() const { return static_cast<int>(open_.count()); }
    std::uint64_t openedCount() const { return opened_; }
    std::uint64_t closedCount() const { return closedCount_; }
    SocketLink* linkAt(int slot) const;
    const Listener* listenerAt(int slot) const;
    const std::deque<std::unique_ptr<SocketLink>>& closedLinks() const { return closedLinks_; }
    // Links of connected sockets, in slot order (a snapshot; safe to close them while walking it).
    std::vector<SocketLink*> connectedLinks() const;

    const SlotSet& writePendingSet() const { return writePending_; }
    const SlotSet& readyToSendSet() const { return readyToSend_; }
    const SlotSet& bufferedInputSet() const { return bufferedInput_; }
    bool writePending() const { return writePending_.any(); }

    DataConverter& converter() { return converter_; }

    // Drops closed records beyond the last kClosedKept. Done by the context when no call of the host is
    // under way, so that records a handler may still look at stay alive.
    void trimClosed();

  private:
    friend class SocketLink;
    friend std::ptrdiff_t streamReader(SocketLink&);
    friend std::ptrdiff_t framedReader(SocketLink&);
    friend std::ptrdiff_t streamWriter(SocketLink&, std::span<const std::uint8_t>);
    friend std::ptrdiff_t framedWriter(SocketLink&, std::span<const std::uint8_t>);

    int takeSlot(int socket);
    void releaseSlot(int slot);
    SocketLink* createLink(int slot, int socket, int protocol);
    void completeConnection(SocketLink& link);
    // Accepts one pending connection; false when none was waiting or the socket table is full.
    bool accept(int listeningSlot);
    // The listener open on a slot (a closed one's record may carry the same slot number).
    Listener* openListener(int slot) const;
    void readRounds(SocketLink& link, int rounds);
    void markWriteBlocked(int slot);
    void markWriteDrained(int slot);

    bool started_ = false;
    std::uint64_t opened_ = 0;
    std::uint64_t closedCount_ = 0;
    int nextFree_ = 1;
    std::array<int, kSlotCount> sockets_{};  // 0: free; otherwise the handle + 1
    SlotSet listening_, registeredListeners_, open_, connected_, readyToSend_, writePending_, bufferedInput_;
    bool acceptMode_ = false;
    bool ended_ = false;
    bool roundsUsedUp_ = false;
    std::uint32_t listenAddress_ = 0;
    std::array<std::unique_ptr<SocketLink>, kSlotCount> links_;
    std::deque<std::unique_ptr<SocketLink>> closedLinks_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::vector<std::pair<ConnectHook, void*>> connectHooks_;
    std::vector<std::pair<PassWork, void*>> passWork_;
    DataConverter converter_;
};

}  // namespace meridan::messaging
