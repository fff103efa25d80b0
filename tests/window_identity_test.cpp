// SPDX-License-Identifier: MIT
// The viewer's stand-in for XSetWMProperties, called as a toolkit calls it,
// on a window of the test's own; and the tool that compiles the icon in.

#include "bench/x_server.h"
#include "shell/window_icon.h"
#include "viewer_process.h"

// gtest before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "window_properties.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <png.h>
#include <string>
#include <sys/stat.h>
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

// A test's server answers the clients that hold the cookie of its authority
// file, which no other user can read, and no others.
TEST(PrivateXServer, AnswersOnlyTheClientsThatHoldItsCookie) {
    const XServer server = startXServer();
    const char *named = std::getenv("XAUTHORITY");
    ASSERT_NE(named, nullptr);
    const std::string authority = named;
    struct stat file = {};
    ASSERT_EQ(stat(authority.c_str(), &file), 0) << authority;
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    Display *display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    XCloseDisplay(display);
    setenv("XAUTHORITY", "/dev/null", 1);
    display = XOpenDisplay(server.display.c_str());
    setenv("XAUTHORITY", authority.c_str(), 1);
    EXPECT_EQ(display, nullptr);
    if (display != nullptr)
        XCloseDisplay(display);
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

// Each failure ends the tool with 1 and a line that names what failed: an
// output it cannot make, a picture it cannot read, a write that fails; and
// leaves no output behind, but a device, which stays one.
TEST(IconTool, FailsNamingWhatItCouldNotReadOrWrite) {
    const TemporaryFolder folder("icons");
    const std::string notPng = folder.path() + "/not.png", output = folder.path() + "/icon.cpp",
                      icon = ICON_DIR "/16x16.png";
    std::ofstream(notPng) << "no picture\n";
    const struct {
        std::vector<std::string> arguments;
        std::string named;
    } cases[] = {
        {{folder.path() + "/no/such/folder/icon.cpp", icon}, "/no/such/folder/icon.cpp"},
        {{output, notPng}, notPng + ":"},
        {{output, icon, folder.path() + "/missing.png"}, folder.path() + "/missing.png:"},
        {{"/dev/full", icon}, "/dev/full:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        std::vector<std::string> command{EMBED_ICONS};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        ViewerProcess tool = startViewer(command);
        EXPECT_EQ(waitForExit(tool, std::chrono::seconds(60)), 1);
        const std::string said = tool.errors();
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        struct stat left = {};
        if (c.arguments[0] == "/dev/full")
            EXPECT_TRUE(stat("/dev/full", &left) == 0 && S_ISCHR(left.st_mode));
        else
            EXPECT_NE(stat(c.arguments[0].c_str(), &left), 0) << "left " << c.arguments[0];
    }
}

// A disk full for one write and with room again for the next, as another
// process frees some: the close then succeeds, and only the stream's error
// flag tells that a part of the source is missing. strace makes the tool's
// first write fail so, and lets the rest through; the pictures fill more
// than one buffer, so that the first write is not the last.
TEST(IconTool, AWriteThatFailsOnceFailsItAndLeavesNoOutput) {
    ViewerProcess probe = startViewer({"strace", "-o", "/dev/null", "true"});
    if (waitForExit(probe, std::chrono::seconds(60)) != 0)
        GTEST_SKIP() << "strace is missing or cannot trace here (Debian package strace): "
                     << probe.errors();
    const TemporaryFolder folder("icons");
    const std::string output = folder.path() + "/icon.cpp", small = ICON_DIR "/16x16.png",
                      large = ICON_DIR "/32x32.png";
    ViewerProcess tool =
        startViewer({"strace", "-o", "/dev/null", "-e", "trace=write", "-e",
                     "inject=write:error=ENOSPC:when=1", EMBED_ICONS, output, small, large});
    EXPECT_EQ(waitForExit(tool, std::chrono::seconds(60)), 1);
    EXPECT_EQ(tool.errors(), output + ": No space left on device\n");
    struct stat left = {};
    EXPECT_NE(stat(output.c_str(), &left), 0) << "left " << output;
}

// A picture 2 wide and 3 high is written width first, pixel by pixel in
// rows, as _NET_WM_ICON takes it; and the output is made anew each time,
// whatever was there.
TEST(IconTool, WritesEachIconWidthFirstAndReplacesWhatWasThere) {
    const TemporaryFolder folder("icons");
    const std::string picture = folder.path() + "/2x3.png", output = folder.path() + "/icon.cpp";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 3;
    image.format = PNG_FORMAT_RGBA;
    const unsigned char pixels[] = {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                                    10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 128};
    ASSERT_TRUE(png_image_write_to_file(&image, picture.c_str(), 0, pixels, 0, nullptr));
    std::ofstream(output) << "left over\n";
    std::string first;
    for (int time = 1; time <= 2; ++time) {
        ViewerProcess tool = startViewer({EMBED_ICONS, output, picture});
        ASSERT_EQ(waitForExit(tool, std::chrono::seconds(60)), 0) << tool.errors();
        const std::string source = fileText(output);
        EXPECT_EQ(source.find("left over"), std::string::npos);
        EXPECT_NE(source.find("    2, 3,\n    0xff010203, 0xff040506, 0xff070809, 0xff0a0b0c, "
                              "0xff0d0e0f, 0x80101112,\n"),
                  std::string::npos)
            << source;
        EXPECT_NE(source.find("windowIconLength = 8;"), std::string::npos) << source;
        if (time == 1)
            first = source;
        else
            EXPECT_EQ(source, first);
    }
}

} // namespace
