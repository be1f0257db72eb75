#pragma once
// Stand-ins for the services the panel's windows are built with: a terminal link whose connections the test
// opens and feeds by hand (the model's entry points are the ones the transport calls), announcements and
// message boxes that are recorded, and a private home folder with its terminal table.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/panel_model.h"

#include "testsupport/qt_wait.h"
#include "panel/ui/announcements.h"
#include "panel/ui/maindialog.h"
#include "panel/ui/terminal_link.h"

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace meridan::panel::ui::testing_support {

// What the panel put on the wire of one connection, and a log of sends and boxes in their order.
struct Sent {
    ConnectionHandle connection;
    std::string buffer;  // the Buffer data: "*", text, "*", NUL
};

class FakeLink final : public TerminalLink, public PanelLink {
  public:
    explicit FakeLink(std::vector<std::string>* log = nullptr) : log_(log) {}

    void start(PanelModel& model) override {
        model_ = &model;
        model.setLink(this);
        ++starts;
    }
    void poll() override { ++polls; }
    void shutdown() override {
        ++shutdowns;
        if (log_ != nullptr)
            log_->push_back("shutdown");
        for (const auto& [handle, port] : open_)
            model_->OnTerminalDisconnected(handle, port);
        open_.clear();
    }
    void sendBuffer(ConnectionHandle connection, std::string_view data) override {
        sent.push_back({connection, std::string(data)});
        if (log_ != nullptr)
            log_->push_back("send " + text(sent.back()));
    }

    // A terminal connects through the listener of `port`.
    ConnectionHandle connect(int port) {
        const ConnectionHandle handle{++lastId_};
        open_.emplace_back(handle, port);
        model_->OnTerminalConnected(handle, port);
        return handle;
    }
    void disconnect(ConnectionHandle handle) {
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if (it->first == handle) {
                const int port = it->second;
                open_.erase(it);
                model_->OnTerminalDisconnected(handle, port);
                return;
            }
        }
    }
    // A text arrives from the terminal (the NUL that ends it on the wire included).
    int receive(ConnectionHandle handle, const std::string& text) {
        const std::string data = text + '\0';
        return model_->DispatchTerminalText(handle, data);
    }

    // The command text of a send, without its framing.
    static std::string text(const Sent& s) {
        if (s.buffer.size() >= 3 && s.buffer.front() == '*' &&
            s.buffer.substr(s.buffer.size() - 2) == std::string("*\0", 2))
            return s.buffer.substr(1, s.buffer.size() - 3);
        return "<badly framed>" + s.buffer;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : sent)
            out.push_back(text(s));
        return out;
    }

    std::vector<Sent> sent;
    int starts = 0;
    int polls = 0;
    int shutdowns = 0;

  private:
    std::vector<std::string>* log_;
    PanelModel* model_ = nullptr;
    std::uint64_t lastId_ = 0;
    std::vector<std::pair<ConnectionHandle, int>> open_;
};

class RecordingAnnouncements final : public Announcements {
  public:
    void speak(std::string_view text) override { spoken.emplace_back(text); }
    void playSound(const std::string& path) override { played.push_back(path); }
    void stopSounds() override { ++stops; }

    std::vector<std::string> spoken;
    std::vector<std::string> played;
    int stops = 0;
};

struct Box {
    QString title;
    QString text;
};

// A home folder with experts/files/MR_Symbols.csv (CR LF lines, as the terminal's side writes them).
class TempHome {
  public:
    explicit TempHome(const std::vector<std::string>& symbolLines) {
        QDir(dir_.path()).mkpath(QStringLiteral("experts/files"));
        QFile file(QDir(dir_.path()).filePath(QStringLiteral("experts/files/MR_Symbols.csv")));
        if (!file.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot write the symbols file";
        for (const auto& line : symbolLines)
            file.write(QByteArray::fromStdString(line + "\r\n"));
    }
    std::string path() const { return dir_.path().toStdString(); }

  private:
    QTemporaryDir dir_;
};

// A main window over a home folder with the given table, a fake link and recorders.
struct PanelFixture {
    explicit PanelFixture(const std::vector<std::string>& symbols, WindowFactories windows = {},
                          bool withTable = true)
        : home(withTable ? symbols : std::vector<std::string>{}) {
        if (!withTable)
            QFile::remove(QString::fromStdString(home.path() + "/experts/files/MR_Symbols.csv"));
        auto fake = std::make_unique<FakeLink>(&log);
        link = fake.get();
        MainDialogSetup setup;
        setup.home = home.path();
        setup.trace = &trace;
        setup.link = std::move(fake);
        setup.announcements = &sounds;
        setup.messageBox = [this](QWidget*, const QString& title, const QString& text) {
            boxes.push_back({title, text});
            log.push_back("box " + title.toStdString() + ": " + text.toStdString());
        };
        setup.windows = std::move(windows);
        window = std::make_unique<CMainDialog>(std::move(setup));
    }

    PanelModel& model() { return window->model(); }

    TempHome home;
    MemoryTrace trace;
    RecordingAnnouncements sounds;
    std::vector<Box> boxes;
    std::vector<std::string> log;
    FakeLink* link = nullptr;
    std::unique_ptr<CMainDialog> window;
};

}  // namespace meridan::panel::ui::testing_support
