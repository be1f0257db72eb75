#include "platform/platform.h"

namespace meridan::messaging::platform {

// Socket calls here report Windows Sockets numbers already.
int winsockError(int systemError) {
    return systemError;
}

}  // namespace meridan::messaging::platform
