#pragma once
// The panel's own settings in its profile, besides the rule editor's histories, with their defaults. A value
// that cannot be used leaves its default in place and is named in `problems`, for the trace.
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <string>

#include "panel/news.h"
#include "panel/terminal_health.h"

class QSettings;

namespace meridan::panel::ui {

// Terminals on this machine only, unless the trader opens the panel up.
inline constexpr const char* kDefaultListenAddress = "127.0.0.1";

struct PanelSettings {
    // "Network/ListenAddress": where the panel listens for its terminals and on its control port; a dotted
    // IPv4 address ("0.0.0.0": every interface).
    std::string listenAddress = kDefaultListenAddress;
    // "Trace/MaxBytes": size limit of KT_Command.trace and of netprog.trace each (the previous part is kept
    // as "<name>.1").
    std::uint64_t traceMaxBytes = 10 * 1024 * 1024;
    // "News/Host", "News/BasePath"; "News/ConnectSeconds" and "News/AnswerSeconds", the time limits of a
    // download (seconds, fractions allowed).
    NewsServerSettings news;
    // "Health/SilenceSeconds": a connected terminal silent for longer than this is marked in its tab.
    std::chrono::milliseconds silenceLimit = kDefaultSilenceLimit;
    QStringList problems;
};

PanelSettings readPanelSettings(const QSettings& settings);

}  // namespace meridan::panel::ui
