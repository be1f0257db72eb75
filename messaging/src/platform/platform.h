#pragma once
// Everything the library needs from the operating system, in one place. A platform provides these functions
// in its own folder (posix/, windows/); the build picks one and the rest of the library has no
// system-specific code.
//
// Socket functions never throw and never raise signals. Failures give -1 / false / nullopt and put the
// Windows Sockets number of the system error into `error` (see winsockError), so that reports keep the
// "TETCP" codes whatever the platform.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace meridan::messaging::platform {

struct LocalTime {
    int year = 0;     // e.g. 2024
    int month = 0;    // 1..12
    int day = 0;      // 1..31
    int yearDay = 0;  // 1..366
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekDay = 0;           // 0 = Sunday
    int utcOffsetMinutes = 0;  // east of UTC positive
};

// The current local date and time.
LocalTime localNow();

// Seconds since 1970 (UTC); used to tell whether localNow() can be reused.
std::int64_t secondsNow();

// The Windows Sockets number for a system error number of a socket call (0 stays 0), so that reports keep
// the "TETCP" codes. A number without counterpart is returned unchanged, which reports as "TETCP039".
int winsockError(int systemError);

// ---------------------------------------------------------------------------------------------------------
// IPv4 TCP sockets

// Starts the system's socket service for one user (Windows Sockets 2.2 on Windows; nothing to do on POSIX).
// False, with the error, when it cannot be started. Each successful start is ended by one stopSockets().
bool startSockets(int& error);
void stopSockets();

// A socket as the library keeps it. Windows socket handles are kernel handles, whose significant bits fit in
// 32 bits, so one int holds a handle on every platform.
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// Windows Sockets numbers the transport tests for.
inline constexpr int kWouldBlock = 10035;
inline constexpr int kNotSocket = 10038;

// A new IPv4 stream socket (blocking, close-on-exec), or kNoSocket.
SocketHandle openStreamSocket(int& error);
void closeSocket(SocketHandle socket);

// Binds to a local IPv4 address (host order; 0 for every interface) and `port` (0: the system chooses).
bool bindTo(SocketHandle socket, std::uint32_t address, std::uint16_t port, int& error);
bool listenOn(SocketHandle socket, int backlog, int& error);
// The accepted socket, or kNoSocket (error kWouldBlock when none is waiting).
SocketHandle acceptFrom(SocketHandle listening, int& error);
// Starts or makes a connection to an IPv4 address (host order). On a non-blocking socket a connection under
// way gives false with error kWouldBlock.
bool connectTo(SocketHandle socket, std::uint32_t address, std::uint16_t port, int& error);
// The error that ended a connection made in the background, 0 when it succeeded.
int pendingError(SocketHandle socket);

// Bytes read (0: the peer closed its end), or -1 (error kWouldBlock: nothing to read now).
std::ptrdiff_t receiveSome(SocketHandle socket, std::span<std::uint8_t> into, int& error);
// Bytes written (possibly fewer than given), or -1 (error kWouldBlock: the socket buffer is full). A peer
// that has gone gives an error, never a signal.
std::ptrdiff_t sendSome(SocketHandle socket, std::span<const std::uint8_t> bytes, int& error);

bool setBlocking(SocketHandle socket, bool blocking, int& error);
void setLingerOff(SocketHandle socket);
void setKeepAlive(SocketHandle socket);
// Sends small writes at once instead of waiting to join them with later ones.
void setNoDelay(SocketHandle socket);

// Dotted IPv4 address of the peer.
std::optional<std::string> peerAddress(SocketHandle socket, int& error);
// The local port the socket is bound to.
std::optional<std::uint16_t> localPort(SocketHandle socket, int& error);
// Dotted IPv4 address the socket is bound to (for a connected socket: the local end of the connection).
std::optional<std::string> localAddress(SocketHandle socket, int& error);

// One socket to wait on and what happened to it. A plain record (no initializers), so that a pass can keep
// a table of them on the stack for nothing; value-initialise one ({}) before filling it in.
struct Readiness {
    SocketHandle socket;
    bool wantRead;
    bool wantWrite;
    bool readable;  // data, end of stream or a pending error to read
    bool writable;
    bool failed;   // an error condition (a background connect that failed shows here)
    bool invalid;  // the handle is not an open socket
};

// Waits until one of the sockets is ready or `timeoutMicros` have passed (negative: no limit). Returns the
// number of ready sockets, 0 on time-out or interruption, -1 on failure.
int waitReady(std::span<Readiness> sockets, std::int64_t timeoutMicros, int& error);

// IPv4 address (host order) of a dotted address or a host name; nullopt when it cannot be resolved.
std::optional<std::uint32_t> resolveIpv4(std::string_view host);
// Dotted form of an IPv4 address (host order).
std::string dottedAddress(std::uint32_t address);
// This machine's host name (at most `maxLength` characters).
std::string hostName(std::size_t maxLength);

// ---------------------------------------------------------------------------------------------------------
// Files. Errors are the system's error numbers (errno on POSIX), which the file service sends to its peers.

// Creates a new, empty file in the folder of `path` under a name of its own and opens it for binary writing;
// the name goes to `tempPath`. Null with `error` set when it cannot be created.
std::FILE* createFileBeside(const std::string& path, std::string& tempPath, int& error);
// Renames `from` over `to`, replacing a file `to` atomically.
bool replaceFile(const std::string& from, const std::string& to, int& error);
// ---------------------------------------------------------------------------------------------------------
// The process's own input (for a program run as a CGI script)

// The value of an environment variable, or nullopt when it is not set.
std::optional<std::string> environmentVariable(const char* name);
// Reads up to n bytes of standard input, unchanged (binary); 0 at its end or on an error.
std::size_t readStandardInput(char* buffer, std::size_t n);

// Renames `from` to `to` only when nothing named `to` exists (error EEXIST otherwise); never replaces.
bool renameNoReplace(const std::string& from, const std::string& to, int& error);

}  // namespace meridan::messaging::platform
