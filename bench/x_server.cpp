// SPDX-License-Identifier: MIT
#include "bench/x_server.h"
#include "bench/wait_scale.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

XServer privateServer;

char authority[4096];
pid_t authorityOwner;

void removeAuthority() {
    if (getpid() == authorityOwner)
        unlink(authority);
}

// Every server of this process takes the cookie of an authority file of its
// own in TMPDIR, which only this process's clients (XAUTHORITY) can read: any
// local user could otherwise connect, read its windows and send it keys. The
// entry names no family, address or display, so it serves whichever display
// a server picks. It goes as the process ends.
void makeAuthority() {
    if (authority[0] != '\0')
        return;
    const char *folder = std::getenv("TMPDIR");
    std::snprintf(authority, sizeof authority, "%s/zendrith-xauth.XXXXXX",
                  folder != nullptr && folder[0] != '\0' ? folder : "/tmp");
    const int file = mkstemp(authority);
    const int random = open("/dev/urandom", O_RDONLY);
    std::string entry{'\xff', '\xff', 0, 0, 0, 0, 0, 18};
    entry += "MIT-MAGIC-COOKIE-1";
    entry += {0, 16};
    char cookie[16];
    bool made = file >= 0 && random >= 0 && read(random, cookie, sizeof cookie) == 16;
    entry.append(cookie, sizeof cookie);
    made = made && write(file, entry.data(), entry.size()) == ssize_t(entry.size());
    if (!made) {
        std::perror(authority);
        std::exit(2);
    }
    close(random);
    close(file);
    authorityOwner = getpid();
    std::atexit(removeAuthority);
    setenv("XAUTHORITY", authority, 1);
}

} // namespace

XServer::XServer(XServer &&other) noexcept
    : pid(std::exchange(other.pid, 0)), display(std::move(other.display)) {}

XServer &XServer::operator=(XServer &&other) noexcept {
    std::swap(pid, other.pid);
    std::swap(display, other.display);
    return *this;
}

XServer::~XServer() { stopXServer(*this); }

XServer startXServer(const std::vector<std::string> &options) {
    // Mesa would keep its cache of compiled shaders in the user's home, and
    // complain on standard error where it cannot: the server, this process
    // and the viewers it starts keep it off, and leave every home alone.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    makeAuthority();
    int ready[2];
    if (pipe(ready) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    XServer server;
    server.pid = fork();
    if (server.pid == 0) {
        // The server must not outlive a test that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // -noreset: a server that resets when its last client leaves refuses
        // whoever connects meanwhile.
        std::vector<std::string> words{"Xvfb",      "-displayfd", std::to_string(ready[1]),
                                       "-screen",   "0",          "1024x768x24",
                                       "-nolisten", "tcp",        "-noreset",
                                       "-auth",     authority};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char *> argv;
        argv.reserve(words.size() + 1);
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ready[1]);
    // Xvfb writes its display number once it accepts connections, or closes
    // the pipe as it fails; one that does neither is waited for a minute.
    const Deadline deadline(std::chrono::seconds(60));
    std::string number;
    bool ended = false;
    while (!ended && !deadline.passed()) {
        pollfd readable{ready[0], POLLIN, 0};
        if (poll(&readable, 1, 20) <= 0)
            continue;
        char c;
        ended = read(ready[0], &c, 1) != 1 || c == '\n';
        if (!ended)
            number += c;
    }
    close(ready[0]);
    if (!ended) {
        std::fprintf(stderr, "Xvfb gave no display number within %s\n", deadline.allowed().c_str());
        kill(server.pid, SIGKILL);
        waitpid(server.pid, nullptr, 0);
        std::exit(2);
    }
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start; it comes in the Debian package xvfb\n");
        std::exit(2);
    }
    server.display = ":" + number;
    return server;
}

void stopXServer(XServer &server) {
    if (server.pid <= 0)
        return;
    // Xvfb can miss a SIGTERM that arrives just before it waits for its
    // clients, and then waits for good: it is told again until it goes, and
    // only killed, its lock and socket removed for it, after ten seconds.
    for (const Deadline deadline(std::chrono::seconds(10)); !deadline.passed();) {
        kill(server.pid, SIGTERM);
        for (int k = 0; k < 10; ++k) {
            if (waitpid(server.pid, nullptr, WNOHANG) == server.pid) {
                server.pid = 0;
                return;
            }
            usleep(10000);
        }
    }
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    server.pid = 0;
    const std::string number = server.display.substr(1);
    unlink(("/tmp/.X" + number + "-lock").c_str());
    unlink(("/tmp/.X11-unix/X" + number).c_str());
}

void startPrivateXServer() {
    privateServer = startXServer();
    setenv("DISPLAY", privateServer.display.c_str(), 1);
}
