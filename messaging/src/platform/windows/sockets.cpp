// Windows Sockets 2 behind the platform interface. Errors are Winsock numbers as they come; readiness is
// asked with select(), whose sets are sized for the transport's 128 slots.
#define FD_SETSIZE 128
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace meridan::messaging::platform {

namespace {

SOCKET toSocket(SocketHandle handle) {
    return static_cast<SOCKET>(static_cast<unsigned int>(handle));
}

// INVALID_SOCKET becomes kNoSocket, so callers only ever compare against the platform-neutral
// value.
SocketHandle fromSocket(SOCKET socket) {
    return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(socket);
}

// Winsock keeps its own last error, apart from errno; it must be read right after the failing
// call, before another Winsock call replaces it.
int lastError() {
    return ::WSAGetLastError();
}

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ::htons(port);
    a.sin_addr.s_addr = ::htonl(address);
    return a;
}

// Programs the terminal starts must not inherit our sockets (the counterpart of close-on-exec).
void keepFromChildren(SOCKET socket) {
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

// getsockopt succeeds only on a handle that still names a socket, so success here means the handle
// is open.
bool isOpenSocket(SOCKET socket) {
    int type = 0;
    int length = sizeof type;
    return ::getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0;
}

}  // namespace

// Asks for Winsock 2.2. WSAStartup returns its error directly rather than through WSAGetLastError,
// so that value is what error receives.
bool startSockets(int& error) {
    WSADATA data{};
    error = ::WSAStartup(MAKEWORD(2, 2), &data);
    return error == 0;
}

void stopSockets() {
    ::WSACleanup();
}

// Only IPv4 TCP sockets are made. error is set to 0 on success, so the caller can pass it on
// either way.
SocketHandle openStreamSocket(int& error) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = lastError();
        return kNoSocket;
    }
    keepFromChildren(s);
    error = 0;
    return fromSocket(s);
}

// kNoSocket is ignored, so closing a handle that was never opened does nothing.
void closeSocket(SocketHandle socket) {
    if (socket != kNoSocket)
        ::closesocket(toSocket(socket));
}

