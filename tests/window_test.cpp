// SPDX-License-Identifier: MIT
// The built viewer in a real X server, used as a person would: its output,
// its window, key presses sent through the server, and the pixels it shows.

#include "bench/wait_scale.h"
#include "bench/x_server.h"
#include "help_text.h"
#include "manual_page.h"
#include "viewer_process.h"

// gtest before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "window_properties.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <png.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int width = 480;
constexpr int height = 360;

struct Picture {
    std::vector<unsigned long> pixels;
    unsigned long at(int x, int y) const { return pixels[y * width + x] & 0xffffff; }
};

bool isWhite(unsigned long p) { return p == 0xffffff; }
bool isMagenta(unsigned long p) {
    return (p >> 16 & 0xff) > 192 && (p >> 8 & 0xff) < 64 && (p & 0xff) > 192;
}
bool isGreen(unsigned long p) {
    return (p >> 16 & 0xff) < 64 && (p >> 8 & 0xff) > 192 && (p & 0xff) > 96 && (p & 0xff) < 160;
}

struct Region {
    int count = 0, top = height, bottom = -1, left = width, right = -1;
    double centreX = 0;
};

Region find(const Picture &picture, bool (*colour)(unsigned long)) {
    Region r;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (colour(picture.at(x, y))) {
                ++r.count;
                r.top = std::min(r.top, y);
                r.bottom = std::max(r.bottom, y);
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x);
                r.centreX += x;
            }
    if (r.count)
        r.centreX /= r.count;
    return r;
}

// Xlib's own handler ends the process on an error, as when a window is asked
// after once the viewer that made it has ended: the test goes on instead, to
// fail as it should and clean up behind itself.
int ignoreError(Display * /*display*/, XErrorEvent * /*error*/) { return 0; }

// What a process's descriptor is open on, and the mode it was opened with.
std::string descriptorTarget(pid_t pid, int fd) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length < 0 ? "(closed)" : std::string(target, static_cast<std::size_t>(length));
}

int descriptorMode(pid_t pid, int fd) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    for (std::string field; info >> field;)
        if (field == "flags:") {
            std::string flags;
            info >> flags;
            return static_cast<int>(std::stol(flags, nullptr, 8)) & O_ACCMODE;
        }
    return -1;
}

class RunningViewer : public testing::Test {
  protected:
    static Display *display;

    static void SetUpTestSuite() {
        startPrivateXServer();
        XSetErrorHandler(ignoreError);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }

