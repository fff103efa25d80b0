// SPDX-License-Identifier: MIT
#include "shell/window_identity.h"
#include "shell/window_icon.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

// A window manager reads a window's class and icon once, as it takes the
// window over on its first map; a dock ties the window to its desktop entry
// by the class (StartupWMClass) and shows the icon. GLUT offers no call for
// either, and freeglut passes no class when it sets the window's standard
// properties, in one XSetWMProperties call just before it maps the window.
// This definition, which the executable exports, takes that call in front of
// libX11's: it adds the class where the caller gave none, forwards, and
// hangs the icon on the same window, all before the map request. A toolkit
// that never makes the call leaves its window without them, as it would
// without this code.
//
// The class is the one the desktop entry names; its instance is found as the
// ICCCM says: RESOURCE_NAME where it is set, else the name the program was
// started by, without its folders (as glibc keeps it from argv[0]). libX11
// sets no WM_CLASS at all where instance and class together reach 65535
// bytes; so a name that long gives way to the next, and the class is always
// there.
namespace {

const char viewerClass[] = "Zendrith";

std::string classInstance() {
    const char *const names[] = {std::getenv("RESOURCE_NAME"), program_invocation_short_name};
    for (const char *name : names)
        if (name && *name && std::strlen(name) + sizeof viewerClass - 1 < USHRT_MAX)
            return name;
    return "zendrith";
}

} // namespace

extern "C" void XSetWMProperties(Display *display, Window window, XTextProperty *name,
                                 XTextProperty *iconName, char **argv, int argc,
                                 XSizeHints *normalHints, XWMHints *wmHints,
                                 XClassHint *classHints) {
    static const auto forward =
        reinterpret_cast<decltype(&XSetWMProperties)>(dlsym(RTLD_NEXT, "XSetWMProperties"));
    std::string instance = classInstance(), windowClass = viewerClass;
    XClassHint ours{instance.data(), windowClass.data()};
    forward(display, window, name, iconName, argv, argc, normalHints, wmHints,
            classHints ? classHints : &ours);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(windowIcon),
                    static_cast<int>(windowIconLength));
}

// The window is the drawable of the current GLX context; with no GLX display
// there is no X11 window to mark.
void identifyWindow() {
    Display *display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (!display || !window)
        return;
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
}
