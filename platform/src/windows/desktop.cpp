// The Windows desktop behind the Desktop interface: the cursor, client coordinates of a real window, and
// top-level windows found by exact title and brought to the front.
#include <windows.h>

#include <string>

#include "platform/desktop.h"

namespace meridan::desktop {

namespace {

// Handles travel as 32-bit values; a 64-bit handle is the sign extension of its low half.
HWND handleOf(WindowId window) {
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(window)));
}

WindowId idOf(HWND window) {
    return static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(window));
}

struct TitleSearch {
    std::string_view title;
    HWND found = nullptr;
};

// Top-level windows come in stacking order, highest first, hidden ones included.
BOOL CALLBACK matchTitle(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TitleSearch*>(context);
    const int length = ::GetWindowTextLengthA(window);
    if (length != static_cast<int>(search->title.size()))
        return TRUE;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = ::GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
    if (text != search->title)
        return TRUE;
    search->found = window;
    return FALSE;
}

class WindowsDesktop final : public Desktop {
  public:
    std::optional<Point> pointerPosition() override {
        POINT p{};
        if (!::GetCursorPos(&p))
            return std::nullopt;
        return Point{p.x, p.y};
    }

    std::optional<Point> screenToClient(WindowId window, Point screen) override {
        const HWND handle = handleOf(window);
        POINT p{screen.x, screen.y};
        if (!::IsWindow(handle) || !::ScreenToClient(handle, &p))
            return std::nullopt;
        return Point{p.x, p.y};
    }

    // FindWindow compares titles without case; the contract is byte for byte.
    std::optional<WindowId> findTopLevelWindow(std::string_view title) override {
        TitleSearch search{title};
        ::EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            return std::nullopt;
        return idOf(search.found);
    }

    bool raiseWindow(WindowId window) override {
        const HWND handle = handleOf(window);
        if (!::IsWindow(handle))
            return false;
        const bool topmost = ::SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE) != 0;
        ::ShowWindow(handle, SW_SHOWNORMAL);
        return topmost;
    }
};

}  // namespace

std::unique_ptr<Desktop> openSystemDesktop() {
    return std::make_unique<WindowsDesktop>();
}

}  // namespace meridan::desktop
