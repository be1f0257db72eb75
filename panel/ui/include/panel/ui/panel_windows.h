#pragma once
// The secondary windows of this build of the panel, as the main window creates them.
#include "panel/ui/maindialog.h"

namespace meridan::panel::ui {

// The order panel, the automatic-switch panel and the trade dialog. Windows that later parts of the panel
// bring (session values, designer, engine editor, engines list, signal filters, rule editor) are not here
// yet: the controls that open them stay disabled.
WindowFactories panelWindows();

}  // namespace meridan::panel::ui
