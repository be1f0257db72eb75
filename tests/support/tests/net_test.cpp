/*
 * Checks listeningPorts against a socket held by the test process itself and against a Python
 * child that picks its own port.
 */
#include "testsupport/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "testsupport/process.h"

using namespace meridan::testsupport;

namespace {

TEST(ListeningPorts, NamesThePortsAProcessListensOnAndNoOthers) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    const auto has = [&](pid_t pid) {
        const std::vector<int> ports = listeningPorts(pid);
        return std::find(ports.begin(), ports.end(), port) != ports.end();
    };
    // A bound socket is not yet in the listening state, so its port must not appear.
    EXPECT_FALSE(has(::getpid())) << "bound but not listening yet";
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_TRUE(has(::getpid()));

    ::close(fd);
    // After close the inode is gone from the process's descriptors, so the port drops out.
    EXPECT_FALSE(has(::getpid()));
}

TEST(ListeningPorts, FindsThePortAServerChoseForItself) {
    ChildOptions options;
    options.pipeStdout = true;
    // The child prints the port it was given, then sleeps so that it is still listening when the
    // test looks.
    ChildProcess server({"/usr/bin/python3", "-c",
                         "import socket,time\n"
                         "s=socket.socket(); s.bind(('127.0.0.1',0)); s.listen()\n"
                         "print(s.getsockname()[1], flush=True); time.sleep(60)"},
                        options);
    ASSERT_TRUE(server.started());
    const std::optional<std::string> port = server.readLine();
    ASSERT_TRUE(port) << server.log();
    // The expected value is an exact one-element vector, so any other port the child listened on
    // would fail the test.
    EXPECT_EQ(listeningPorts(server.pid()), std::vector<int>{std::stoi(*port)});
}

}  // namespace
