/*
 * Relays TCP connections on a loopback port to a unix-socket server, with one server connection
 * per client and an optional gate that can cut a connection at a chosen chunk of client data. The
 * constructor binds the port and starts one thread running run; the destructor wakes that thread
 * through the stop pipe, joins it and closes the port.
 */
#include "testsupport/relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace meridan::testsupport {

namespace {

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int connectUnix(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating null must fit in sun_path, since the memcpy copies size()+1
    // bytes.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

struct Pair {
    int client;
    int server;
};

}  // namespace

StreamRelay::StreamRelay(std::string serverSocket, Gate gate)
    : serverSocket_(std::move(serverSocket)), gate_(std::move(gate)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On any failure the relay has no thread and port_ keeps its initial value.
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

StreamRelay::~StreamRelay() {
    if (thread_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(stop_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StreamRelay::run() {
    std::vector<Pair> pairs;
    const auto closePair = [&](std::size_t i) {
        ::close(pairs[i].client);
        ::close(pairs[i].server);
        pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
        // Index layout: 0 is the stop pipe and 1 the listener, then pair i has its client at 2+2i
        // and its server at 3+2i.
        std::vector<pollfd> fds{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Pair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents != 0)
            break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? connectUnix(serverSocket_) : -1;
            if (server >= 0) {
                pairs.push_back({client, server});
            } else if (client >= 0) {
                ::close(client);
            }
            continue;  // the table of descriptors changed
        }
        // Going from the last pair down keeps the indices of earlier pairs valid when closePair
        // erases one.
        for (std::size_t i = pairs.size(); i-- > 0;) {
            const pollfd& fromClient = fds[2 + 2 * i];
            const pollfd& fromServer = fds[3 + 2 * i];
            char buffer[65536];
            bool open = true;
            if (fromClient.revents != 0) {
                const ssize_t n = ::recv(pairs[i].client, buffer, sizeof buffer, 0);
                bool pass = false;
                if (n > 0) {
                    // Pieces are numbered from 1 across all connections and count each recv from a
                    // client, not messages; a gate returning false drops that piece and closes the
                    // pair.
                    const int piece = ++pieces_;
                    pass = !gate_ || gate_(piece);
                }
                // End of file or an error from the client leaves pass false, which also closes the
                // pair.
                open = pass && writeAll(pairs[i].server, buffer, static_cast<std::size_t>(n));
            }
            if (open && fromServer.revents != 0) {
                const ssize_t n = ::recv(pairs[i].server, buffer, sizeof buffer, 0);
                // Data from the server to the client is never gated.
                open = n > 0 && writeAll(pairs[i].client, buffer, static_cast<std::size_t>(n));
            }
            if (!open)
                closePair(i);
        }
    }
    for (std::size_t i = pairs.size(); i-- > 0;)
        closePair(i);
}

}  // namespace meridan::testsupport
