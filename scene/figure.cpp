// SPDX-License-Identifier: MIT
#include "scene/figure.h"

#include "scene/settings.h"

#include <GL/glut.h>
#include <algorithm>
#include <cmath>

namespace {

// The clock's cycle, 1.8e-10 short of 2π; a wrap subtracts exactly this.
constexpr double cycle = 6.283185307;

// The quotient of 3.1415926535 by 180, not the double nearest π/180.
constexpr double radiansPerDegree = 0.017453292519444445;

// A zig-zag in the plane z = 0 through the joints (-2, 0), (-1, 1), (-3, 3)
// and the top joint (-2, 4), from which the fifth segment hangs.
const SegmentPose fixedSegments[] = {
    {-2.5f, 0.5f, -45.0f, {0.2f, 0.2f, 0.66f}},
    {-1.5f, 0.5f, 45.0f, {0.2f, 0.2f, 0.66f}},
    {-2.0f, 2.0f, -45.0f, {0.2f, 0.2f, 1.33f}},
    {-2.5f, 3.5f, 45.0f, {0.2f, 0.2f, 0.66f}},
};

void drawSegment(const SegmentPose &pose) {
    glPushMatrix();
    glTranslatef(pose.x, pose.y, 0.0f);
    glRotatef(pose.angle, 0.0f, 0.0f, 1.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    glScalef(pose.scale[0], pose.scale[1], pose.scale[2]);
    glutSolidSphere(1.0, 8, 8);
    glPopMatrix();
}

} // namespace

// One subtraction and no lower test: the frame adds a single small step, so
// the clock is never more than one step past the cycle.
float wrappedPhase(float phase) {
    return double{phase} > cycle ? static_cast<float>(double{phase} - cycle) : phase;
}

// The segment rests through the first half of the cycle and, through the
// second, swings up to the horizontal and stretches by the lift -sin(phase).
SegmentPose swingingSegmentPose(float phase) {
    const double lift = std::max(-std::sin(double{phase}), 0.0);
    const float stretch = static_cast<float>(lift * 1.2f + (1.0 - lift));
    const double tilt = lift * 0.0f + (1.0 - lift) * 45.0;
    const float tiltRadians = static_cast<float>(tilt * radiansPerDegree);

    // The centre lies stretch/√2 from the top joint (-2, 4), down the axis.
    const double root2 = std::sqrt(2.0);
    const double s = stretch;
    const float across = static_cast<float>(s * s * 0.2);
    return {static_cast<float>(std::cos(double{tiltRadians}) * s / root2 - 2.0),
            static_cast<float>(4.0 - std::sin(double{tiltRadians}) * s / root2),
            -static_cast<float>(tilt),
            {across, across, static_cast<float>(s * 0.66)}};
}

void drawFigure() {
    glColor3f(0.0f, 1.0f, 0.5f);
    for (const SegmentPose &pose : fixedSegments)
        drawSegment(pose);

    animationPhase = wrappedPhase(animationPhase);
    drawSegment(swingingSegmentPose(animationPhase));
}
