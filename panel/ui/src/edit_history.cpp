/*
 * Reads and writes the rule editor's find and replace histories in the EDIT group of QSettings.
 * Each list is stored as a count key plus numbered entry keys, and neither reading nor writing
 * goes beyond kMaxHistoryEntries.
 */
#include "panel/ui/edit_history.h"

#include <QSettings>

namespace meridan::panel::ui {

namespace {

QStringList readList(QSettings& settings, const QString& countKey, const QString& entryKey) {
    bool ok = false;
    // A count that is not a number sets ok to false and reads no entries. A larger count is cut to
    // the cap, and a negative count reads nothing.
    const int count = std::min(settings.value(countKey, 0).toInt(&ok), kMaxHistoryEntries);
    QStringList list;
    for (int i = 0; ok && i < count; ++i) {
        QString entry = settings.value(entryKey.arg(i)).toString();
        // Leading spaces and tabs are stripped. Entries that are empty after that are skipped, so
        // the list can be shorter than the count.
        qsizetype blanks = 0;
        while (blanks < entry.size() && (entry[blanks] == u' ' || entry[blanks] == u'\t'))
            ++blanks;
        entry.remove(0, blanks);
        if (!entry.isEmpty())
            list.append(entry);
    }
    return list;
}

void writeList(QSettings& settings, const QString& countKey, const QString& entryKey,
               const QStringList& list) {
    // Only the first kMaxHistoryEntries entries are written.
    const int count = static_cast<int>(std::min<qsizetype>(list.size(), kMaxHistoryEntries));
    settings.setValue(countKey, count);
    for (int i = 0; i < count; ++i)
        settings.setValue(entryKey.arg(i), list[i]);
    // Removes stale entries from count upwards until the first missing index; writing 2 entries
    // over 5 earlier ones removes indices 2, 3 and 4.
    for (int i = count; settings.contains(entryKey.arg(i)); ++i)
        settings.remove(entryKey.arg(i));
}

}  // namespace

EditHistory readEditHistory(QSettings& settings) {
    settings.beginGroup(QStringLiteral("EDIT"));
    EditHistory history;
    history.find = readList(settings, QStringLiteral("FINDSTRINGCOUNT"), QStringLiteral("FINDSTRING%1"));
    history.replace =
        readList(settings, QStringLiteral("REPLACESTRINGCOUNT"), QStringLiteral("REPLACESTRING%1"));
    settings.endGroup();
    return history;
}

void writeEditHistory(QSettings& settings, const EditHistory& history) {
    settings.beginGroup(QStringLiteral("EDIT"));
    writeList(settings, QStringLiteral("FINDSTRINGCOUNT"), QStringLiteral("FINDSTRING%1"), history.find);
    writeList(settings, QStringLiteral("REPLACESTRINGCOUNT"), QStringLiteral("REPLACESTRING%1"),
              history.replace);
    settings.endGroup();
    // sync writes to storage now instead of waiting for the QSettings object to be destroyed.
    settings.sync();
}

}  // namespace meridan::panel::ui
