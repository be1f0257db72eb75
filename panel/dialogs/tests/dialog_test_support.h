#pragma once
// What the dialogs' tests share: a panel model with a connected terminal on page 0 and a link that records
// the bytes each command puts on the wire.
#include "panel/panel_command.h"
#include "panel/panel_model.h"
#include "panel/trace.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace meridan::panel::testing_support {

// The transport's side of SendPanelCommand: what it would put into the "Buffer" field, byte for byte.
class WireRecorder final : public PanelLink {
  public:
    struct Sent {
        std::uint64_t connection;
        std::string bytes;
    };
    std::vector<Sent> sent;

    void sendBuffer(ConnectionHandle connection, std::string_view data) override {
        sent.push_back({connection.id(), std::string(data)});
    }
    std::vector<std::string> bytes() const {
        std::vector<std::string> out;
        for (const auto& s : sent)
            out.push_back(s.bytes);
        return out;
    }
};

// The bytes a command text becomes: a star, the text, a star and the NUL.
inline std::string wire(std::string_view text) {
    std::string out = "*";
    out += text;
    out += '*';
    out += '\0';
    return out;
}

inline constexpr std::uint64_t kTerminal = 7;
inline constexpr std::uint64_t kOtherTerminal = 8;

class PanelFixture : public testing::Test {
  protected:
    PanelFixture() {
        model.setLink(&link);
        model.OnTerminalConnected(ConnectionHandle{kTerminal}, 5001);
    }

    // A terminal text as it arrives from the selected page's terminal.
    void receive(std::string_view text) { model.DispatchTerminalText(ConnectionHandle{kTerminal}, text); }
    void disconnect() { model.OnTerminalDisconnected(ConnectionHandle{kTerminal}, 5001); }

    std::vector<TerminalEntry> table{{"Alpha", 5001}, {"Beta", 5002}};
    MemoryTrace trace;
    WireRecorder link;
    PanelModel model{table, trace};
};

// Colours a widget is drawn with.
inline QColor textColour(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}
inline QColor backgroundColour(const QWidget* w) {
    return w->palette().color(QPalette::Window);
}

}  // namespace meridan::panel::testing_support

// Readable failure messages for Qt texts and colours.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "rgb(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}
