/*
 * Opens an Xlib connection to a freshly started private X server and closes it before the server
 * is stopped.
 */
#include "testsupport/xdisplay.h"

namespace meridan::testsupport {

PrivateXDisplay::PrivateXDisplay(int width, int height) : server_(width, height) {
    if (server_.ok())
        display_ = XOpenDisplay(server_.display().c_str());
}

PrivateXDisplay::~PrivateXDisplay() {
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

}  // namespace meridan::testsupport