    // Starts the viewer and waits for its window and its first frame. A
    // viewer started before in the same test is ended first, and its window
    // waited out, so the new one cannot be mistaken for it. A window that
    // never comes fails the test fatally and ends the viewer, so that no
    // later wait of the test waits for it again: a test ends within about
    // one wait's limit, far inside CTest's, and removes its files itself.
    void launch(const std::vector<std::string> &command = {ZENDRITH_EXE},
                const std::vector<std::string> &environment = {}, Streams streams = Streams::caught,
                unsigned closed = 0) {
        if (window) {
            stopViewer(viewer);
            for (const Deadline deadline(std::chrono::seconds(60));
                 isListed(window) && !deadline.passed();)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        viewer = startViewer(command, environment, streams, closed);
        const Deadline deadline(std::chrono::seconds(120));
        window = waitForWindow(deadline);
        if (!window) {
            const std::string said = whatTheViewerSaid();
            stopViewer(viewer);
            FAIL() << "no window named Zendrith appeared within " << deadline.allowed() << said;
        }
        waitFor([](const Picture &p) { return find(p, isWhite).count > 0; });
    }

    std::string whatTheViewerSaid() {
        waitForExit(viewer, std::chrono::seconds(0));
        return (viewer.pid ? std::string("; the viewer is still running")
                           : "; the viewer ended with status " + std::to_string(viewer.status)) +
               "; its standard error:\n" + viewer.errors();
    }

    static std::vector<Window> topWindows() {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        std::vector<Window> windows(children, children + count);
        XFree(children);
        return windows;
    }

    static bool isListed(Window w) {
        const std::vector<Window> windows = topWindows();
        return std::find(windows.begin(), windows.end(), w) != windows.end();
    }

    // The limits here and below are generous: a first start of the software
    // renderer on a small, busy machine can take many seconds. A viewer that
    // has ended is not waited for, here or below.
    Window waitForWindow(const Deadline &deadline) {
        while (!deadline.passed() && waitForExit(viewer, std::chrono::seconds(0)) < 0) {
            for (const Window candidate : topWindows()) {
                char *name = nullptr;
                XWindowAttributes attributes{};
                const bool found = XFetchName(display, candidate, &name) && name &&
                                   std::string(name) == "Zendrith" &&
                                   XGetWindowAttributes(display, candidate, &attributes) &&
                                   attributes.map_state == IsViewable;
                XFree(name);
                if (found)
                    return candidate;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    Picture grab() const {
        const std::size_t size = std::size_t{width} * height;
        Picture picture;
        picture.pixels.reserve(size);
        XImage *image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image)
            return {std::vector<unsigned long>(size)};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return picture;
    }

    // The viewer redraws continuously; a change shows within a few frames.
    // One that does not show ends the viewer, as a window that never comes
    // does, so the test's later waits end at once.
    Picture waitFor(const std::function<bool(const Picture &)> &shown) {
        Picture picture = grab();
        const Deadline deadline(std::chrono::seconds(60));
        while (!shown(picture) && !deadline.passed() &&
               waitForExit(viewer, std::chrono::seconds(0)) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            picture = grab();
        }
        if (!shown(picture)) {
            ADD_FAILURE() << "the picture did not change as expected within " << deadline.allowed()
                          << whatTheViewerSaid();
            stopViewer(viewer);
        }
        return picture;
    }

    void press(KeySym key, bool shift = false) const {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(display, key);
        if (shift)
            XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
        XSync(display, False);
    }

    void expectGeometry() const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        EXPECT_EQ(attributes.width, width);
        EXPECT_EQ(attributes.height, height);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 60);
    }

    ViewerProcess viewer;
    Window window = 0;
};

Display *RunningViewer::display = nullptr;

TEST_F(RunningViewer, PrintsItsHelpOpensItsWindowAndEscapeEndsItWithStatusOne) {
    launch();
    expectGeometry();
    EXPECT_EQ(viewer.output(), expectedHelpText);
    press(XK_w);
    press(XK_Left);
    press(XK_Escape);
    EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(60)), statedStatus("Escape was pressed"))
        << viewer.errors();
    EXPECT_EQ(viewer.output(), expectedHelpText);
    EXPECT_EQ(viewer.errors(), "");
}

TEST_F(RunningViewer, GeometryOptionDoesNotMoveOrResizeTheWindow) {
    launch({ZENDRITH_EXE, "-geometry", "200x100+300+300"});
    expectGeometry();
    EXPECT_EQ(viewer.errors(), "");
}

// The options the manual page says the viewer does not read, and one GLUT
// does not know either: the viewer runs as without them, and says nothing
// more.
TEST_F(RunningViewer, ReadsNoOptionOfItsOwnNotEvenHelpOrVersion) {
    const std::vector<std::string> notRead =
        stated(R"(reads no options of its own, not even (\S+) or (\S+)\.)");
    launch({ZENDRITH_EXE, notRead[0], notRead[1], "-foo", "bar"});
    expectGeometry();
    press(XK_Escape);
    EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(60)), statedStatus("Escape was pressed"))
        << viewer.errors();
    EXPECT_EQ(viewer.output(), expectedHelpText);
    EXPECT_EQ(viewer.errors(), "");
}

