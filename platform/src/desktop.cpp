#include "platform/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace meridan::desktop {

namespace {

// Xlib reports protocol errors through one process-wide handler whose default ends the process, and a broken
// connection (the X server went away) through a process-wide I/O error handler that ends it too. While one
// of our calls runs, both kinds of error on our connection are caught instead; errors on other connections
// go on to whatever handlers were installed before. Each connection also has an exit handler of its own that
// marks it lost, so that Xlib returns to the call (which then fails) instead of ending the process.
std::mutex trapMutex;
Display* trapDisplay = nullptr;
int trapError = 0;
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIoHandler = nullptr;

int recordError(Display* display, XErrorEvent* event) {
    if (display == trapDisplay) {
        if (trapError == 0)
            trapError = event->error_code;
        return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

// XOpenDisplay sends its first requests before a connection can have an exit handler of its own, so a server
// that goes away right then would end the process. While a thread opens a connection, an I/O error on that
// thread jumps back out of XOpenDisplay (only Xlib's C frames lie between); the half-open connection is given
// up, its socket closed.
thread_local std::jmp_buf* openingJump = nullptr;
thread_local Display* brokenWhileOpening = nullptr;

int quietIoError(Display* display) {
    if (openingJump != nullptr) {
        brokenWhileOpening = display;
        std::longjmp(*openingJump, 1);
    }
    if (display == trapDisplay)
        return 0;  // the connection's exit handler marks it lost; the call fails
    return previousIoHandler ? previousIoHandler(display) : 0;
}

Display* openDisplay(const char* name) {
    const std::lock_guard lock(trapMutex);
    previousIoHandler = XSetIOErrorHandler(quietIoError);
    Display* volatile display = nullptr;
    std::jmp_buf jump;
    if (setjmp(jump) == 0) {
        openingJump = &jump;
        display = XOpenDisplay(name);
    } else if (brokenWhileOpening != nullptr) {
        ::close(ConnectionNumber(brokenWhileOpening));
    }
    openingJump = nullptr;
    brokenWhileOpening = nullptr;
    XSetIOErrorHandler(previousIoHandler);
    previousIoHandler = nullptr;
    return display;
}

void markLost(Display*, void* lost) {
    *static_cast<bool*>(lost) = true;
}

// Holds the trap for one connection: its I/O errors are caught while the object lives.
class IoTrap {
  public:
    explicit IoTrap(Display* display) : lock_(trapMutex) {
        trapDisplay = display;
        previousIoHandler = XSetIOErrorHandler(quietIoError);
    }
    ~IoTrap() {
        XSetIOErrorHandler(previousIoHandler);
        previousIoHandler = nullptr;
        trapDisplay = nullptr;
    }
    IoTrap(const IoTrap&) = delete;
    IoTrap& operator=(const IoTrap&) = delete;

  private:
    std::lock_guard<std::mutex> lock_;
};

// Catches protocol errors and I/O errors on one connection while the object lives.
class ErrorTrap {
  public:
    ErrorTrap(Display* display, const bool& lost) : io_(display), display_(display), lost_(lost) {
        sync();  // errors of earlier requests are not ours to catch
        trapError = 0;
        previousHandler = XSetErrorHandler(recordError);
    }
    ~ErrorTrap() {
        sync();
        XSetErrorHandler(previousHandler);
        previousHandler = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // True when no error arrived for the requests made so far and the connection still stands.
    bool clean() {
        sync();
        return trapError == 0 && !lost_;
    }

  private:
    // Waits for the answers to the requests sent so far; nothing to wait for when every one is answered, so a
    // call whose answers are in sends nothing more.
    void sync() {
        if (!lost_ && LastKnownRequestProcessed(display_) + 1 != NextRequest(display_))
            XSync(display_, False);
    }

    IoTrap io_;
    Display* display_;
    const bool& lost_;
};

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p)
            XFree(p);
    }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// Search depth below a top-level window when looking for the application window inside a frame.
constexpr int kMaxFrameDepth = 4;

}  // namespace

struct XDesktop::Impl {
    Display* display = nullptr;
    // The connection broke (the X server went away): every later call fails without asking it.
    bool lost = false;
    Atom wmState = None;
    Atom netWmName = None;
    Atom utf8String = None;
    Atom netActiveWindow = None;
    Atom netWmState = None;
    Atom netWmStateHidden = None;

    ~Impl() {
        if (display) {
            const IoTrap trap(display);
            XCloseDisplay(display);
        }
    }

    std::optional<std::vector<unsigned char>> property(Window w, Atom name, Atom type) const {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* raw = nullptr;
        if (XGetWindowProperty(display, w, name, 0, 1 << 16, False, type, &actualType, &format, &count,
                               &after, &raw) != Success) {
            return std::nullopt;
        }
        XPtr<unsigned char> data(raw);
        if (actualType == None || (type != AnyPropertyType && actualType != type))
            return std::nullopt;
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        return std::vector<unsigned char>(raw, raw + count * unit);
    }

    bool hasWmState(Window w) const { return property(w, wmState, wmState).has_value(); }

