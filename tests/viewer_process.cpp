// SPDX-License-Identifier: MIT
#include "viewer_process.h"
#include "bench/wait_scale.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// An empty TMPDIR counts as unset. The six X's must end the name, since mkstemp and mkdtemp
// replace them: "out" gives /tmp/zendrith-out-XXXXXX.
std::string temporaryName(const std::string &what) {
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/zendrith-" + what + "-XXXXXX";
}

// A test that cannot make its files cannot go on.
void giveUp(const std::string &path) {
    std::perror(path.c_str());
    std::exit(2);
}

} // namespace

TemporaryFile::TemporaryFile(const std::string &what) : path_(temporaryName(what)) {
    // The name is written back into path_ in place. Only the name is kept; users open the file
    // again by path.
    const int fd = mkstemp(path_.data());
    if (fd < 0)
        giveUp(path_);
    close(fd);
}

// The exchange makes the source's path empty for certain, which its destructor takes as nothing to
// remove.
TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : path_(std::exchange(other.path_, {})) {}

// The file held here until now passes to other and is removed when that object goes.
TemporaryFile &TemporaryFile::operator=(TemporaryFile &&other) noexcept {
    std::swap(path_, other.path_);
    return *this;
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty())
        unlink(path_.c_str());
}

TemporaryFolder::TemporaryFolder(const std::string &what) : path_(temporaryName(what)) {
    if (!mkdtemp(path_.data()))
        giveUp(path_);
}

// Everything in it goes, depth first, links as links.
TemporaryFolder::~TemporaryFolder() {
    nftw(
        path_.c_str(),
        [](const char *path, const struct stat * /*status*/, int /*kind*/, FTW * /*where*/) {
            // A non-zero result ends the walk, so an entry that cannot be removed leaves those
            // after it, and the folder, in place.
            return remove(path);
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// The source's pid becomes 0, or its destructor would kill the child that now belongs to this
// object.
ViewerProcess::ViewerProcess(ViewerProcess &&other) noexcept
    : pid(std::exchange(other.pid, 0)), out(std::move(other.out)), err(std::move(other.err)),
      status(other.status) {}

// A child held here before the assignment lives on in other and is ended by that object's
// destructor.
ViewerProcess &ViewerProcess::operator=(ViewerProcess &&other) noexcept {
    std::swap(pid, other.pid);
    std::swap(out, other.out);
    std::swap(err, other.err);
    std::swap(status, other.status);
    return *this;
}

// This body runs before the members are destroyed, so the child has ended by the time its files
// are removed.
ViewerProcess::~ViewerProcess() { stopViewer(*this); }

std::string ViewerProcess::output() const { return fileText(out.path()); }
std::string ViewerProcess::errors() const { return fileText(err.path()); }

ViewerProcess startViewer(std::vector<std::string> command,
                          const std::vector<std::string> &environment, Streams streams,
                          unsigned closed) {
    ViewerProcess viewer;
    const int outFd = open(viewer.out.path().c_str(), O_WRONLY),
              errFd = open(viewer.err.path().c_str(), O_WRONLY);
    viewer.pid = fork();
    if (viewer.pid == 0) {
        int pipeEnds[2];
        // The pipe is made in the child, so no other process holds its read end: once that is
        // closed, a write meets SIGPIPE or EPIPE. If pipe fails, output goes to the file instead.
        if (streams == Streams::readerGone && pipe(pipeEnds) == 0) {
            close(pipeEnds[0]);
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[1]);
        } else {
            dup2(outFd, STDOUT_FILENO);
        }
        dup2(errFd, STDERR_FILENO);
        close(outFd);
        close(errFd);
        // putenv keeps the pointer and makes no copy; the strings stay alive in the child until
        // execvp replaces it.
        for (const std::string &entry : environment)
            putenv(const_cast<char *>(entry.c_str()));
        std::vector<char *> argv;
        argv.reserve(command.size() + 1);
        for (std::string &arg : command)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // This comes after the dup2 calls, which would open the descriptors again. A closed of 5,
        // bits 0 and 2, shuts standard input and error.
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            if (closed & (1u << fd))
                close(fd);
        // execvp returns only on failure. _exit then skips the exit handlers and the buffered
        // output copied from the parent, and the caller sees status 127.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    return viewer;
}

// Looks every 20 ms, and at the child before the deadline, so a zero limit still notices one that
// has ended. With pid 0 it returns the stored status at once.
int waitForExit(ViewerProcess &viewer, std::chrono::duration<double> limit) {
    const Deadline deadline(limit);
    while (viewer.pid > 0) {
        int status = 0;
        if (waitpid(viewer.pid, &status, WNOHANG) == viewer.pid) {
            // The child is reaped and its number may be used again, so stopViewer must not signal
            // it.
            viewer.pid = 0;
            viewer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return viewer.status;
        }
        if (deadline.passed()) {
            if (limit.count() > 0)
                std::fprintf(stderr, "process %d still ran after %s\n",
                             static_cast<int>(viewer.pid), deadline.allowed().c_str());
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return viewer.status;
}

// A child that had already exited but was not yet waited for keeps its own status: an exit with 1
// gives 1, while one killed here gives 128 + 9 = 137.
void stopViewer(ViewerProcess &viewer) {
    if (viewer.pid > 0) {
        kill(viewer.pid, SIGKILL);
        int status = 0;
        waitpid(viewer.pid, &status, 0);
        viewer.pid = 0;
        // Ended, as waitForExit then says: a wait on it ends at once.
        viewer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string fileText(const std::string &path) {
    const std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
