// SPDX-License-Identifier: MIT
#pragma once

// Gives the current window its program's class and process id on X11, so a
// desktop can match it to the desktop entry; elsewhere it does nothing.
void identifyWindow();
