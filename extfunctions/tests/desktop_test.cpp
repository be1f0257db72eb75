/*
 * Drives the exported pointer and panel calls through the loaded library against private X
 * servers. Xlib is used directly to build windows and inspect their state, and xdotool places the
 * pointer. ExtDesktop shares one private display across its tests, points DISPLAY at it before
 * each test and destroys the windows that test made; ExtWinExec reuses that fixture for a table of
 * panel cases. ExtLostDisplay starts a fresh server behind a relay for every cut point: it first
 * counts how many pieces of requests a whole call sends, then kills the server at each piece in
 * turn. Tests skip rather than fail when Xvfb or xdotool is missing.
 */
#include "extfunctions/MR_ExtFunctions.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool, Status) that clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <memory>
#include <thread>

#include "support.h"
#include "testsupport/relay.h"
#include "testsupport/xdisplay.h"
#include "testsupport/xserver.h"

using namespace extfunctions_test;
using meridan::testsupport::PrivateXDisplay;
using meridan::testsupport::PrivateXServer;
using meridan::testsupport::StreamRelay;

namespace {

class ExtDesktop : public testing::Test {
  protected:
    // One display serves the whole suite; one that could not be started shows as a null display(),
    // and every test then skips in SetUp.
    static void SetUpTestSuite() { server = std::make_unique<PrivateXDisplay>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server->display())
            GTEST_SKIP() << "no Xvfb to run a private X server";
        // The library opens its own connection from DISPLAY on each call, so setting it here makes
        // the library and this fixture see the same windows.
        d = server->display();
        ::setenv("DISPLAY", server->name().c_str(), 1);
    }
    void TearDown() override {
        if (!d)
            return;
        // Only windows still listed in created are destroyed, so a test that destroys one itself
        // must pop it first. XSync makes the server carry out the destroys before the next test
        // lists windows.
        for (Window w : created)
            XDestroyWindow(d, w);
        XSync(d, False);
    }

    Window makeWindow(const char* title, int x, int y, unsigned width, unsigned height, unsigned border = 0) {
        // The parent is the root, so the window is top-level and can be found by title; it starts
        // unmapped, and border is the border width that shifts the client origin.
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, border, 0, 0);
        if (title)
            XStoreName(d, w, title);
        created.push_back(w);
        return w;
    }
    // XQueryTree lists the root's children bottom to top, so back() is the topmost window; the
    // array belongs to Xlib and is released with XFree.
    std::vector<Window> stacking() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        std::vector<Window> out(children, children + count);
        if (children)
            XFree(children);
        return out;
    }
    bool viewable(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }
    bool movePointer(int x, int y) {
        return meridan::testsupport::runToEnd({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}) ==
               0;
    }

    static std::unique_ptr<PrivateXDisplay> server;
    Library library;
    Display* d = nullptr;
    std::vector<Window> created;
};
std::unique_ptr<PrivateXDisplay> ExtDesktop::server;

TEST_F(ExtDesktop, CursorPositionFollowsThePointer) {
    if (!onPath("xdotool"))
        GTEST_SKIP() << "no xdotool";
    for (const auto& [x, y] : {std::pair{123, 45}, {0, 0}, {799, 599}}) {
        ASSERT_TRUE(movePointer(x, y));
        // Filled with -1 so that a call that writes nothing cannot pass.
        std::int32_t point[2] = {-1, -1};
        EXPECT_NE(library.getCursorPos(point), 0);
        EXPECT_EQ(point[0], x);
        EXPECT_EQ(point[1], y);
    }
}

