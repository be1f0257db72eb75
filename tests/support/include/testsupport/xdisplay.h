#pragma once
// A private X server with the test's own connection to it, for tests that create and inspect windows
// themselves. Link meridan_testsupport_x11.
#include <X11/Xlib.h>

#include "testsupport/xserver.h"

namespace meridan::testsupport {

class PrivateXDisplay {
  public:
    explicit PrivateXDisplay(int width = 800, int height = 600);
    ~PrivateXDisplay();
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    // The test's connection, or null when no server could be started.
    Display* display() const { return display_; }
    // ":N", for DISPLAY.
    const std::string& name() const { return server_.display(); }
    PrivateXServer& server() { return server_; }

  private:
    PrivateXServer server_;
    Display* display_ = nullptr;
};

}  // namespace meridan::testsupport
