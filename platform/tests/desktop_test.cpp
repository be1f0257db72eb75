/*
 * Checks the X11 Desktop, XDesktop, against a real X server. With no DISPLAY every call must fail.
 * The OnXServer fixture starts one private Xvfb display for the whole suite, skips when none can
 * be started, and gives each test a fresh XDesktop plus its own raw Xlib connection `d`, on which
 * the test builds and inspects windows. Top-level windows made through makeWindow are destroyed
 * after each test. No window manager runs, so windows keep the positions and stacking the tests
 * give them unless XDesktop changes them.
 */
#include "platform/desktop.h"

#include <gtest/gtest.h>
#include <poll.h>
// After GoogleTest: Xlib defines macros (None, Bool, Status) that clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "testsupport/process.h"
#include "testsupport/wait.h"
#include "testsupport/xdisplay.h"

using namespace meridan::desktop;
using meridan::testsupport::ChildOptions;
using meridan::testsupport::eventually;
using meridan::testsupport::onPath;
using meridan::testsupport::PrivateXDisplay;

namespace {

TEST(NoDisplay, EveryCallReportsFailure) {
    ::unsetenv("DISPLAY");
    XDesktop desktop;
    EXPECT_FALSE(desktop.connected());
    EXPECT_FALSE(desktop.pointerPosition());
    EXPECT_FALSE(desktop.screenToClient(1, {10, 10}));
    EXPECT_FALSE(desktop.findTopLevelWindow("Meridan Panel"));
    EXPECT_FALSE(desktop.raiseWindow(1));
}

class OnXServer : public testing::Test {
  protected:
    // The server is shared by every test of the suite and torn down once after the last one; each
    // test still gets its own XDesktop.
    static void SetUpTestSuite() { server = std::make_unique<PrivateXDisplay>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server->display())
            GTEST_SKIP() << "no Xvfb to run a private X server";
        d = server->display();
        desktop = std::make_unique<XDesktop>(server->name());
        // A test that cannot connect stops here, so no later step runs against a missing
        // connection.
        ASSERT_TRUE(desktop->connected());
    }
    void TearDown() override {
        // When SetUp skipped, `d` stays null and there is nothing to clean up.
        if (!d)
            return;
        // Only top-level windows are listed; destroying them also destroys their children. XSync
        // makes the server finish before the next test looks at the stacking order.
        for (Window w : created)
            XDestroyWindow(d, w);
        XSync(d, False);
    }

    Window makeWindow(int x, int y, unsigned width, unsigned height, unsigned border = 0,
                      Window parent = None) {
        // Border and background pixel are both 0; `parent` of None means a top-level window on the
        // default root.
        const Window w = XCreateSimpleWindow(d, parent == None ? DefaultRootWindow(d) : parent, x, y, width,
                                             height, border, 0, 0);
        if (parent == None)
            created.push_back(w);
        return w;
    }
    void setUtf8Title(Window w, const std::string& title) {
        // Sets the title only as _NET_WM_NAME in UTF8_STRING, with 8-bit format, so a lookup that
        // reads only WM_NAME would miss this window.
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
    }
    void setWmState(Window w, long state) {
        const Atom wmState = XInternAtom(d, "WM_STATE", False);
        // WM_STATE holds the state and an icon window, here None, as 32-bit items. A window
        // manager puts it on client windows, which lets a test mark a client inside a frame or an
        // iconic window.
        const long value[2] = {state, static_cast<long>(None)};
        XChangeProperty(d, w, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 2);
    }
    std::vector<Window> stacking() {
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        // XQueryTree lists the root's children from bottom to top, so back() of the result is the
        // topmost window. The list is copied out and then freed with XFree.
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        std::vector<Window> out(children, children + count);
        if (children)
            XFree(children);
        return out;
    }
    bool mapped(Window w) {
        XWindowAttributes a{};
        // IsViewable needs the window and all its ancestors to be mapped, so an unmapped or iconic
        // window reads as false.
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }
    bool movePointer(int x, int y) {
        ChildOptions options;
        // The child gets DISPLAY explicitly, so xdotool reaches the private server whatever the
        // test process's own environment holds.
        options.environment = {"DISPLAY=" + server->name()};
        return meridan::testsupport::runToEnd({"xdotool", "mousemove", std::to_string(x), std::to_string(y)},
                                              options) == 0;
    }

