// SPDX-License-Identifier: MIT
#include "shell/window_identity.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace {

// Whether a window manager has taken the window over: it marks each window
// it manages with a WM_STATE other than withdrawn.
bool managed(Display *display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *state = nullptr;
    XGetWindowProperty(display, window, XInternAtom(display, "WM_STATE", False), 0, 1, False,
                       AnyPropertyType, &type, &format, &count, &remaining, &state);
    const bool taken =
        state && count == 1 && *reinterpret_cast<const long *>(state) != WithdrawnState;
    XFree(state);
    return taken;
}

} // namespace

// GLUT names the window but says nothing of the program behind it: without
// WM_CLASS a dock cannot tie the window to its desktop entry (which names the
// class in StartupWMClass), and without _NET_WM_PID a desktop cannot offer to
// end a viewer that stopped answering. The window is the drawable of the
// current GLX context; with no GLX display there is no X11 window to mark.
void identifyWindow() {
    Display *display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (!display || !window)
        return;
    char instance[] = "zendrith", windowClass[] = "Zendrith";
    XClassHint hint{instance, windowClass};
    XSetClassHint(display, window, &hint);
    // Format-32 properties travel as longs in Xlib.
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);

    // GLUT maps the window as it creates it, and a window manager reads the
    // class only as it takes a window over. One that already has this window
    // took it without a class: it is made to let the window go, which it
    // shows by withdrawing its state, and to take it anew. The wait is
    // bounded, for a manager that never answers.
    if (!managed(display, window))
        return;
    XWithdrawWindow(display, window, DefaultScreen(display));
    for (int tries = 0; tries < 200 && managed(display, window); ++tries)
        usleep(5000);
    XMapWindow(display, window);
    XFlush(display);
}
