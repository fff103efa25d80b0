// SPDX-License-Identifier: MIT
#include "bench/x_server.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

// Runs the tests with a real GL context current: a 480 by 360 double-buffered
// window in a private X server, as the viewer's own start-up makes it.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        startPrivateXServer();
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
        glutInitWindowSize(480, 360);
        glutCreateWindow("Zendrith tests");
    }
    const int status = RUN_ALL_TESTS();
    // The context is destroyed before exit, as the viewer's is.
    glutExit();
    return status;
}
