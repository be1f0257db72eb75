#pragma once
// Loopback ports for servers a test starts.
#include <chrono>

namespace meridan::testsupport {

// A loopback TCP port nobody listens on now, chosen by the system (bound, then released).
int freePort();

// Whether something accepts connections on 127.0.0.1:port within `limit`.
bool waitForListening(int port, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace meridan::testsupport
