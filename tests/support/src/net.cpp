/*
 * Loopback and TCP helpers for tests on Linux: they pick unused ports by binding to port 0, poll
 * until something accepts connections, find an IPv4 address off the loopback network and list the
 * ports a given process listens on. The listing reads /proc in two passes, first the socket inodes
 * among the process's open descriptors, then the matching listening rows of its TCP table, so the
 * pid has to stay alive across both reads.
 */
#include "testsupport/net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace meridan::testsupport {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

}  // namespace

std::vector<int> freePorts(std::size_t count) {
    // All sockets stay bound until every port is known, so the system cannot hand out one port twice.
    std::vector<int> fds;
    std::vector<int> ports;
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (fd >= 0)
            fds.push_back(fd);
        const bool bound = fd >= 0 &&
                           ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        // A socket or bind that fails still takes its slot as -1, so the result always has count
        // entries in request order.
        ports.push_back(bound ? ntohs(address.sin_port) : -1);
    }
    for (const int fd : fds)
        ::close(fd);
    return ports;
}

int freePort() {
    return freePorts(1).front();
}

bool waitForListening(int port, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Makes a fresh connection every 20 ms until one succeeds or the deadline passes; even with a
    // zero limit one attempt is made.
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(port);
        const bool connected =
            fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        if (connected)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<std::string> nonLoopbackAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    // The loop stops at the first usable IPv4 entry, so the result depends on the order in which
    // getifaddrs lists interfaces.
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            found = text;
    }
    ::freeifaddrs(list);
    return found;
}

bool accepts(const std::string& address, int port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    // Only dotted IPv4 text is accepted; a host name or an IPv6 address gives false without any
    // connection attempt.
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

std::vector<ListeningSocket> listeningSockets(pid_t pid) {
    // The socket inodes the process holds, then the listening entries of the TCP table with those inodes.
    std::set<std::string> inodes;
    std::error_code failure;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // A process that is gone or unreadable leaves the inode set empty, so no table row matches and
    // the result is empty.
    for (std::filesystem::directory_iterator it(fds, failure), end; !failure && it != end;
         it.increment(failure)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(it->path(), unreadable).string();
        // Socket links read like socket:[4711]; dropping the 8-character prefix and the closing
        // bracket leaves 4711, which is how the TCP table prints inodes.
        if (!unreadable && target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<ListeningSocket> sockets;
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
            inode;
        // 0A is the state the kernel prints for a listening socket; the table also holds other
        // processes' sockets, and the inode check drops those.
        if (state != "0A" || inodes.count(inode) == 0)
            continue;
        // "0100007F:1F90": the address as the kernel holds it (network order), printed as a native number.
        in_addr address{};
        address.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, local.find(':')), nullptr, 16));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        sockets.push_back({text, std::stoi(local.substr(local.find(':') + 1), nullptr, 16)});
    }
    // Sorting and removing repeats gives a stable order that tests can compare directly.
    std::sort(sockets.begin(), sockets.end());
    sockets.erase(std::unique(sockets.begin(), sockets.end()), sockets.end());
    return sockets;
}

// Ports only, so the same port on two addresses counts once.
std::vector<int> listeningPorts(pid_t pid) {
    std::vector<int> ports;
    for (const ListeningSocket& socket : listeningSockets(pid))
        ports.push_back(socket.port);
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

}  // namespace meridan::testsupport
