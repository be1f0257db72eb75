#pragma once
// A demo installation for end-to-end tests: the panel's home with its terminal table and two terminal
// folders written by demo-folders, each with the real simulator as terminal.exe, started and stopped by the
// test as child processes of its own (parent-death signal, own process group, output in a file).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "testsupport/net.h"
#include "testsupport/process.h"

namespace meridan::e2e {

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DemoInstallation {
  public:
    static constexpr std::size_t kTerminals = 2;

    DemoInstallation() {
        const std::vector<int> ports = testsupport::freePorts(kTerminals);
        std::copy(ports.begin(), ports.end(), ports_.begin());
        const auto generated =
            testsupport::runCapturing({DEMO_FOLDERS, root_.path().toStdString(), "--ports",
                                       std::to_string(ports_[0]) + "," + std::to_string(ports_[1])});
        ok_ = generated && generated->status == 0;
        if (!ok_)
            ADD_FAILURE() << "demo-folders failed: " << (generated ? generated->output : "did not end");
    }
    ~DemoInstallation() {
        for (std::size_t i = 0; i < kTerminals; ++i)
            stopTerminal(i);
    }

    bool ok() const { return ok_; }
    int port(std::size_t i) const { return ports_[i]; }
    QString root() const { return root_.path(); }
    QString home() const { return root_.filePath("home"); }
    QString folder(std::size_t i) const { return root_.filePath(QString("T%1").arg(i + 1)); }
    QString files(std::size_t i) const { return folder(i) + "/experts/files/"; }
    QString receivedLog(std::size_t i) const { return files(i) + "received.log"; }
    QByteArray received(std::size_t i) const { return readFile(receivedLog(i)); }
    // What the simulator of terminal i said, over all its runs.
    QByteArray remarks(std::size_t i) const {
        QByteArray all;
        for (int run = 1; run <= runs_[i]; ++run)
            all += readFile(remarksFile(i, run));
        return all;
    }
    bool terminalRunning(std::size_t i) { return terminals_[i] && terminals_[i]->running(); }

    // Starts terminal i's simulator from its folder, as the rule distribution does, a snapshot every 100 ms.
    void startTerminal(std::size_t i) {
        stopTerminal(i);
        testsupport::ChildOptions options;
        options.workingDirectory = folder(i).toStdString();
        options.logFile = remarksFile(i, ++runs_[i]).toStdString();
        terminals_[i] = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{(folder(i) + "/terminal.exe").toStdString(), "--tick-ms", "100"},
            options);
        if (!terminals_[i]->started())
            ADD_FAILURE() << "terminal.exe of T" << i + 1 << " did not start: " << terminals_[i]->error();
    }
    // SIGTERM, as a terminal that is shut down; the simulator ends at once.
    void stopTerminal(std::size_t i) {
        if (!terminals_[i])
            return;
        if (terminals_[i]->signal(SIGTERM) && !terminals_[i]->wait(std::chrono::seconds(10)))
            ADD_FAILURE() << "terminal.exe of T" << i + 1 << " did not stop on SIGTERM";
        terminals_[i].reset();
    }

    // Replaces one "key = value" line of terminal i's terminal.ini.
    bool setTerminalSetting(std::size_t i, const QByteArray& key, const QByteArray& value) const {
        const QString path = folder(i) + "/terminal.ini";
        QList<QByteArray> lines = readFile(path).split('\n');
        bool found = false;
        for (QByteArray& line : lines) {
            if (line.startsWith(key + " ") || line.startsWith(key + "=")) {
                line = key + " = " + value + (line.endsWith('\r') ? "\r" : "");
                found = true;
            }
        }
        QFile file(path);
        return found && file.open(QIODevice::WriteOnly) && file.write(lines.join('\n')) >= 0;
    }

  private:
    QString remarksFile(std::size_t i, int run) const {
        return root_.filePath(QString("T%1.log.%2").arg(i + 1).arg(run));
    }

    QTemporaryDir root_;
    std::array<int, kTerminals> ports_;
    bool ok_ = false;
    std::array<std::unique_ptr<testsupport::ChildProcess>, kTerminals> terminals_;
    std::array<int, kTerminals> runs_{};
};

}  // namespace meridan::e2e