TEST_F(RunningViewer, SceneStandsWhereTheCameraPutsIt) {
    launch();
    const Picture picture = grab();
    // The floor's outline: its near edge (z = 4) about 42 pixels above the
    // bottom from column 19 to 461, its far edge about 70 pixels up.
    const Region floor = find(picture, isWhite);
    EXPECT_NEAR(floor.bottom, height - 42, 2);
    EXPECT_NEAR(floor.top, height - 70, 2);
    EXPECT_NEAR(floor.left, 19, 2);
    EXPECT_NEAR(floor.right, 461, 2);
    for (int x = floor.left + 3; x < floor.right - 3; x += 40)
        EXPECT_TRUE(isWhite(picture.at(x, floor.bottom)) || isMagenta(picture.at(x, floor.bottom)))
            << x;
    // Outline only: the floor's inside is dark.
    EXPECT_FALSE(isWhite(picture.at(width / 2, height - 56)));

    const Region cap = find(picture, isMagenta);
    const Region figure = find(picture, isGreen);
    EXPECT_GT(cap.count, 100);
    EXPECT_GT(figure.count, 100);
    EXPECT_GT(cap.left, width / 2);
    EXPECT_LT(figure.right, width / 2);
    // The cap's rim rests on the floor; the figure's V stands just above it.
    EXPECT_LE(cap.bottom, floor.bottom);
    EXPECT_LT(figure.bottom, floor.bottom);
    EXPECT_LT(cap.top, floor.top);
    EXPECT_LT(figure.top, cap.top);
}

TEST_F(RunningViewer, WireframeKeyFillsAndEmptiesTheFloor) {
    launch();
    const auto floorInside = [](const Picture &p) { return p.at(width / 2, height - 56); };
    EXPECT_FALSE(isWhite(floorInside(grab())));
    press(XK_w);
    waitFor([&](const Picture &p) { return isWhite(floorInside(p)); });
    press(XK_w);
    waitFor([&](const Picture &p) { return !isWhite(floorInside(p)); });
}

TEST_F(RunningViewer, CullingKeyHidesTheCapsFarEdges) {
    launch();
    const int all = find(grab(), isMagenta).count;
    press(XK_c);
    const int culled =
        find(waitFor([&](const Picture &p) { return find(p, isMagenta).count < all; }), isMagenta)
            .count;
    EXPECT_LT(culled, all * 0.9);
    press(XK_c);
    waitFor([&](const Picture &p) { return find(p, isMagenta).count == all; });
}

TEST_F(RunningViewer, ResolutionKeysRefineTheCapAndComeBackToTheSamePicture) {
    launch();
    const Picture start = grab();
    const int edges = find(start, isMagenta).count;
    for (int n = 0; n < 6; ++n)
        press(XK_M, true);
    waitFor([&](const Picture &p) { return find(p, isMagenta).count > edges * 1.5; });
    for (int n = 0; n < 6; ++n)
        press(XK_m);
    // The cap holds still, so at M = 6 again its pixels are the same ones.
    waitFor([&](const Picture &p) {
        for (int y = 0; y < height; ++y)
            for (int x = width / 2; x < width; ++x)
                if (p.at(x, y) != start.at(x, y))
                    return false;
        return true;
    });
}

TEST_F(RunningViewer, ArrowsOrbitTheEye) {
    launch();
    const Picture start = grab();
    const double capCentre = find(start, isMagenta).centreX;
    const int farEdge = find(start, isWhite).top;
    // Left turns the scene counter-clockwise seen from above: the cap, on the
    // +z side, swings to the right.
    press(XK_Left);
    waitFor([&](const Picture &p) { return find(p, isMagenta).centreX > capCentre + 2; });
    press(XK_Right);
    press(XK_Right);
    waitFor([&](const Picture &p) { return find(p, isMagenta).centreX < capCentre - 2; });
    // Up raises the eye: the floor's far edge climbs up the window.
    press(XK_Up);
    waitFor([&](const Picture &p) { return find(p, isWhite).top < farEdge - 5; });
}

TEST_F(RunningViewer, CulledFloorShowsFromJustAboveAndVanishesFromBelow) {
    launch();
    press(XK_w);
    press(XK_c);
    press(XK_Down); // elevation -3: the eye is 0.67 above the floor
    const Region sliver = find(waitFor([](const Picture &p) {
                                   const Region floor = find(p, isWhite);
                                   return floor.count > 0 && floor.bottom - floor.top < 15;
                               }),
                               isWhite);
    EXPECT_GT(sliver.right - sliver.left, 300);
    press(XK_Down); // elevation -6: the eye is below it, and sees its back
    waitFor([](const Picture &p) { return find(p, isWhite).count == 0; });
    // The cap and the figure stay in view.
    const Picture below = grab();
    EXPECT_GT(find(below, isMagenta).count, 0);
    EXPECT_GT(find(below, isGreen).count, 0);
}

