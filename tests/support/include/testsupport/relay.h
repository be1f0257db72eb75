#pragma once
// A relay on a loopback TCP port in front of a server on a Unix-domain socket (an X server's socket, for
// example), so that a test can break the exchange at a chosen point: the relay counts what its clients send
// and asks the test before passing each piece on. Its thread ends with the object.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace meridan::testsupport {

class StreamRelay {
  public:
    // Called on the relay's thread with the number of the piece a client sent (counted from 1 over all its
    // clients) before it goes on to the server. Returning false drops it and closes that client's
    // connection and its server connection.
    using Gate = std::function<bool(int piece)>;

    StreamRelay(std::string serverSocket, Gate gate = {});
    ~StreamRelay();
    StreamRelay(const StreamRelay&) = delete;
    StreamRelay& operator=(const StreamRelay&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // Pieces the clients sent so far.
    int pieces() const { return pieces_.load(); }

  private:
    void run();

    std::string serverSocket_;
    Gate gate_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::atomic<int> pieces_{0};
    std::thread thread_;
};

}  // namespace meridan::testsupport
