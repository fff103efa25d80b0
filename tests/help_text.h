// SPDX-License-Identifier: MIT
#pragma once

// The key help the viewer must print at start, every byte of it.
inline constexpr char expectedHelpText[] =
    "Arrow keys control viewpoint.\n"
    "Press \"w\" to toggle wireframe mode.\n"
    "Press \"c\" to toggle culling of back faces.\n"
    "Press \"M\" or \"m\" to increase or decrease resolution of mushroom cap.\n"
    "Press \"R\" or \"r\" to increase or decrease rate of movement (respectively).\n";
