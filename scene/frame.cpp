// SPDX-License-Identifier: MIT
#include "scene/frame.h"

#include "scene/cap.h"
#include "scene/figure.h"
#include "scene/settings.h"

#include <GL/glut.h>

namespace {

// The animation's only clock: it moves one step per drawn frame.
constexpr float clockStep = 0.01f;

} // namespace

// A zero side counts as 1 here, so the projection stays finite, while the
// viewport keeps the zero.
double aspectRatio(int width, int height) {
    return static_cast<double>(width == 0 ? 1 : width) /
           static_cast<double>(height == 0 ? 1 : height);
}

float advancedPhase(float phase) { return static_cast<float>(double{phase} + clockStep); }

// The only place the projection is set; GL_PROJECTION stays current, and
// drawScene selects GL_MODELVIEW for itself.
void resizeWindow(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(12.0, aspectRatio(width, height), 20.0, 50.0);
}

void drawScene() {
    animationPhase = advancedPhase(animationPhase);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Each call multiplies on the right, so a vertex is turned by the azimuth
    // about the world's vertical first, then tilted about the eye's
    // horizontal, then moved off: the eye circles the floor's centre.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, -2.5f, -35.0f);
    glRotatef(viewElevation, 1.0f, 0.0f, 0.0f);
    glRotatef(viewAzimuth, 0.0f, 1.0f, 0.0f);

    // Counter-clockwise seen from above, so culling hides it from below.
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(-4.0f, 0.0f, 4.0f);
    glVertex3f(4.0f, 0.0f, 4.0f);
    glVertex3f(4.0f, 0.0f, -4.0f);
    glVertex3f(-4.0f, 0.0f, -4.0f);
    glEnd();

    drawMushroomCap();
    drawFigure();

    glFlush();
    glutSwapBuffers();
    // Frames follow one another as fast as GLUT delivers them.
    glutPostRedisplay();
}