TEST_F(RunningViewer, WindowTellsTheDesktopItsClassAndProcess) {
    launch({ZENDRITH_EXE}, {"RESOURCE_NAME"});
    EXPECT_EQ(windowClass(display, window),
              (std::pair<std::string, std::string>{"zendrith", "Zendrith"}));
    // A dock matches the window to its desktop entry by this class.
    std::istringstream entry(fileText(DESKTOP_ENTRY));
    std::string line, startupClass = "(none)";
    while (std::getline(entry, line))
        if (line.rfind("StartupWMClass=", 0) == 0)
            startupClass = line.substr(std::strlen("StartupWMClass="));
    EXPECT_EQ(startupClass, windowClass(display, window).second);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1,
                                 False, XA_CARDINAL, &type, &format, &count, &remaining, &data),
              Success);
    ASSERT_NE(data, nullptr) << "no _NET_WM_PID";
    EXPECT_EQ(type, XA_CARDINAL);
    EXPECT_EQ(format, 32);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(*reinterpret_cast<const long *>(data), viewer.pid);
    XFree(data);
}

// The class's instance, as the ICCCM has it: RESOURCE_NAME where it is set,
// else the name the program was started by, without its folders. The class
// stays the one the desktop entry expects.
// The viewer started with the name given as its argv[0], by bash's exec -a.
std::vector<std::string> startedAs(const std::string &name) {
    return {"bash", "-c", R"(exec -a "$1" "$0")", ZENDRITH_EXE, name};
}

TEST_F(RunningViewer, ClassInstanceIsTheResourceNameElseTheProgramsOwnName) {
    const TemporaryFolder folder("link");
    const std::string link = folder.path() + "/other";
    ASSERT_EQ(symlink(ZENDRITH_EXE, link.c_str()), 0);
    const std::string longest(65535 - std::strlen("Zendrith") - 1, 'n');
    // The manual page gives the length at which a name is too long.
    const std::string tooLong = stated(R"(\(([0-9,]+) bytes or more\))")[0];
    EXPECT_EQ(std::regex_replace(tooLong, std::regex(","), ""), std::to_string(longest.size() + 1));
    const struct {
        std::vector<std::string> command, environment;
        const char *instance;
    } cases[] = {
        {{ZENDRITH_EXE}, {"RESOURCE_NAME=myviewer"}, "myviewer"},
        {{link}, {"RESOURCE_NAME"}, "other"},
        {{link}, {"RESOURCE_NAME="}, "other"},
        // The longest name libX11 takes beside the class, and one byte more.
        {{link}, {"RESOURCE_NAME=" + longest}, longest.c_str()},
        {{link}, {"RESOURCE_NAME=" + longest + "x"}, "other"},
        {{link}, {"RESOURCE_NAME=" + std::string(70000, 'x')}, "other"},
        // Started by a name that is empty, or too long too: the viewer's own.
        {startedAs(""), {"RESOURCE_NAME"}, "zendrith"},
        {startedAs("/usr/bin/" + longest), {"RESOURCE_NAME"}, longest.c_str()},
        {startedAs(longest + "x"), {"RESOURCE_NAME"}, "zendrith"},
        {startedAs(""), {"RESOURCE_NAME=" + longest + "x"}, "zendrith"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command[0] + " with " + c.environment[0].substr(0, 40) + " (" +
                     std::to_string(c.environment[0].size()) + " bytes)");
        ASSERT_NO_FATAL_FAILURE(launch(c.command, c.environment));
        EXPECT_EQ(windowClass(display, window),
                  (std::pair<std::string, std::string>{c.instance, "Zendrith"}));
    }
}

