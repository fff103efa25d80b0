// SPDX-License-Identifier: MIT
#include "window_properties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

// Read whole: XGetClassHint reads no more than the first 32 KB.
std::pair<std::string, std::string> windowClass(Display *display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so 1 << 20 asks for up to 4 MiB.
    if (XGetWindowProperty(display, window, XA_WM_CLASS, 0, 1L << 20, False, XA_STRING, &type,
                           &format, &items, &after, &data) != Success ||
        !data)
        return {};
    const std::string value(reinterpret_cast<const char *>(data), items);
    XFree(data);
    const std::string::size_type end = value.find('\0');
    if (type != XA_STRING || format != 8 || end == std::string::npos)
        return {};
    // For "mine\0Mine\0" end is 4 and classEnd 9, which gives 4 characters from index 5. Without a
    // second NUL classEnd is npos, and substr stops at the value's end.
    const std::string::size_type classEnd = value.find('\0', end + 1);
    return {value.substr(0, end), value.substr(end + 1, classEnd - end - 1)};
}

std::string textProperty(Display *display, Window window, Atom name) {
    // Zeroed so that the XFree below gets null, not garbage, when the window lacks the property.
    XTextProperty text{};
    std::string value;
    if (XGetTextProperty(display, window, &text, name) && text.value)
        value.assign(reinterpret_cast<const char *>(text.value), text.nitems);
    XFree(text.value);
    return value;
}