    static std::unique_ptr<PrivateXDisplay> server;
    Display* d = nullptr;
    std::unique_ptr<XDesktop> desktop;
    std::vector<Window> created;
};
std::unique_ptr<PrivateXDisplay> OnXServer::server;

TEST_F(OnXServer, PointerPositionFollowsThePointer) {
    if (!onPath("xdotool"))
        GTEST_SKIP() << "no xdotool";
    // Each position is set with xdotool and must be read back exactly, corners included.
    for (const Point p : {Point{123, 45}, Point{0, 0}, Point{799, 599}}) {
        ASSERT_TRUE(movePointer(p.x, p.y));
        EXPECT_EQ(desktop->pointerPosition(), p);
    }
}

TEST_F(OnXServer, ScreenToClientIsRelativeToTheAreaInsideTheBorder) {
    const Window plain = makeWindow(100, 50, 200, 100);
    const Window bordered = makeWindow(300, 200, 100, 100, 5);
    XMapWindow(d, plain);
    XMapWindow(d, bordered);
    const Window child = makeWindow(20, 30, 50, 50, 0, plain);
    XMapWindow(d, child);
    XSync(d, False);

    // `plain` has no border and sits at (100, 50), so the screen point (150, 70) becomes (150-100,
    // 70-50) = (50, 20). A point outside gives negative values: (10-100, 10-50) = (-90, -40).
    EXPECT_EQ(desktop->screenToClient(plain, {150, 70}), (Point{50, 20}));
    EXPECT_EQ(desktop->screenToClient(plain, {10, 10}), (Point{-90, -40})) << "outside the window";
    // The 5-pixel border moves the client origin from (300, 200) to (305, 205).
    EXPECT_EQ(desktop->screenToClient(bordered, {305, 205}), (Point{0, 0}));
    // A child's origin adds to its parent's: (100+20, 50+30) = (120, 80) is the child's (0, 0).
    EXPECT_EQ(desktop->screenToClient(child, {120, 80}), (Point{0, 0})) << "child window";
}

TEST_F(OnXServer, WindowThatDoesNotExistFailsWithoutEndingTheProcess) {
    const Window gone = makeWindow(0, 0, 10, 10);
    XDestroyWindow(d, gone);
    // The list is emptied so that TearDown does not destroy the window a second time.
    created.clear();
    XSync(d, False);
    EXPECT_FALSE(desktop->screenToClient(gone, {1, 1}));
    EXPECT_FALSE(desktop->raiseWindow(gone));
    // No window is expected to exist under this id; the call must fail rather than end the test
    // process.
    EXPECT_FALSE(desktop->screenToClient(0x7fffffff, {1, 1}));
    // The connection still works after the errors.
    EXPECT_TRUE(desktop->findTopLevelWindow("nothing by this name") == std::nullopt);
    // These calls succeeding shows that the server errors from the bad ids above did not break the
    // connection.
    EXPECT_TRUE(desktop->pointerPosition());
}

TEST_F(OnXServer, FindsTopLevelWindowsByExactTitle) {
    const Window panel = makeWindow(0, 0, 50, 50);
    // XStoreName sets WM_NAME, while `command` below gets only _NET_WM_NAME; both kinds of title
    // must be found.
    XStoreName(d, panel, "Meridan Panel");
    XMapWindow(d, panel);
    const Window command = makeWindow(0, 0, 50, 50);
    setUtf8Title(command, "KT_Command");
    XMapWindow(d, command);
    // Never mapped, yet the lookup must still find it.
    const Window hidden = makeWindow(0, 0, 50, 50);
    XStoreName(d, hidden, "Hidden Panel");
    // A window manager's frame: an untitled top-level window holding the application's window.
    const Window frame = makeWindow(0, 0, 60, 60);
    const Window framed = makeWindow(5, 5, 50, 50, 0, frame);
    XStoreName(d, framed, "Framed");
    // Only the inner client carries WM_STATE, and the lookup is expected to return it, not the
    // untitled frame.
    setWmState(framed, NormalState);
    XMapWindow(d, framed);
    XMapWindow(d, frame);
    // A child window with a title is not a top-level window.
    const Window inner = makeWindow(0, 0, 10, 10, 0, panel);
    XStoreName(d, inner, "Inner");
    XSync(d, False);

    // The last three lookups show the match is exact: no prefix, no case folding, and an empty
    // title never matches.
    EXPECT_EQ(desktop->findTopLevelWindow("Meridan Panel"), panel);
    EXPECT_EQ(desktop->findTopLevelWindow("KT_Command"), command);
    EXPECT_EQ(desktop->findTopLevelWindow("Hidden Panel"), hidden);
    EXPECT_EQ(desktop->findTopLevelWindow("Framed"), framed);
    EXPECT_EQ(desktop->findTopLevelWindow("Inner"), std::nullopt);
    EXPECT_EQ(desktop->findTopLevelWindow("Meridan"), std::nullopt);
    EXPECT_EQ(desktop->findTopLevelWindow("meridan panel"), std::nullopt);
    EXPECT_EQ(desktop->findTopLevelWindow(""), std::nullopt);
}

