#pragma once
// Drives tests/terminal_peer.py, the terminal's side written with Python's standard library, and picks
// loopback ports for it.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace meridan::panel::ui::testing_support {

// A loopback port nobody listens on now: bound and released by the system's choice.
inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The terminal's side: a Python script with its own socket code, driven line by line. While it works the
// panel's event loop runs, so its timer keeps passing over the messaging context.
class Peer {
  public:
    Peer() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("python3", {TERMINAL_PEER});
        started_ = process_.waitForStarted(10000);
    }
    ~Peer() {
        process_.write("quit\n");
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    bool started() const { return started_; }

    QString command(const QString& line) {
        process_.write((line + "\n").toUtf8());
        QElapsedTimer timer;
        timer.start();
        while (!process_.canReadLine() && timer.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            process_.waitForReadyRead(5);
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QString connectTo(int port) { return command(QStringLiteral("connect %1").arg(port)); }
    QString send(const std::string& text) { return command("send " + QString::fromStdString(text)); }
    // The next text the panel sent, with its NUL, as text.
    std::string receive() {
        const QString reply = command("recv");
        if (!reply.startsWith("recv "))
            return reply.toStdString();
        return QByteArray::fromHex(reply.mid(5).toLatin1()).toStdString();
    }

  private:
    QProcess process_;
    bool started_ = false;
};

}  // namespace meridan::panel::ui::testing_support
