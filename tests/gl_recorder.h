// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// The test executables are linked with --wrap for every GL, GLU, GLUT and C
// library call the viewer makes: each call is recorded here, with its
// arguments widened exactly to double, and then passed on to the real library.
struct GlCall {
    std::string name;
    std::vector<double> args;
    std::string text;               // a window title
    const void *function = nullptr; // a registered callback
};

void startRecording();
std::vector<GlCall> stopRecording();

// Presses the ordinary key with handleKey, exit() trapped: an exit() the key
// makes is recorded and comes back here instead of ending the test process.
// The status it was given, or -1 where the key did not call it.
int pressTrappingExit(unsigned char key);

// The calls' names, in order.
std::vector<std::string> callNames(const std::vector<GlCall> &calls);
// Calls with one name, in order.
std::vector<GlCall> callsNamed(const std::vector<GlCall> &all, const std::string &name);