// What the toolkit gives the window as it makes it arrives whole: the title,
// the icon's title, the position and size the program asked for as the
// user's own (so a manager keeps them), and the state to start in.
TEST_F(RunningViewer, WindowKeepsEveryStandardPropertyTheToolkitGivesIt) {
    launch();
    EXPECT_EQ(textProperty(display, window, XA_WM_NAME), "Zendrith");
    EXPECT_EQ(textProperty(display, window, XA_WM_ICON_NAME), "Zendrith");

    XSizeHints size{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, window, &size, &supplied)) << "no WM_NORMAL_HINTS";
    EXPECT_EQ(size.flags & (USPosition | USSize), USPosition | USSize);
    EXPECT_EQ(size.x, 10);
    EXPECT_EQ(size.y, 60);
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, height);

    XWMHints *hints = XGetWMHints(display, window);
    ASSERT_NE(hints, nullptr) << "no WM_HINTS";
    EXPECT_TRUE(hints->flags & StateHint);
    EXPECT_EQ(hints->initial_state, NormalState);
    XFree(hints);
}

// The pixels of an icon PNG as _NET_WM_ICON carries them, 0xAARRGGBB.
std::vector<unsigned long> iconPixels(const std::string &path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> rgba;
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
    }
    EXPECT_FALSE(PNG_IMAGE_FAILED(image)) << path << ": " << image.message;
    std::vector<unsigned long> pixels;
    for (std::size_t p = 0; p + 3 < rgba.size(); p += 4)
        pixels.push_back(static_cast<unsigned long>(rgba[p + 3]) << 24 |
                         static_cast<unsigned long>(rgba[p]) << 16 |
                         static_cast<unsigned long>(rgba[p + 1]) << 8 | rgba[p + 2]);
    return pixels;
}

TEST_F(RunningViewer, WindowCarriesTheIconsPictures) {
    launch();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0,
                                 1 << 20, False, XA_CARDINAL, &type, &format, &count, &remaining,
                                 &data),
              Success);
    ASSERT_NE(data, nullptr) << "no _NET_WM_ICON";
    EXPECT_EQ(format, 32);
    EXPECT_EQ(remaining, 0u);
    // Width, height, then the pixels, size after size. Xlib hands the
    // 32-bit values back as longs, widened with their sign.
    std::vector<unsigned long> values(count);
    for (unsigned long k = 0; k < count; ++k)
        values[k] = reinterpret_cast<const unsigned long *>(data)[k] & 0xffffffff;
    XFree(data);
    std::map<unsigned long, std::vector<unsigned long>> icons;
    for (unsigned long k = 0; k + 2 <= count;) {
        const unsigned long w = values[k], h = values[k + 1];
        ASSERT_EQ(w, h);
        ASSERT_LE(k + 2 + w * h, count);
        icons[w].assign(values.data() + k + 2, values.data() + k + 2 + w * h);
        k += 2 + w * h;
    }
    ASSERT_EQ(icons.size(), 5u);
    for (const unsigned long size : {16, 24, 32, 48, 64}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(icons.count(size), 1u);
        const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
        EXPECT_EQ(icons[size], iconPixels(std::string(ICON_DIR) + "/" + name));
    }
}

// The way a window manager asks a window to close: GLUT's default ends the
// program with status 0.
TEST_F(RunningViewer, ClosingTheWindowEndsItWithStatusZero) {
    launch();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(60)),
              statedStatus("The window was closed through the window manager"))
        << viewer.errors();
    EXPECT_EQ(viewer.output(), expectedHelpText);
    EXPECT_EQ(viewer.errors(), "");
}

// Started with nobody to read its help, as from `zendrith | true` or a
// launcher that closed its end: the write fails and the viewer runs on.
TEST_F(RunningViewer, RunsOnWhenNobodyReadsItsOutput) {
    launch({ZENDRITH_EXE}, {}, Streams::readerGone);
    const auto floorInside = [](const Picture &p) { return p.at(width / 2, height - 56); };
    press(XK_w);
    waitFor([&](const Picture &p) { return isWhite(floorInside(p)); });
    EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(0)), -1) << whatTheViewerSaid();
    press(XK_Escape);
    EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(60)), statedStatus("Escape was pressed"))
        << viewer.errors();
    EXPECT_EQ(viewer.errors(), "");
}

