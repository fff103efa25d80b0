// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The program's icon at several sizes, made from data/icons/ at build time,
// in the layout of _NET_WM_ICON: for each size its width and its height, then
// its pixels row by row as 0xAARRGGBB, alpha not premultiplied. Xlib passes
// format-32 properties as longs.
extern const unsigned long windowIcon[];
extern const std::size_t windowIconLength;
