// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A virtual X server (Xvfb) of this test process's own, stopped with the
// object, whatever the test's outcome.
struct XServer {
    pid_t pid = 0;
    std::string display; // ":N"

    XServer() = default;
    XServer(XServer &&other) noexcept;
    XServer &operator=(XServer &&other) noexcept;
    ~XServer();
};

// Starts Xvfb on a free display, with these options besides its screen's,
// open only to clients that read the authority file XAUTHORITY names;
// ends the test process with status 2, naming the package, if it cannot.
XServer startXServer(const std::vector<std::string> &options = {});
// Ends the server and waits until it has gone, with its lock and socket.
void stopXServer(XServer &server);

// Starts a private Xvfb for this test process, points DISPLAY at it and stops
// it at exit, so tests never share a screen with each other or with the user.
void startPrivateXServer();
