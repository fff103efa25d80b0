#include "scene/cap.h"

#include "shell/settings.h"

#include <GL/glut.h>
#include <cmath>

namespace {

// Used as written, not as π and 2π: the cap's exact heights and corners
// depend on both falling a little short.
constexpr double fullTurn = 6.283185307;
constexpr double halfTurn = 3.1415926;
constexpr double rimRadius = 1.5;

} // namespace

// Taking j mod M gives sector M the angle 0 exactly, so every ring closes on
// its first point bit for bit.
CapPoint capPoint(int i, int j, int m) {
    const float d = static_cast<float>(static_cast<double>(i) / m);
    const double a = static_cast<double>(j % m) / m * fullTurn;
    return {static_cast<float>(std::sin(a) * d * rimRadius),
            static_cast<float>(std::cos(d * halfTurn)),
            static_cast<float>(std::cos(a) * d * rimRadius)};
}

void capVertex(int i, int j) {
    const CapPoint p = capPoint(i, j, capResolution);
    glVertex3f(p.x, p.y, p.z);
}

// Sector angles run from +z towards +x, counter-clockwise seen from above, so
// every face's front is its upper, outer side.
void drawMushroomCap() {
    glColor3f(1.0f, 0.0f, 1.0f);
    glPushMatrix();
    glTranslatef(2.5f, 1.0f, 2.5f);

    glBegin(GL_TRIANGLE_FAN);
    capVertex(0, 0);
    for (int j = 0; j <= capResolution; ++j)
        capVertex(1, j);
    glEnd();

    for (int i = 1; i < capResolution; ++i) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= capResolution; ++j) {
            capVertex(i, j);
            capVertex(i + 1, j);
        }
        glEnd();
    }

    glPopMatrix();
}
