// SPDX-License-Identifier: MIT
#include "scene/frame.h"
#include "scene/settings.h"
#include "shell/keyboard.h"
#include "shell/window_identity.h"

#include <GL/freeglut.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char helpText[] = "Arrow keys control viewpoint.\n"
                        "Press \"w\" to toggle wireframe mode.\n"
                        "Press \"c\" to toggle culling of back faces.\n"
                        "Press \"M\" or \"m\" to increase or decrease resolution of mushroom cap.\n"
                        "Press \"R\" or \"r\" to increase or decrease rate of movement "
                        "(respectively).\n";

// A descriptor among 0, 1 and 2 that the viewer was started without would go
// to the next file it opens: the toolkit's connection to the X server, into
// which the help would then be written. Each one that is closed is opened on
// /dev/null instead; open takes the lowest free descriptor, and those below
// are open by then.
void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) == -1)
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// However the process ends, by Escape's exit(1), the toolkit's own exit or a
// lost connection, the GL context is destroyed before the driver's exit
// handlers run. Mesa's llvmpipe, where it compiles with LLVM's ORC JIT
// (riscv64), registers one while GL is set up that deletes the JIT; the
// toolkit's own handler, registered before it and so run after it, would
// then destroy the context on the deleted JIT, and the viewer would end with
// SIGSEGV instead of its status. Registered once the window is made, this one
// runs before the driver's; the toolkit's then finds itself closed.
void closeToolkit() { glutExit(); }

} // namespace

int main(int argc, char **argv) {
    openClosedStandardStreams();
    // GLUT takes its own options first; position and size come after, so a
    // -geometry on the command line cannot move or resize the window.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowPosition(10, 60);
    glutInitWindowSize(480, 360);
    glutCreateWindow("Zendrith");
    // At once, before the window manager takes the window over and reads them.
    identifyWindow();
    std::atexit(closeToolkit);

    // Polygon mode and culling start from the flags, which they mirror from
    // here on.
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    if (cullBackFaces)
        glEnable(GL_CULL_FACE);
    if (wireframeMode)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    glutKeyboardFunc(handleKey);
    glutSpecialFunc(handleSpecialKey);
    glutReshapeFunc(resizeWindow);
    glutDisplayFunc(drawScene);

    // Flushed, so the help shows before the window even when stdout is a
    // pipe. A reader that has gone away must not end the viewer: the write
    // fails quietly instead of raising SIGPIPE, and start-up goes on.
    void (*const onBrokenPipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::fputs(helpText, stdout);
    std::fflush(stdout);
    std::signal(SIGPIPE, onBrokenPipe);

    glutMainLoop();
    return 0;
}
