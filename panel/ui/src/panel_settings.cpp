/*
 * Turns a QSettings store into PanelSettings, starting from the struct's defaults. Each key that
 * is absent keeps its default. Each value that is present but unusable also keeps the default and
 * adds a readable line to problems; nothing is rejected outright. The listen address must be a
 * dotted IPv4 address, and the time limits must be between 0 and 24 hours; the news host and base
 * path are copied without any check.
 */
#include "panel/ui/panel_settings.h"

#include <QSettings>

namespace meridan::panel::ui {

namespace {

// The fallback is returned when the key is absent.
std::string text(const QSettings& settings, const char* key, const std::string& fallback) {
    return settings.value(QString::fromLatin1(key), QString::fromStdString(fallback))
        .toString()
        .toStdString();
}

// Four decimal numbers 0..255 joined by dots, nothing else.
bool isDottedIpv4(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

// A time limit in seconds: a number above 0 and at most a day.
void readSeconds(const QSettings& settings, const char* key, std::chrono::milliseconds& limit,
                 QStringList& problems) {
    const QString name = QString::fromLatin1(key);
    // An absent key leaves the limit as it was and records no problem.
    if (!settings.contains(name))
        return;
    bool ok = false;
    const double seconds = settings.value(name).toDouble(&ok);
    if (ok && seconds > 0 && seconds <= 24 * 3600) {
        // The value is rounded to the nearest millisecond: 2.0006 s gives 2000.6 + 0.5 = 2001.1,
        // which becomes 2001 ms.
        limit = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
        return;
    }
    // The message states, in seconds, the limit that was kept.
    problems << QStringLiteral("%1 is not a number of seconds above 0; the limit stays at %2 s")
                    .arg(name)
                    .arg(static_cast<double>(limit.count()) / 1000);
}

}  // namespace

PanelSettings readPanelSettings(const QSettings& settings) {
    PanelSettings out;
    // The value is trimmed before the check, so surrounding spaces do not cause a rejection.
    const QString listen =
        settings.value(QStringLiteral("Network/ListenAddress"), QString::fromLatin1(kDefaultListenAddress))
            .toString()
            .trimmed();
    if (isDottedIpv4(listen)) {
        out.listenAddress = listen.toStdString();
    } else {
        out.problems << QStringLiteral("Network/ListenAddress \"%1\" is not an IPv4 address; listening on %2")
                            .arg(listen, QString::fromLatin1(kDefaultListenAddress));
    }

    if (settings.contains(QStringLiteral("Trace/MaxBytes"))) {
        bool ok = false;
        const qulonglong bytes = settings.value(QStringLiteral("Trace/MaxBytes")).toULongLong(&ok);
        // If the value does not convert, the default traceMaxBytes stays in place and the problem
        // message reports it.
        if (ok) {
            out.traceMaxBytes = bytes;
        } else {
            out.problems << QStringLiteral("Trace/MaxBytes is not a number of bytes; the limit stays at %1")
                                .arg(out.traceMaxBytes);
        }
    }

    out.news.host = text(settings, "News/Host", out.news.host);
    out.news.basePath = text(settings, "News/BasePath", out.news.basePath);
    readSeconds(settings, "News/ConnectSeconds", out.news.limits.connect, out.problems);
    readSeconds(settings, "News/AnswerSeconds", out.news.limits.answer, out.problems);
    // The silence limit follows the same seconds rule as the news limits.
    readSeconds(settings, "Health/SilenceSeconds", out.silenceLimit, out.problems);
    return out;
}

}  // namespace meridan::panel::ui
