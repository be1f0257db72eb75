#pragma once
// The rule editor's find and replace histories, kept in the user's profile (section "EDIT") from run to run.
#include <QStringList>

class QSettings;

namespace meridan::panel::ui {

inline constexpr int kMaxHistoryEntries = 100;

struct EditHistory {
    QStringList find;
    QStringList replace;
    friend bool operator==(const EditHistory&, const EditHistory&) = default;
};

// Reads "FINDSTRINGCOUNT" and "FINDSTRING<i>" for i below the count (at most 100), likewise
// "REPLACESTRINGCOUNT" and "REPLACESTRING<i>", from group "EDIT". Leading blanks are stripped and empty
// entries left out.
EditHistory readEditHistory(QSettings& settings);

// Writes the counts and the entries (at most 100 each) to group "EDIT"; entries of an earlier, longer list
// are removed so the profile holds exactly what the counts say.
void writeEditHistory(QSettings& settings, const EditHistory& history);

}  // namespace meridan::panel::ui
