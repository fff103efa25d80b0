// SPDX-License-Identifier: MIT
#include "window_properties.h"

#include <X11/Xutil.h>

std::pair<std::string, std::string> windowClass(Display *display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return {};
    std::pair<std::string, std::string> names{hint.res_name, hint.res_class};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

std::string textProperty(Display *display, Window window, Atom name) {
    XTextProperty text{};
    std::string value;
    if (XGetTextProperty(display, window, &text, name) && text.value)
        value.assign(reinterpret_cast<const char *>(text.value), text.nitems);
    XFree(text.value);
    return value;
}
