// SPDX-License-Identifier: MIT
#include "scene/cap.h"

#include "scene/settings.h"

#include <GL/glut.h>
#include <cmath>

namespace {

// Used as written, not as π and 2π: the cap's exact heights and corners
// depend on both falling a little short.
constexpr double fullTurn = 6.283185307;
constexpr double halfTurn = 3.1415926;
constexpr double rimRadius = 1.5;

} // namespace

// Every ring shares the sectors' sines and cosines, and every point of a ring
// its height, so a frame takes 2M + 1 sines and cosines instead of three for
// each of its 2M² + M vertices; the points come out the same to the bit.
// Taking j mod M gives sector M the angle 0 exactly, so every ring closes on
// its first point bit for bit.
CapGrid capGrid(int m) {
    CapGrid grid;
    grid.sectors.reserve(m + 1);
    grid.rings.reserve(m + 1);
    for (int j = 0; j <= m; ++j) {
        const double a = static_cast<double>(j % m) / m * fullTurn;
        grid.sectors.push_back({std::sin(a), std::cos(a)});
    }
    for (int i = 0; i <= m; ++i) {
        const float d = static_cast<float>(static_cast<double>(i) / m);
        grid.rings.push_back({d, static_cast<float>(std::cos(d * halfTurn))});
    }
    return grid;
}

CapPoint capPoint(const CapGrid &grid, int i, int j) {
    const CapGrid::Sector &sector = grid.sectors[j];
    const CapGrid::Ring &ring = grid.rings[i];
    return {static_cast<float>(sector.sine * ring.fraction * rimRadius), ring.height,
            static_cast<float>(sector.cosine * ring.fraction * rimRadius)};
}

void capVertex(const CapGrid &grid, int i, int j) {
    const CapPoint p = capPoint(grid, i, j);
    glVertex3f(p.x, p.y, p.z);
}

// Sector angles run from +z towards +x, counter-clockwise seen from above, so
// every face's front is its upper, outer side. Nothing is kept between frames:
// a change of capResolution shows in the next one.
void drawMushroomCap() {
    const int m = capResolution;
    const CapGrid grid = capGrid(m);

    glColor3f(1.0f, 0.0f, 1.0f);
    glPushMatrix();
    glTranslatef(2.5f, 1.0f, 2.5f);

    glBegin(GL_TRIANGLE_FAN);
    capVertex(grid, 0, 0);
    for (int j = 0; j <= m; ++j)
        capVertex(grid, 1, j);
    glEnd();

    for (int i = 1; i < m; ++i) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= m; ++j) {
            capVertex(grid, i, j);
            capVertex(grid, i + 1, j);
        }
        glEnd();
    }

    glPopMatrix();
}
