#pragma once
// Message numbers of the dialog controls (the controls themselves are numbered by their dialogs).

#include <QEvent>

namespace meridan::controls {

// First number free for a window's own messages.
inline constexpr int kWmUser = 1024;

// Sent to an editable list to end its running edit; the event's accept flag says whether the
// editor's text is taken.
inline constexpr int kListEndEditMessage = kWmUser + 10;
inline constexpr QEvent::Type kListEndEditEvent = static_cast<QEvent::Type>(kListEndEditMessage);

}  // namespace meridan::controls
