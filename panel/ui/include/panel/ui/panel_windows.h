#pragma once
// The secondary windows of this build of the panel, as the main window creates them.
#include "panel/ui/maindialog.h"

namespace meridan::panel::ui {

// The order panel, the automatic-switch panel, the trade dialog, the designer with its Rules tab and the
// stand-alone rule editor. Windows without a factory here cannot be opened: the controls that open them stay
// disabled.
WindowFactories panelWindows();

}  // namespace meridan::panel::ui
