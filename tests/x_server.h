// SPDX-License-Identifier: MIT
#pragma once

// Starts a private Xvfb for this test process, points DISPLAY at it and stops
// it at exit, so tests never share a screen with each other or with the user.
void startPrivateXServer();
