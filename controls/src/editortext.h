#pragma once
// Moving a cell text into and out of an editor widget of any common kind.

#include <QString>
#include <QWidget>

namespace meridan::controls {

// Line edits, combo boxes (the matching item, or the edit text of an editable one), date and time
// editors (in their display format or the user's locale), spin boxes, text edits; any other widget
// through its user property.
void setEditorText(QWidget* editor, const QString& text);
QString editorText(const QWidget* editor);

}  // namespace meridan::controls
