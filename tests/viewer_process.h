// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// The built viewer as a child process, its standard output and error caught
// in files.
struct ViewerProcess {
    pid_t pid = 0; // 0 once it has ended
    std::string outPath, errPath;
    int status = -1; // its exit status once it has ended
};

// Runs command (the viewer, or a tool that runs it) with changes to this
// process's environment: NAME=VALUE sets a variable, a bare NAME removes it.
// With readerGone, standard output is a pipe whose reader has already closed
// its end, and the file at outPath stays empty.
ViewerProcess startViewer(std::vector<std::string> command,
                          const std::vector<std::string> &environment = {},
                          bool readerGone = false);
// The exit status (128 + signal when killed), or -1 if still running at the
// limit; a zero limit looks once.
int waitForExit(ViewerProcess &viewer, std::chrono::seconds limit);
// Ends the process if it still runs, and removes its files.
void stopViewer(ViewerProcess &viewer);

std::string fileText(const std::string &path);
// Makes a new empty file in TMPDIR (or /tmp), named for what it holds, and
// returns its path; the caller removes it.
std::string temporaryFile(const std::string &what);
