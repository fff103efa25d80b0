// SPDX-License-Identifier: MIT
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <utility>

// A window's class, (instance, class), or two empty strings if it has none.
std::pair<std::string, std::string> windowClass(Display *display, Window window);
// A text property of a window, or "" if it has none.
std::string textProperty(Display *display, Window window, Atom name);