// Started with its standard output closed, or all three streams, as a
// launcher may: the help goes nowhere and the viewer runs as usual.
// Each standard stream it was started without is opened on /dev/null with its
// own mode, input for reading and the others for writing; one it was given
// stays as it was. With any of them closed the viewer runs as usual.
TEST_F(RunningViewer, RunsAsUsualWithItsStandardStreamsClosed) {
    const std::string input = descriptorTarget(getpid(), STDIN_FILENO);
    for (unsigned closed = 1; closed <= 7; ++closed) {
        SCOPED_TRACE(testing::Message()
                     << "closed: " << (closed & 1 ? "input " : "") << (closed & 2 ? "output " : "")
                     << (closed & 4 ? "error" : ""));
        ASSERT_NO_FATAL_FAILURE(launch({ZENDRITH_EXE}, {}, Streams::caught, closed));
        const std::string caught[] = {input, viewer.out.path(), viewer.err.path()};
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            SCOPED_TRACE(fd);
            const bool wasClosed = closed & (1u << fd);
            EXPECT_EQ(descriptorTarget(viewer.pid, fd), wasClosed ? "/dev/null" : caught[fd]);
            if (wasClosed) {
                EXPECT_EQ(descriptorMode(viewer.pid, fd), fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            }
        }
        const Picture picture = grab();
        EXPECT_GT(find(picture, isMagenta).count, 100);
        EXPECT_GT(find(picture, isGreen).count, 100);
        press(XK_w);
        waitFor([](const Picture &p) { return isWhite(p.at(width / 2, height - 56)); });
        press(XK_Escape);
        EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(60)), statedStatus("Escape was pressed"))
            << viewer.errors();
        EXPECT_EQ(viewer.output(), closed & 2 ? "" : expectedHelpText);
    }
}

} // namespace

namespace {

TEST(WithoutDisplay, EndsPromptlyWithTheToolkitsMessageAndAFailingStatus) {
    // No DISPLAY at all, and one that names a server nobody runs.
    for (const char *environment : {"DISPLAY", "DISPLAY=:59999"}) {
        SCOPED_TRACE(environment);
        ViewerProcess viewer = startViewer({ZENDRITH_EXE}, {environment});
        const int status = waitForExit(viewer, std::chrono::seconds(60));
        EXPECT_EQ(status, statedStatus("when it cannot open the display"));
        EXPECT_NE(viewer.errors().find("failed to open display"), std::string::npos)
            << viewer.errors();
        EXPECT_EQ(viewer.output(), "");
    }
}

} // namespace

namespace {

// The toolkit ends the viewer with status 1, and says why, when the server
// cannot give it a GL context or goes away under it.
TEST(ToolkitEnds, ViewerWithStatusOneOnAServerWithoutGlx) {
    const XServer server = startXServer({"-extension", "GLX"});
    ViewerProcess viewer = startViewer({ZENDRITH_EXE}, {"DISPLAY=" + server.display});
    EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(60)),
              statedStatus("when the X server offers no GLX"));
    EXPECT_NE(viewer.errors().find("GLX extension not supported"), std::string::npos)
        << viewer.errors();
    EXPECT_EQ(viewer.output(), "");
}

TEST(ToolkitEnds, ViewerWithStatusOneWhenTheConnectionBreaks) {
    XServer server = startXServer();
    ViewerProcess viewer = startViewer({ZENDRITH_EXE}, {"DISPLAY=" + server.display});
    // The help is printed once the window is made, just before the frames.
    const Deadline deadline(std::chrono::seconds(120));
    while (viewer.output() != expectedHelpText && !deadline.passed() &&
           waitForExit(viewer, std::chrono::seconds(0)) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(viewer.output(), expectedHelpText)
        << "waited " << deadline.allowed() << "; standard error:\n"
        << viewer.errors();
    stopXServer(server);
    EXPECT_EQ(waitForExit(viewer, std::chrono::seconds(60)),
              statedStatus("when the connection to the server is lost"));
    // Xlib names the loss one way when it meets it writing to the server,
    // another when reading from it; which comes first is a matter of timing.
    const std::string said = viewer.errors();
    const bool brokenOnWrite =
        said.find("X connection to " + server.display + " broken") != std::string::npos;
    const bool lostOnRead =
        said.find("fatal IO error") != std::string::npos &&
        said.find("on X server \"" + server.display + "\"") != std::string::npos;
    EXPECT_TRUE(brokenOnWrite || lostOnRead) << said;
}

} // namespace
