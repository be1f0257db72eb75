#pragma once
// Loopback ports for servers a test starts.
#include <sys/types.h>

#include <chrono>
#include <vector>

namespace meridan::testsupport {

// A loopback TCP port nobody listens on now, chosen by the system (bound, then released).
int freePort();

// Whether something accepts connections on 127.0.0.1:port within `limit`.
bool waitForListening(int port, std::chrono::milliseconds limit = std::chrono::seconds(20));

// The IPv4 TCP ports a process listens on (from /proc), sorted; for servers that pick their own port.
std::vector<int> listeningPorts(pid_t pid);

}  // namespace meridan::testsupport