    std::optional<std::string> title(Window w) const {
        if (auto utf8 = property(w, netWmName, utf8String))
            return std::string(utf8->begin(), utf8->end());
        XTextProperty text{};
        if (!XGetWMName(display, w, &text) || !text.value)
            return std::nullopt;
        XPtr<unsigned char> value(text.value);
        return std::string(reinterpret_cast<const char*>(text.value), text.nitems);
    }

    std::vector<Window> children(Window w) const {
        Window root = None;
        Window parent = None;
        Window* raw = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, w, &root, &parent, &raw, &count))
            return {};
        XPtr<Window> list(raw);
        return std::vector<Window>(raw, raw + count);
    }

    // The application window a top-level window stands for: itself when it carries WM_STATE or no window
    // below it does, else the first window with WM_STATE below it (inside a window manager's frame).
    Window clientOf(Window topLevel) const {
        if (hasWmState(topLevel))
            return topLevel;
        std::deque<std::pair<Window, int>> pending{{topLevel, 0}};
        while (!pending.empty()) {
            const auto [w, depth] = pending.front();
            pending.pop_front();
            if (depth > 0 && hasWmState(w))
                return w;
            if (depth < kMaxFrameDepth) {
                for (Window c : children(w))
                    pending.emplace_back(c, depth + 1);
            }
        }
        return topLevel;
    }

    bool minimised(Window w) const {
        if (auto state = property(w, wmState, wmState); state && state->size() >= sizeof(long)) {
            long value = 0;
            std::copy_n(state->data(), sizeof(long), reinterpret_cast<unsigned char*>(&value));
            if (value == IconicState)
                return true;
        }
        if (auto states = property(w, netWmState, XA_ATOM)) {
            const std::size_t n = states->size() / sizeof(long);
            for (std::size_t i = 0; i < n; ++i) {
                long atom = 0;
                std::copy_n(states->data() + i * sizeof(long), sizeof(long),
                            reinterpret_cast<unsigned char*>(&atom));
                if (static_cast<Atom>(atom) == netWmStateHidden)
                    return true;
            }
        }
        return false;
    }
};

std::unique_ptr<Desktop> openSystemDesktop() {
    return std::make_unique<XDesktop>();
}

XDesktop::XDesktop(const std::string& displayName) {
    Display* display = openDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display)
        return;
    impl_ = std::make_unique<Impl>();
    impl_->display = display;
    XSetIOErrorExitHandler(display, markLost, &impl_->lost);
    const ErrorTrap trap(display, impl_->lost);
    impl_->wmState = XInternAtom(display, "WM_STATE", False);
    impl_->netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    impl_->utf8String = XInternAtom(display, "UTF8_STRING", False);
    impl_->netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    impl_->netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    impl_->netWmStateHidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
}

XDesktop::~XDesktop() = default;

std::optional<Point> XDesktop::pointerPosition() {
    if (!impl_ || impl_->lost)
        return std::nullopt;
    Display* d = impl_->display;
    ErrorTrap trap(d, impl_->lost);
    Window root = None;
    Window child = None;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    // False only means the pointer is on another screen; its position on that screen's root still holds.
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    if (!trap.clean() || root == None)
        return std::nullopt;
    return Point{rootX, rootY};
}

std::optional<Point> XDesktop::screenToClient(WindowId window, Point screen) {
    if (!impl_ || impl_->lost)
        return std::nullopt;
    Display* d = impl_->display;
    ErrorTrap trap(d, impl_->lost);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, window, &attributes) || !trap.clean())
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    const Bool sameScreen =
        XTranslateCoordinates(d, attributes.root, window, screen.x, screen.y, &x, &y, &child);
    if (!sameScreen || !trap.clean())
        return std::nullopt;
    return Point{x, y};
}

std::optional<WindowId> XDesktop::findTopLevelWindow(std::string_view title) {
    if (!impl_ || impl_->lost)
        return std::nullopt;
    Display* d = impl_->display;
    ErrorTrap trap(d, impl_->lost);  // windows may vanish while they are looked at; those are skipped
    for (int s = 0; s < ScreenCount(d); ++s) {
        const auto topLevels = impl_->children(RootWindow(d, s));
        for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
            const Window client = impl_->clientOf(*it);
            const auto name = impl_->title(client);
            if (name && *name == title)
                return static_cast<WindowId>(client);
        }
    }
    return std::nullopt;
}

bool XDesktop::raiseWindow(WindowId window) {
    if (!impl_ || impl_->lost)
        return false;
    Display* d = impl_->display;
    ErrorTrap trap(d, impl_->lost);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, window, &attributes) || !trap.clean())
        return false;
    if (attributes.map_state == IsUnmapped || impl_->minimised(window))
        XMapRaised(d, window);
    XRaiseWindow(d, window);

    // A window manager decides about focus and stacking of managed windows; this is the standard request.
    // Source 2 (a pager) asks on the user's behalf, which managers honour over focus-stealing prevention.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = impl_->netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    XSendEvent(d, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return trap.clean();
}

}  // namespace meridan::desktop
