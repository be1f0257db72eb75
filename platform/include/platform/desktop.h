#pragma once
// The desktop: pointer position, coordinates relative to a window, top-level windows found by title and
// brought to the front. On Linux as the X server shows it; without a display every call reports failure.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace meridan::desktop {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// An X window id (XIDs are 29 bits), or on Windows a window handle (HWND values are significant in their
// low 32 bits, which is how 32- and 64-bit programs pass them to each other).
using WindowId = std::uint32_t;

class Desktop {
  public:
    virtual ~Desktop() = default;
    // Pointer position in screen (root window) coordinates.
    virtual std::optional<Point> pointerPosition() = 0;
    // `screen` converted to coordinates relative to the window's client area (inside its border).
    virtual std::optional<Point> screenToClient(WindowId window, Point screen) = 0;
    // The top-level window highest in the stacking order whose title is exactly `title` (byte for byte).
    // Hidden and minimised windows count. Under a window manager the application's own window is found, not
    // the manager's frame.
    virtual std::optional<WindowId> findTopLevelWindow(std::string_view title) = 0;
    // Maps the window if it is hidden or minimised, raises it to the top and asks the window manager to
    // activate it (on Windows: makes it topmost and shows it in its normal state). Position and size stay as
    // they are.
    virtual bool raiseWindow(WindowId window) = 0;
};

// The desktop of the system the program runs on, with a connection of its own: the X display named by
// $DISPLAY on Linux, the Windows desktop of the calling process in the Windows build. One object must not be
// used from two threads at once.
std::unique_ptr<Desktop> openSystemDesktop();

// Xlib implementation with a connection of its own, opened by the constructor. Calls that name a window
// that does not exist fail instead of ending the process (X errors are caught per call), and so does every
// call once the X server has gone away, also when it goes in the middle of a call. One object must not be
// used from two threads at once.
class XDesktop final : public Desktop {
  public:
    // displayName: as for XOpenDisplay; empty means $DISPLAY.
    explicit XDesktop(const std::string& displayName = {});
    ~XDesktop() override;
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool connected() const { return impl_ != nullptr; }

    std::optional<Point> pointerPosition() override;
    std::optional<Point> screenToClient(WindowId window, Point screen) override;
    std::optional<WindowId> findTopLevelWindow(std::string_view title) override;
    bool raiseWindow(WindowId window) override;

  private:
    struct Impl;  // the Xlib connection, kept out of this header so its users need no Xlib headers
    std::unique_ptr<Impl> impl_;
};

}  // namespace meridan::desktop
