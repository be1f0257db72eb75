// POSIX sockets behind the platform interface. EINTR is retried here, so callers only ever see real errors
// or "would block".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace meridan::messaging::platform {

namespace {

// Every socket failure passes through here, so callers only see Windows Sockets numbers; it must
// run right after the failing call, before errno can change.
int lastError() {
    return winsockError(errno);
}

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

}  // namespace

// POSIX has no socket service to start, so this always succeeds and stopSockets has nothing to
// undo.
bool startSockets(int& error) {
    error = 0;
    return true;
}

void stopSockets() {}

SocketHandle openStreamSocket(int& error) {
    // SOCK_CLOEXEC sets close-on-exec in the same call, so a program started by another thread in
    // between cannot inherit the descriptor.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    error = s < 0 ? lastError() : 0;
    return s < 0 ? kNoSocket : s;
}

void closeSocket(SocketHandle socket) {
    if (socket != kNoSocket)
        ::close(socket);
}

bool bindTo(SocketHandle socket, std::uint32_t address, std::uint16_t port, int& error) {
    // A port whose last connections still linger in TIME_WAIT can be listened on again at once, as on the
    // system this protocol comes from; a port another socket listens on still fails.
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Address 0 becomes INADDR_ANY and port 0 lets the system choose; localPort reports the port
    // it chose.
    const sockaddr_in a = ipv4(address, port);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return true;
    error = lastError();
    return false;
}

bool listenOn(SocketHandle socket, int backlog, int& error) {
    if (::listen(socket, backlog) == 0)
        return true;
    error = lastError();
    return false;
}

// The peer address is not collected here; peerAddress reads it later from the accepted socket.
SocketHandle acceptFrom(SocketHandle listening, int& error) {
    for (;;) {
        const int s = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0) {
            error = 0;
            return s;
        }
        // Only EINTR is retried; "nothing waiting" on a non-blocking listener ends the loop like
        // any other error.
        if (errno != EINTR) {
            error = lastError();
            return kNoSocket;
        }
    }
}

// After a kWouldBlock result the caller waits for the socket to become writable, then asks
// pendingError how the connection ended.
bool connectTo(SocketHandle socket, std::uint32_t address, std::uint16_t port, int& error) {
    const sockaddr_in a = ipv4(address, port);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return true;
    // An interrupted connect goes on in the background, like a non-blocking one.
    error = errno == EINTR ? kWouldBlock : lastError();
    return false;
}

int pendingError(SocketHandle socket) {
    int value = 0;
    socklen_t length = sizeof value;
    // If the option cannot be read, that failure is returned instead; reading SO_ERROR also clears
    // it, so a second call gives 0.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &value, &length) != 0)
        return lastError();
    return winsockError(value);
}

// An empty span also yields 0, which looks like the peer closing, so the buffer must be non-empty
// for 0 to mean end of stream.
std::ptrdiff_t receiveSome(SocketHandle socket, std::span<std::uint8_t> into, int& error) {
    for (;;) {
        const ssize_t n = ::recv(socket, into.data(), into.size(), 0);
        if (n >= 0) {
            error = 0;
            return n;
        }
        if (errno != EINTR) {
            error = lastError();
            return -1;
        }
    }
}

// MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE.
std::ptrdiff_t sendSome(SocketHandle socket, std::span<const std::uint8_t> bytes, int& error) {
    for (;;) {
        // No "don't route" flag: on this platform it would forbid gateways, and web servers lie behind them.
        const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            error = 0;
            return n;
        }
        if (errno != EINTR) {
            error = lastError();
            return -1;
        }
    }
}

bool setBlocking(SocketHandle socket, bool blocking, int& error) {
    // FIONBIO takes a "non-blocking" flag, the inverse of the parameter, so blocking = true passes
    // 0.
    int nonBlocking = blocking ? 0 : 1;
    if (::ioctl(socket, FIONBIO, &nonBlocking) == 0)
        return true;
    error = lastError();
    return false;
}

void setLingerOff(SocketHandle socket) {
    // l_onoff 0 keeps the default close: it returns at once while the system still delivers unsent
    // data.
    const linger off{0, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

// Idle connections get probed, so a vanished peer eventually surfaces as an error on the next read
// or write.
void setKeepAlive(SocketHandle socket) {
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

void setNoDelay(SocketHandle socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Fails on a socket that is not connected yet, such as one whose background connect is still under
// way.
std::optional<std::string> peerAddress(SocketHandle socket, int& error) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        error = lastError();
        return std::nullopt;
    }
    return dottedAddress(ntohl(a.sin_addr.s_addr));
}

std::optional<std::uint16_t> localPort(SocketHandle socket, int& error) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        error = lastError();
        return std::nullopt;
    }
    return ntohs(a.sin_port);
}

std::optional<std::string> localAddress(SocketHandle socket, int& error) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        error = lastError();
        return std::nullopt;
    }
    // A socket bound to every interface and not connected reports 0.0.0.0.
    return dottedAddress(ntohl(a.sin_addr.s_addr));
}

int waitReady(std::span<Readiness> sockets, std::int64_t timeoutMicros, int& error) {
    // Up to 128 sockets: a small array on the stack would do, but the vector is reused per thread.
    thread_local std::vector<pollfd> fds;
    fds.resize(sockets.size());
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        fds[i].fd = sockets[i].socket;
        fds[i].events =
            static_cast<short>((sockets[i].wantRead ? POLLIN : 0) | (sockets[i].wantWrite ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    timespec limit{};
    timespec* limitPointer = nullptr;
    // ppoll takes nanoseconds, so short waits are not rounded to milliseconds; 1,500,000 µs
    // becomes 1 s and 500,000,000 ns.
    if (timeoutMicros >= 0) {
        limit.tv_sec = static_cast<time_t>(timeoutMicros / 1000000);
        limit.tv_nsec = static_cast<long>(timeoutMicros % 1000000) * 1000;
        limitPointer = &limit;
    }
    const int n = ::ppoll(fds.data(), fds.size(), limitPointer, nullptr);
    if (n < 0) {
        // An interrupted wait counts as a time-out and leaves the result flags as they were.
        if (errno == EINTR)
            return 0;
        error = lastError();
        return -1;
    }
    error = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        const short r = fds[i].revents;
        // Hang-up and error count as readable so the next receive reports the end of stream or the
        // error.
        sockets[i].readable = (r & (POLLIN | POLLHUP | POLLERR)) != 0;
        sockets[i].writable = (r & POLLOUT) != 0;
        sockets[i].failed = (r & (POLLERR | POLLHUP)) != 0;
        // A negative handle such as kNoSocket is skipped by ppoll and reports nothing, not
        // invalid.
        sockets[i].invalid = (r & POLLNVAL) != 0;
    }
    // The count includes entries that only failed or were invalid.
    return n;
}

std::optional<std::uint32_t> resolveIpv4(std::string_view host) {
    const std::string name(host);
    in_addr dotted{};
    // A dotted address is parsed directly, without a name lookup.
    if (::inet_pton(AF_INET, name.c_str(), &dotted) == 1)
        return ntohl(dotted.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The hints restrict results to IPv4 stream addresses, and only the first one found is used.
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const std::uint32_t address = ntohl(a->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

std::string dottedAddress(std::uint32_t address) {
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string hostName(std::size_t maxLength) {
    char name[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so even a truncated name
    // stays terminated.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string result(name);
    if (result.size() > maxLength)
        result.resize(maxLength);
    return result;
}

}  // namespace meridan::messaging::platform
