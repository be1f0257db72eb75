#pragma once
// Headers of other subsystems that declare their Qt signals with the plain keyword. The panel's windows build
// with QT_NO_KEYWORDS because the panel's logic uses "signals" as a name (a sound switch, a catalog), so the
// keyword is lent to these headers only.
#define signals Q_SIGNALS
#include "controls/listctrlex.h"
#include "platform/single_instance.h"
#undef signals
