// SPDX-License-Identifier: MIT
// The built viewer under a real window manager, openbox, in this test's own
// X server: the window must be mapped once, never unmapped, and taken over
// with its class. A manager reads the class only as it takes a window, so a
// class that comes late, or a window unmapped and mapped again to make the
// manager look once more, shows here.
//
// ZENDRITH_WINDOW_MANAGER names another manager to try by hand (icewm, twm,
// fluxbox ...); openbox's own record of the class is then not looked at.

#include "bench/wait_scale.h"
#include "bench/x_server.h"
#include "viewer_process.h"

// gtest before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "window_properties.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char *managerName() {
    const char *name = std::getenv("ZENDRITH_WINDOW_MANAGER");
    return name && *name ? name : "openbox";
}

// Asking after a window that is already gone is no reason to end the test,
// which is to fail as it should and clean up behind itself.
int ignoreError(Display * /*display*/, XErrorEvent * /*error*/) { return 0; }

// Only one client at a time may redirect the root's substructure: whoever
// does is the window manager. Asking the server what the root's clients have
// selected, rather than trying to select it, takes nothing from a manager
// that is starting.
bool managerHoldsTheRoot() {
    Display *probe = XOpenDisplay(nullptr);
    if (!probe)
        return false;
    XWindowAttributes root{};
    XGetWindowAttributes(probe, DefaultRootWindow(probe), &root);
    XCloseDisplay(probe);
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

// What the server told the clients that connected after the manager about
// the mapping of their own windows, window by window: the viewer's toolkit
// asks for its window's structure events from the moment it creates it, so
// every map and unmap of it is here. Helpers that the manager starts may
// connect too, with windows of their own.
struct Mapping {
    int maps = 0, unmaps = 0;
    Clock::time_point mapped; // as last mapped
};
std::map<unsigned long, Mapping> mappings;
// The server records only from the moment it says so, which can come after
// a window was mapped by a viewer started at once.
bool recording = false;

void noteEvent(XPointer /*closure*/, XRecordInterceptData *data) {
    if (data->category == XRecordStartOfData) {
        recording = true;
    } else if (data->category == XRecordFromServer) {
        const auto *event = reinterpret_cast<const xEvent *>(data->data);
        const int type = event->u.u.type & 0x7f;
        if (type == MapNotify && event->u.mapNotify.event == event->u.mapNotify.window) {
            Mapping &m = mappings[event->u.mapNotify.window];
            ++m.maps;
            m.mapped = Clock::now();
        } else if (type == UnmapNotify &&
                   event->u.unmapNotify.event == event->u.unmapNotify.window) {
            ++mappings[event->u.unmapNotify.window].unmaps;
        }
    }
    XRecordFreeData(data);
}

// The recorded window titled Zendrith, or 0.
Window viewerWindow(Display *display) {
    for (const auto &[window, mapping] : mappings)
        if (textProperty(display, window, XInternAtom(display, "WM_NAME", False)) == "Zendrith")
            return window;
    return 0;
}

// The window titled Zendrith anywhere in the tree, in a manager's frame or
// not, whether or not a map of it was recorded; 0 if there is none.
Window windowTitledZendrith(Display *display) {
    std::vector<Window> unseen{DefaultRootWindow(display)};
    while (!unseen.empty()) {
        const Window parent = unseen.back();
        unseen.pop_back();
        if (textProperty(display, parent, XInternAtom(display, "WM_NAME", False)) == "Zendrith")
            return parent;
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, parent, &root, &up, &children, &count) && children)
            unseen.insert(unseen.end(), children, children + count);
        XFree(children);
    }
    return 0;
}

// What the server and the manager show when no map of the viewer's window
// was recorded.
std::string whyNoMapWasRecorded(Display *display, ViewerProcess &manager) {
    std::string why;
    const Window window = windowTitledZendrith(display);
    XWindowAttributes attributes{};
    if (!window)
        why = "the server has no window titled Zendrith";
    else if (XGetWindowAttributes(display, window, &attributes))
        why = std::string("the server has the window, ") +
              (attributes.map_state == IsViewable     ? "viewable"
               : attributes.map_state == IsUnviewable ? "mapped in an unmapped frame"
                                                      : "unmapped");
    const int status = waitForExit(manager, std::chrono::seconds(0));
    return why +
           (status < 0 ? "; the manager runs"
                       : "; the manager ended with status " + std::to_string(status)) +
           "; it said:\n" + manager.output() + manager.errors();
}