bool bindTo(SocketHandle socket, std::uint32_t address, std::uint16_t port, int& error) {
    // Here the address-reuse option would let another program take over a port we listen on; exclusive use
    // is the safe setting, and a port whose old connections wait in TIME_WAIT can be bound without it.
    const BOOL on = TRUE;
    ::setsockopt(toSocket(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on);
    const sockaddr_in a = ipv4(address, port);
    if (::bind(toSocket(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return true;
    error = lastError();
    return false;
}

bool listenOn(SocketHandle socket, int backlog, int& error) {
    if (::listen(toSocket(socket), backlog) == 0)
        return true;
    error = lastError();
    return false;
}

// The peer's address is not asked for here; peerAddress fetches it later. On a non-blocking
// listener with nothing queued this fails with the would-block number, which callers read as "no
// more connections".
SocketHandle acceptFrom(SocketHandle listening, int& error) {
    const SOCKET s = ::accept(toSocket(listening), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        error = lastError();
        return kNoSocket;
    }
    keepFromChildren(s);
    error = 0;
    return fromSocket(s);
}

// On a non-blocking socket a connect that has begun fails with the would-block number; the caller
// tells that apart from a real failure and then waits for writability.
bool connectTo(SocketHandle socket, std::uint32_t address, std::uint16_t port, int& error) {
    const sockaddr_in a = ipv4(address, port);
    if (::connect(toSocket(socket), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return true;
    error = lastError();
    return false;
}

// Gives the error a background connect ended with, 0 when there is none; if the query itself
// fails, its own error is returned, which also reads as non-zero.
int pendingError(SocketHandle socket) {
    int value = 0;
    int length = sizeof value;
    if (::getsockopt(toSocket(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &length) != 0)
        return lastError();
    return value;
}

// recv takes an int length, so a span larger than INT_MAX is filled only in part. A return of 0
// means the peer closed its end; -1 leaves the error in error.
std::ptrdiff_t receiveSome(SocketHandle socket, std::span<std::uint8_t> into, int& error) {
    const int size = static_cast<int>(std::min<std::size_t>(into.size(), std::numeric_limits<int>::max()));
    const int n = ::recv(toSocket(socket), reinterpret_cast<char*>(into.data()), size, 0);
    if (n == SOCKET_ERROR) {
        error = lastError();
        return -1;
    }
    error = 0;
    return n;
}

std::ptrdiff_t sendSome(SocketHandle socket, std::span<const std::uint8_t> bytes, int& error) {
    // No "don't route" flag, as on POSIX: it would forbid gateways, and web servers lie behind them.
    const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max()));
    // As with receiveSome, at most INT_MAX bytes go per call, and the count sent may be smaller
    // than asked; the caller keeps the rest.
    const int n = ::send(toSocket(socket), reinterpret_cast<const char*>(bytes.data()), size, 0);
    if (n == SOCKET_ERROR) {
        error = lastError();
        return -1;
    }
    error = 0;
    return n;
}

bool setBlocking(SocketHandle socket, bool blocking, int& error) {
    u_long nonBlocking = blocking ? 0 : 1;
    // FIONBIO takes the opposite sense: 1 makes the socket non-blocking, 0 blocking.
    if (::ioctlsocket(toSocket(socket), FIONBIO, &nonBlocking) == 0)
        return true;
    error = lastError();
    return false;
}

void setLingerOff(SocketHandle socket) {
    // With l_onoff at 0, closesocket returns at once and the system still sends whatever is
    // queued.
    const linger off{0, 0};
    ::setsockopt(toSocket(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof off);
}

void setKeepAlive(SocketHandle socket) {
    const BOOL on = TRUE;
    ::setsockopt(toSocket(socket), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
}

void setNoDelay(SocketHandle socket) {
    // TCP_NODELAY turns off Nagle's algorithm, so small frames go out without waiting to be
    // merged.
    const BOOL on = TRUE;
    ::setsockopt(toSocket(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

std::optional<std::string> peerAddress(SocketHandle socket, int& error) {
    sockaddr_in a{};
    int length = sizeof a;
    if (::getpeername(toSocket(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        error = lastError();
        return std::nullopt;
    }
    return dottedAddress(::ntohl(a.sin_addr.s_addr));
}

// After a bind to port 0 this gives back the port the system chose, in host order.
std::optional<std::uint16_t> localPort(SocketHandle socket, int& error) {
    sockaddr_in a{};
    int length = sizeof a;
    if (::getsockname(toSocket(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        error = lastError();
        return std::nullopt;
    }
    return ::ntohs(a.sin_port);
}

std::optional<std::string> localAddress(SocketHandle socket, int& error) {
    sockaddr_in a{};
    int length = sizeof a;
    if (::getsockname(toSocket(socket), reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        error = lastError();
        return std::nullopt;
    }
    return dottedAddress(::ntohl(a.sin_addr.s_addr));
}

// Each entry is watched for reading if wantRead, for writing if wantWrite, and always for errors;
// a negative timeout waits without limit.
int waitReady(std::span<Readiness> sockets, std::int64_t timeoutMicros, int& error) {
    error = 0;
    // With no sockets, the wait is a sleep rounded up to whole milliseconds, so 1500 µs sleeps 2
    // ms; a negative timeout sleeps forever.
    if (sockets.empty()) {
        // select() refuses empty sets here; waiting on nothing is a plain sleep.
        ::Sleep(timeoutMicros < 0 ? INFINITE : static_cast<DWORD>((timeoutMicros + 999) / 1000));
        return 0;
    }
    fd_set reading, writing, failing;
    FD_ZERO(&reading);
    FD_ZERO(&writing);
    FD_ZERO(&failing);
    for (const Readiness& r : sockets) {
        const SOCKET s = toSocket(r.socket);
        if (r.wantRead)
            FD_SET(s, &reading);
        if (r.wantWrite)
            FD_SET(s, &writing);
        // A background connect that fails shows in the error set, not as readable or writable.
        FD_SET(s, &failing);
    }
    // The limit is split into seconds and microseconds, so 2500000 µs gives 2 s and 500000 µs; a
    // null pointer makes select wait without limit.
    timeval limit{};
    timeval* limitPointer = nullptr;
    if (timeoutMicros >= 0) {
        limit.tv_sec = static_cast<long>(timeoutMicros / 1000000);
        limit.tv_usec = static_cast<long>(timeoutMicros % 1000000);
        limitPointer = &limit;
    }
    // Winsock ignores the first argument. n is select's count of ready handles over the three
    // sets.
    const int n = ::select(0, &reading, &writing, &failing, limitPointer);
    if (n == SOCKET_ERROR) {
        error = lastError();
        if (error != WSAENOTSOCK)
            return -1;
        // One handle is no socket (any more): select() fails as a whole, so those are marked one by one,
        // as poll() marks them on POSIX.
        error = 0;
        // In this case only the invalid flag is written, and the return value is the number of
        // handles marked invalid, not a count of ready ones.
        int invalid = 0;
        for (Readiness& r : sockets) {
            r.invalid = !isOpenSocket(toSocket(r.socket));
            invalid += r.invalid ? 1 : 0;
        }
        return invalid;
    }
    // Every entry's flags are rewritten here, so results from an earlier wait never survive into
    // this one.
    for (Readiness& r : sockets) {
        const SOCKET s = toSocket(r.socket);
        r.failed = FD_ISSET(s, &failing) != 0;
        // Like POSIX, an error is something to read: the read that follows finds it.
        r.readable = FD_ISSET(s, &reading) != 0 || r.failed;
        r.writable = FD_ISSET(s, &writing) != 0;
        r.invalid = false;
    }
    return n;
}

// Dotted text is taken as it is, without a lookup; otherwise the first IPv4 address getaddrinfo
// returns is used. The result is in host order, and nullopt means the name did not resolve.
std::optional<std::uint32_t> resolveIpv4(std::string_view host) {
    const std::string name(host);
    in_addr dotted{};
    if (::inet_pton(AF_INET, name.c_str(), &dotted) == 1)
        return ::ntohl(dotted.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const std::uint32_t address = ::ntohl(a->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

std::string dottedAddress(std::uint32_t address) {
    in_addr a{};
    a.s_addr = ::htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// One byte is held back from gethostname so the buffer always ends in a zero. A failure returns an
// empty name, and a longer name is cut to maxLength characters.
std::string hostName(std::size_t maxLength) {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string result(name);
    if (result.size() > maxLength)
        result.resize(maxLength);
    return result;
}

}  // namespace meridan::messaging::platform
