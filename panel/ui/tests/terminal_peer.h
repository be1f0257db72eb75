#pragma once
// Drives tests/terminal_peer.py, the terminal's side written with Python's standard library, line by line.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <string>

#include "testsupport/net.h"
#include "testsupport/process.h"

namespace meridan::panel::ui::testing_support {

using meridan::testsupport::freePort;

// The terminal's side: a Python script with its own socket code. While it works the panel's event loop runs,
// so its timer keeps passing over the messaging context.
class Peer {
  public:
    Peer() : process_({"/usr/bin/python3", TERMINAL_PEER}, options()) {}
    ~Peer() {
        process_.writeLine("quit");
        process_.wait(std::chrono::seconds(5));
    }
    bool started() const { return process_.started(); }

    QString command(const QString& line) {
        process_.writeLine(line.toStdString());
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            if (auto reply = process_.readLine(std::chrono::milliseconds(5)))
                return QString::fromStdString(*reply).trimmed();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return {};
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
    static meridan::testsupport::ChildOptions options() {
        meridan::testsupport::ChildOptions o;
        o.pipeStdin = true;
        o.pipeStdout = true;
        return o;
    }
    meridan::testsupport::ChildProcess process_;
};

}  // namespace meridan::panel::ui::testing_support
