#pragma once
// Loopback ports for servers a test starts.
#include <sys/types.h>

#include <chrono>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace meridan::testsupport {

// A loopback TCP port nobody listens on now, chosen by the system (bound, then released).
int freePort();
// `count` such ports, all different (-1 for one the system would not give).
std::vector<int> freePorts(std::size_t count);

// Whether something accepts connections on 127.0.0.1:port within `limit`.
bool waitForListening(int port, std::chrono::milliseconds limit = std::chrono::seconds(20));

// An IPv4 address of this machine that is not a loopback address (dotted), for tests that bind to it; nothing
// when the machine has none. Tests send nothing there: what other machines could reach is read from the
// addresses a server is bound to (listeningSockets).
std::optional<std::string> nonLoopbackAddress();

// Whether a TCP connection to the dotted IPv4 address and port is accepted now (one attempt).
bool accepts(const std::string& address, int port);

// A listening IPv4 TCP socket: the local address it is bound to (dotted; "0.0.0.0" for every interface) and
// its port.
struct ListeningSocket {
    std::string address;
    int port = 0;
    auto operator<=>(const ListeningSocket&) const = default;
};

// The listening IPv4 TCP sockets of a process (from /proc), sorted.
std::vector<ListeningSocket> listeningSockets(pid_t pid);

// The IPv4 TCP ports a process listens on (from /proc), sorted; for servers that pick their own port.
std::vector<int> listeningPorts(pid_t pid);

}  // namespace meridan::testsupport
