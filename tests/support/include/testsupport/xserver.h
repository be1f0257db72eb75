#pragma once
// A private X server (Xvfb) for one test or suite, on a display number it picks itself. Stopped with the
// object; killed by the kernel with the test process.
#include <memory>
#include <string>

#include "testsupport/process.h"

namespace meridan::testsupport {

class PrivateXServer {
  public:
    // Whether Xvfb is installed (scripts/setup-deps installs it).
    static bool available();

    explicit PrivateXServer(int width = 1280, int height = 800);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether the server reported its display and listens.
    bool ok() const { return !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    const ChildProcess* process() const { return server_.get(); }
    // Ends the server now (for tests of what happens when the display goes away).
    void stop();

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

}  // namespace meridan::testsupport
