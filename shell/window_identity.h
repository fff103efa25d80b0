// SPDX-License-Identifier: MIT
#pragma once

// Gives the current window its program's process id on X11, so a desktop can
// offer to end a viewer that stopped answering; elsewhere it does nothing.
// The class and the icon reach the window earlier, as the toolkit sets its
// standard properties (window_identity.cpp).
void identifyWindow();
