// SPDX-License-Identifier: MIT
#include "viewer_process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ViewerProcess startViewer(std::vector<std::string> command,
                          const std::vector<std::string> &environment, bool readerGone) {
    ViewerProcess viewer{0, temporaryFile("out"), temporaryFile("err")};
    const int outFd = open(viewer.outPath.c_str(), O_WRONLY),
              errFd = open(viewer.errPath.c_str(), O_WRONLY);
    viewer.pid = fork();
    if (viewer.pid == 0) {
        int pipeEnds[2];
        if (readerGone && pipe(pipeEnds) == 0) {
            close(pipeEnds[0]);
            dup2(pipeEnds[1], STDOUT_FILENO);
        } else {
            dup2(outFd, STDOUT_FILENO);
        }
        dup2(errFd, STDERR_FILENO);
        for (const std::string &entry : environment)
            putenv(const_cast<char *>(entry.c_str()));
        std::vector<char *> argv;
        argv.reserve(command.size() + 1);
        for (std::string &arg : command)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    return viewer;
}

int waitForExit(ViewerProcess &viewer, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (viewer.pid > 0) {
        int status = 0;
        if (waitpid(viewer.pid, &status, WNOHANG) == viewer.pid) {
            viewer.pid = 0;
            viewer.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return viewer.status;
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return viewer.status;
}

void stopViewer(ViewerProcess &viewer) {
    if (viewer.pid > 0) {
        kill(viewer.pid, SIGKILL);
        waitpid(viewer.pid, nullptr, 0);
        viewer.pid = 0;
    }
    unlink(viewer.outPath.c_str());
    unlink(viewer.errPath.c_str());
}

std::string fileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string temporaryFile(const std::string &what) {
    const char *folder = std::getenv("TMPDIR");
    std::string path =
        std::string(folder && *folder ? folder : "/tmp") + "/zendrith-" + what + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
    close(fd);
    return path;
}
