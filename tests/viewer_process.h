// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// A new empty file in TMPDIR (or /tmp), named for what it holds; it is removed
// with the object, whatever the test's outcome.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string &what);
    TemporaryFile(TemporaryFile &&other) noexcept;
    TemporaryFile &operator=(TemporaryFile &&other) noexcept;
    ~TemporaryFile();
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// A new empty folder in TMPDIR (or /tmp); it is removed with the object, and
// with it everything put into it.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string &what);
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    ~TemporaryFolder();
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// What the child's standard output and error are: caught in the files, or
// output a pipe whose reader has already closed its end. Output or error that
// is not caught leaves its file empty.
enum class Streams { caught, readerGone };

// The built viewer, or a tool that runs it, as a child process. It is ended,
// and its files removed, with the object.
struct ViewerProcess {
    pid_t pid = 0; // 0 once it has ended
    TemporaryFile out{"out"}, err{"err"};
    int status = -1; // its exit status once it has ended

    ViewerProcess() = default;
    ViewerProcess(ViewerProcess &&other) noexcept;
    ViewerProcess &operator=(ViewerProcess &&other) noexcept;
    ~ViewerProcess();
    std::string output() const;
    std::string errors() const;
};

// Runs command with changes to this process's environment: NAME=VALUE sets a
// variable, a bare NAME removes it. Each standard descriptor n whose bit
// 1 << n is set in closed is closed in the child before it starts.
ViewerProcess startViewer(std::vector<std::string> command,
                          const std::vector<std::string> &environment = {},
                          Streams streams = Streams::caught, unsigned closed = 0);
// The exit status (128 + signal when killed), or -1 if still running at the
// limit, scaled by ZENDRITH_WAIT_SCALE, which standard error is then told
// with the limit; a zero limit looks once, and says nothing.
int waitForExit(ViewerProcess &viewer, std::chrono::duration<double> limit);
// Ends the process if it still runs; its status is then the signal's.
void stopViewer(ViewerProcess &viewer);

std::string fileText(const std::string &path);