TEST_F(OnXServer, TitleSearchPrefersTheTopmostOfTwoNamesakes) {
    const Window lower = makeWindow(0, 0, 50, 50);
    // The later window starts above the earlier one, so the higher of two windows with equal
    // titles is returned. After XRaiseWindow the answer changes with the order.
    const Window upper = makeWindow(0, 0, 50, 50);
    XStoreName(d, lower, "Twin");
    XStoreName(d, upper, "Twin");
    XSync(d, False);
    EXPECT_EQ(desktop->findTopLevelWindow("Twin"), upper);
    XRaiseWindow(d, lower);
    XSync(d, False);
    EXPECT_EQ(desktop->findTopLevelWindow("Twin"), lower);
}

TEST_F(OnXServer, RaiseBringsAWindowToTheTopWithoutMovingIt) {
    const Window a = makeWindow(10, 20, 100, 100);
    const Window b = makeWindow(30, 40, 100, 100);
    XMapWindow(d, a);
    XMapWindow(d, b);
    XSync(d, False);
    // `b`, mapped later, is on top before the raise.
    ASSERT_EQ(stacking().back(), b);

    ASSERT_TRUE(desktop->raiseWindow(a));
    XSync(d, False);
    EXPECT_EQ(stacking().back(), a);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(d, a, &attributes));
    // Raising must restack the window without moving or resizing it.
    EXPECT_EQ(attributes.x, 10);
    EXPECT_EQ(attributes.y, 20);
    EXPECT_EQ(attributes.width, 100);
}

TEST_F(OnXServer, RaiseShowsHiddenAndMinimisedWindows) {
    const Window hidden = makeWindow(0, 0, 50, 50);
    const Window minimised = makeWindow(0, 0, 50, 50);
    // The iconic state is only recorded in WM_STATE; the window itself stays unmapped like
    // `hidden`.
    setWmState(minimised, IconicState);
    XSync(d, False);
    ASSERT_FALSE(mapped(hidden));

    EXPECT_TRUE(desktop->raiseWindow(hidden));
    EXPECT_TRUE(desktop->raiseWindow(minimised));
    XSync(d, False);
    EXPECT_TRUE(mapped(hidden));
    EXPECT_TRUE(mapped(minimised));
}

TEST_F(OnXServer, RaiseAsksTheWindowManagerToActivateTheWindow) {
    // The test connection watches the root window as a window manager would.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    const Window w = makeWindow(0, 0, 50, 50);
    XMapWindow(d, w);
    XSync(d, False);
    ASSERT_TRUE(desktop->raiseWindow(w));

    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    bool requested = false;
    // Events are drained until the activation request for `w` arrives or `eventually` gives up.
    ASSERT_TRUE(eventually([&] {
        while (XPending(d)) {
            XEvent event{};
            XNextEvent(d, &event);
            if (event.type == ClientMessage && event.xclient.message_type == active &&
                event.xclient.window == w)
                requested = true;
        }
        return requested;
    }));
    // Deselecting keeps root events from piling up on the shared connection after this test.
    XSelectInput(d, DefaultRootWindow(d), NoEventMask);
}

}  // namespace
