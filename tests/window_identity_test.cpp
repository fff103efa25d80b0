// SPDX-License-Identifier: MIT
// The viewer's stand-in for XSetWMProperties, called as a toolkit calls it,
// on a window of the test's own; and the tool that compiles the icon in.

#include "shell/window_icon.h"
#include "viewer_process.h"
#include "x_server.h"

// gtest before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "window_properties.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <string>
#include <utility>

namespace {

unsigned long iconLength(Display *display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                       False, XA_CARDINAL, &type, &format, &count, &remaining, &data);
    XFree(data);
    return count;
}

// A class the caller gives is its own to give; one it leaves out is filled in.
// The icon comes with the properties either way, once however often they are
// set.
TEST(StandardProperties, KeepTheCallersClassOrAddTheViewersAndCarryTheIcon) {
    startPrivateXServer();
    unsetenv("RESOURCE_NAME");
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    char name[] = "mine", windowClassName[] = "Mine";
    XClassHint given{name, windowClassName};
    const struct {
        XClassHint *classHints;
        std::pair<std::string, std::string> expected;
    } cases[] = {
        {&given, {"mine", "Mine"}},
        {nullptr, {program_invocation_short_name, "Zendrith"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.first);
        const Window window =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        // Set again, as a toolkit may, the properties replace those before.
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(time);
            XSetWMProperties(display, window, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                             c.classHints);
            EXPECT_EQ(windowClass(display, window), c.expected);
            EXPECT_EQ(iconLength(display, window), windowIconLength);
        }
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
}

TEST(IconTool, GivenNoPictureSaysHowToUseItAndFails) {
    const TemporaryFile source("icon-source");
    ViewerProcess tool = startViewer({EMBED_ICONS, source.path()});
    EXPECT_EQ(waitForExit(tool, std::chrono::seconds(60)), 2);
    EXPECT_EQ(tool.errors(), "usage: embed_icons OUTPUT PNG...\n");
    EXPECT_EQ(fileText(source.path()), "");
}

} // namespace