// openbox splits its startup command into words as the shell does.
std::string shellQuoted(const std::string &word) {
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

long wmState(Display *display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    const Atom state = XInternAtom(display, "WM_STATE", False);
    XGetWindowProperty(display, window, state, 0, 1, False, state, &type, &format, &count,
                       &remaining, &data);
    const long value = data && count == 1 ? *reinterpret_cast<const long *>(data) : -1;
    XFree(data);
    return value;
}

TEST(UnderAWindowManager, WindowIsMappedOnceAndTakenOverWithItsClass) {
    startPrivateXServer();
    XSetErrorHandler(ignoreError);
    // The manager keeps its session files in a cache folder of the test's
    // own, not in the user's home.
    const TemporaryFolder cache("cache");
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // openbox redirects the root's substructure early in its start, long
    // before it handles a request. A map request that comes in between can
    // be read into openbox's own queue while it waits for a timestamp, and
    // its event loop then sleeps on the connection with the request still
    // queued: the window stays unmapped until some other event wakes it. A
    // slow start loses that race, as in a package build: with
    // SOURCE_DATE_EPOCH set, fontconfig writes the cache of a font folder
    // newer than that time with the older time, which then never matches the
    // folder, so each start scans the folder again. So the viewer starts
    // once openbox has run its startup command, which it does as it enters
    // its event loop; another manager is taken as started once it holds the
    // root.
    const bool openbox = std::string(managerName()) == "openbox";
    const std::string started = cache.path() + "/started";
    ViewerProcess manager =
        openbox ? startViewer({managerName(), "--startup", "touch " + shellQuoted(started)})
                : startViewer({managerName()});
    const auto hasStarted = [&] {
        return openbox ? access(started.c_str(), F_OK) == 0 : managerHoldsTheRoot();
    };
    const Deadline managerDeadline(std::chrono::seconds(60));
    while (!hasStarted() && waitForExit(manager, std::chrono::seconds(0)) < 0 &&
           !managerDeadline.passed())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!hasStarted()) {
        const int status = waitForExit(manager, std::chrono::seconds(0));
        const std::string said = manager.output() + manager.errors();
        if (status == 127)
            GTEST_SKIP() << managerName() << " is not installed (Debian package openbox)";
        FAIL() << managerName() << " did not finish starting within " << managerDeadline.allowed()
               << " (status " << status << "); it said:\n"
               << said;
    }

    // The record is of clients that connect from now on: the viewer alone.
    Display *control = XOpenDisplay(nullptr);
    Display *recorded = XOpenDisplay(nullptr);
    ASSERT_TRUE(control && recorded);
    XRecordRange *range = XRecordAllocRange();
    range->delivered_events = {UnmapNotify, MapNotify};
    XRecordClientSpec clients = XRecordFutureClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    ASSERT_NE(context, 0u) << "the X server does not record (RECORD extension)";
    XFree(range);
    XSync(control, False);
    ASSERT_TRUE(XRecordEnableContextAsync(recorded, context, noteEvent, nullptr));
    const auto record = [&](std::chrono::milliseconds span) {
        for (const auto end = Clock::now() + span; Clock::now() < end;) {
            XRecordProcessReplies(recorded);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    const Deadline recordDeadline(std::chrono::seconds(60));
    while (!recording && !recordDeadline.passed())
        record(std::chrono::milliseconds(5));
    ASSERT_TRUE(recording) << "the X server did not begin to record within "
                           << recordDeadline.allowed();

    const auto start = Clock::now();
    ViewerProcess viewer = startViewer({ZENDRITH_EXE});
    // Generous for a first start of the software renderer on a busy machine;
    // then three seconds more (scaled too), in which a manager that withdraws, re-maps or
    // drops the window has long done so.
    Window window = 0;
    const Deadline deadline(std::chrono::seconds(120));
    for (; !window && !deadline.passed() && waitForExit(viewer, std::chrono::seconds(0)) < 0;
         window = viewerWindow(control))
        record(std::chrono::milliseconds(20));
    ASSERT_NE(window, 0u) << "no map of a window titled Zendrith was recorded within "
                          << deadline.allowed()
                          << "; the viewer's "
                             "status "
                          << waitForExit(viewer, std::chrono::seconds(0)) << "; standard error:\n"
                          << viewer.errors() << "\n"
                          << whyNoMapWasRecorded(control, manager);
    const Mapping &mapping = mappings[window];
    record(std::chrono::milliseconds(static_cast<long>(3000 * waitScale())));
    std::printf("mapped %d times, the last %.1f ms after the viewer was started\n", mapping.maps,
                std::chrono::duration<double, std::milli>(mapping.mapped - start).count());
    XRecordDisableContext(control, context);
    XRecordFreeContext(control, context);
    XSync(control, False);

    EXPECT_EQ(mapping.maps, 1);
    EXPECT_EQ(mapping.unmaps, 0);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(control, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(wmState(control, window), NormalState);
    if (std::string(managerName()) == "openbox") {
        // What openbox read as it took the window over; it does not follow
        // a class set later.
        EXPECT_EQ(textProperty(control, window, XInternAtom(control, "_OB_APP_CLASS", False)),
                  "Zendrith");
        EXPECT_EQ(textProperty(control, window, XInternAtom(control, "_OB_APP_NAME", False)),
                  "zendrith");
    }
    EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(0)), -1) << viewer.errors();
    XCloseDisplay(recorded);
    XCloseDisplay(control);
}

} // namespace