TEST_F(ExtDesktop, ScreenToClientGivesThePointerInsideTheWindow) {
    if (!onPath("xdotool"))
        GTEST_SKIP() << "no xdotool";
    const Window plain = makeWindow("Chart", 100, 50, 200, 100);
    const Window bordered = makeWindow("Bordered", 300, 200, 100, 100, 5);
    XMapWindow(d, plain);
    XMapWindow(d, bordered);
    XSync(d, False);
    ASSERT_TRUE(movePointer(150, 70));

    struct Case {
        Window window;
        std::int32_t x, y;
    };
    // Client position = pointer minus window position minus border width: for plain (150 - 100, 70
    // - 50) = (50, 20); for bordered, at (300, 200) with border 5, (150 - 305, 70 - 205) = (-155,
    // -135), so a pointer outside the window still gets client coordinates.
    for (const Case c : {Case{plain, 50, 20}, Case{bordered, -155, -135}}) {
        std::int32_t point[2] = {9999, -9999};  // not used by the call
        EXPECT_NE(library.screenToClient(static_cast<MT4_Window>(c.window), point), 0);
        EXPECT_EQ(point[0], c.x);
        EXPECT_EQ(point[1], c.y);
    }

    // A window that is gone: failure, and the point is the screen position.
    const Window gone = makeWindow(nullptr, 0, 0, 10, 10);
    XDestroyWindow(d, gone);
    // Removed from created so that TearDown does not destroy it a second time.
    created.pop_back();
    XSync(d, False);
    std::int32_t point[2] = {1, 1};
    EXPECT_EQ(library.screenToClient(static_cast<MT4_Window>(gone), point), 0);
    // cursorInWindow writes the screen position before asking the window, so the failed call
    // leaves (150, 70).
    EXPECT_EQ(point[0], 150);
    EXPECT_EQ(point[1], 70);
    EXPECT_NE(library.getCursorPos(point), 0) << "the process and its X use go on after the error";
}

TEST_F(ExtDesktop, CallsFromManyThreadsAtOnce) {
    if (!onPath("xdotool"))
        GTEST_SKIP() << "no xdotool";
    const Window chart = makeWindow("Chart", 40, 30, 300, 300);
    XMapWindow(d, chart);
    XSync(d, False);
    ASSERT_TRUE(movePointer(240, 130));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Even threads ask the screen position, odd ones the client position: 6 threads of 20 calls,
    // each call on its own connection. Chart at (40, 30) puts the pointer (240, 130) at client
    // (200, 100).
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                std::int32_t point[2] = {0, 0};
                if (t % 2 == 0) {
                    if (!library.getCursorPos(point) || point[0] != 240 || point[1] != 130)
                        ++wrong;
                } else if (!library.screenToClient(static_cast<MT4_Window>(chart), point) ||
                           point[0] != 200 || point[1] != 100) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// One row of the panel table: which windows exist before the call, and whether the panel program
// must have been started.
struct PanelCase {
    const char* label;
    bool panelWindow;    // a window titled "Meridan Panel" exists
    bool commandWindow;  // a window titled "KT_Command" exists (hidden, below another window)
    bool started;
};
// Lets GoogleTest name a case by its label instead of printing its bytes.
void PrintTo(const PanelCase& c, std::ostream* out) {
    *out << c.label;
}

class ExtWinExec : public ExtDesktop, public testing::WithParamInterface<PanelCase> {};

TEST_P(ExtWinExec, StartsThePanelOnlyWhenItsWindowIsMissingAndRaisesItsCommandWindow) {
    const PanelCase& c = GetParam();
    PanelProgramDir panel;
    if (c.panelWindow)
        XMapWindow(d, makeWindow("Meridan Panel", 0, 0, 400, 300));
    Window command = 0;
    // The command window is created but never mapped, and cover, mapped afterwards, lies above it:
    // raising must both show it and put it on top.
    if (c.commandWindow)
        command = makeWindow("KT_Command", 10, 20, 300, 200);
    const Window cover = makeWindow("Chart", 0, 0, 800, 600);
    XMapWindow(d, cover);
    XSync(d, False);

    // The first argument is not used by the call, so any value will do.
    EXPECT_EQ(library.winExec(12345, panel.path().c_str()), 1);

    EXPECT_EQ(panel.isRunning(), c.started);
    if (c.started) {
        EXPECT_EQ(panel.starts(), std::vector<std::string>{panel.path().string()})
            << "started once, in its folder";
    }
    if (c.commandWindow) {
        EXPECT_TRUE(viewable(command));
        EXPECT_EQ(stacking().back(), command) << "on top of the stacking order";
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(d, command, &a));
        // Raising only maps and restacks; the geometry given at creation must stay.
        EXPECT_EQ(std::tuple(a.x, a.y, a.width, a.height), std::tuple(10, 20, 300, 200))
            << "neither moved nor resized";
    } else {
        EXPECT_EQ(stacking().back(), cover) << "nothing else raised";
    }
}

// Both answers to whether the panel window exists, each with and without a command window: a start
// happens exactly when the panel window is missing, and raising exactly when the command window
// exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtWinExec,
    testing::Values(PanelCase{"panel_running", true, true, false},
                    PanelCase{"panel_running_without_command_window", true, false, false},
                    PanelCase{"no_panel", false, false, true},
                    PanelCase{"no_panel_but_command_window", false, true, true}),
    [](const testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.label); });

// An X server that goes away in the middle of a call: Xlib's own handling would end the terminal's whole
// process; the call must only fail. The calls reach the server through a relay that kills it when the
// call's n-th piece of requests arrives, for every n a whole call sends.
struct LostCase {
    const char* label;
    std::int32_t (*call)(Library& library, const fs::path& panelFolder);
    std::int32_t failure;
};
void PrintTo(const LostCase& c, std::ostream* out) {
    *out << c.label;
}

class ExtLostDisplay : public testing::TestWithParam<LostCase> {
  protected:
    // DISPLAY naming the relay's port (display number = port - 6000, reached over TCP).
    static bool useRelay(const StreamRelay& relay) {
        if (!relay.ok() || relay.port() <= 6000)
            return false;
        ::setenv("DISPLAY", ("127.0.0.1:" + std::to_string(relay.port() - 6000)).c_str(), 1);
        return true;
    }
    static std::string socketOf(const PrivateXServer& server) {
        // A display named ":N" listens on socket XN in the X11 socket directory; the relay
        // forwards the TCP client to it.
        return "/tmp/.X11-unix/X" + server.display().substr(1);
    }

    Library library;
    PanelProgramDir panel;
};

TEST_P(ExtLostDisplay, AServerKilledDuringTheCallGivesTheFailureResult) {
    if (!PrivateXServer::available())
        GTEST_SKIP() << "no Xvfb to run a private X server";
    const LostCase& c = GetParam();
    // Counted on an unharmed server first, so the loop below tries every piece a complete call
    // sends.
    int whole = 0;
    {
        PrivateXServer server;
        ASSERT_TRUE(server.ok());
        StreamRelay relay(socketOf(server));
        ASSERT_TRUE(useRelay(relay));
        c.call(library, panel.path());
        whole = relay.pieces();
    }
    ASSERT_GE(whole, 2) << "the connection and at least one request";
    for (int cut = 1; cut <= whole; ++cut) {
        PrivateXServer server;
        ASSERT_TRUE(server.ok());
        std::atomic<bool> killed{false};
        // Pieces before cut pass; at piece cut the server is stopped and the piece dropped, so the
        // call loses its server exactly there.
        StreamRelay relay(socketOf(server), [&](int piece) {
            if (piece < cut)
                return true;
            server.stop();
            killed = true;
            return false;
        });
        ASSERT_TRUE(useRelay(relay));
        const std::int32_t result = c.call(library, panel.path());
        // The last piece closes the connection once the call has its answers: that result stands.
        if (cut < whole) {
            EXPECT_EQ(result, c.failure) << "server killed at piece " << cut << " of " << whole;
        }
        // killed shows that the call really sent its cut-th piece, so no cut was left untried.
        EXPECT_TRUE(killed) << "the call reached piece " << cut;
    }
    // The process goes on, and so does the library on a server that stays.
    PrivateXServer server;
    // The same Library on a server that stays must still answer: none of the lost connections left
    // the process or the library unusable.
    ASSERT_TRUE(server.ok());
    ::setenv("DISPLAY", server.display().c_str(), 1);
    std::int32_t point[2] = {-1, -1};
    EXPECT_NE(library.getCursorPos(point), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ExtLostDisplay,
    testing::Values(LostCase{"cursor_position",
                             [](Library& l, const fs::path&) {
                                 std::int32_t point[2] = {0, 0};
                                 return l.getCursorPos(point);
                             },
                             0},
                    // Without an answer no panel window is found: the panel is started, and the result is
                    // always 1.
                    LostCase{"start_or_raise_panel",
                             [](Library& l, const fs::path& folder) { return l.winExec(0, folder.c_str()); },
                             1}),
    [](const testing::TestParamInfo<LostCase>& info) { return std::string(info.param.label); });

}  // namespace
