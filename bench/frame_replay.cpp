// SPDX-License-Identifier: MIT
#include "bench/frame_replay.h"

#include "scene/frame.h"
#include "scene/settings.h"

#include <GL/glut.h>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The cap's grid point, every one worked out on its own.
void literalCapPoint(std::vector<GLfloat> &out, int i, int j, int m) {
    // Rounding d to float and keeping this order of products matches capGrid and capPoint, since
    // replayIssuesProgramFrame compares the results for exact equality. At m = 6, j = 6 wraps to
    // angle 0, so a ring's last point repeats its first.
    const float d = static_cast<float>(double(i) / double(m));
    const double a = double(j % m) / double(m) * 6.283185307;
    out.push_back(static_cast<float>(std::sin(a) * d * 1.5));
    out.push_back(static_cast<float>(std::cos(d * 3.1415926)));
    out.push_back(static_cast<float>(std::cos(a) * d * 1.5));
}

// What GL makes of a frame, vertex by vertex, after transformation; false
// where it does not fit in the buffer.
template <typename Draw> bool feedback(Draw draw, std::vector<GLfloat> &buffer) {
    // The vector gets its full size before GL is handed its pointer, and must not reallocate until
    // the switch back to GL_RENDER ends the writing.
    buffer.assign(std::size_t{16} * 1024 * 1024, 0.0f);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns how many values were written, or a negative number on
    // overflow.
    const GLint used = glRenderMode(GL_RENDER);
    if (used < 0)
        return false;
    // Trimmed to what GL wrote, so comparing two buffers also compares their lengths.
    buffer.resize(static_cast<std::size_t>(used));
    return true;
}

} // namespace

Replay captureFrame(int m, float phase) {
    Replay replay;
    Primitive fan{GL_TRIANGLE_FAN, {}};
    literalCapPoint(fan.xyz, 0, 0, m);
    for (int j = 0; j <= m; ++j)
        literalCapPoint(fan.xyz, 1, j, m);
    replay.cap.push_back(std::move(fan));
    // Strip i joins ring i to ring i + 1; at m = 6 the fan is followed by five strips of 14
    // vertices each.
    for (int i = 1; i < m; ++i) {
        Primitive strip{GL_QUAD_STRIP, {}};
        for (int j = 0; j <= m; ++j) {
            literalCapPoint(strip.xyz, i, j, m);
            literalCapPoint(strip.xyz, i + 1, j, m);
        }
        replay.cap.push_back(std::move(strip));
    }
    // These must stay equal to fixedSegments in scene/figure.cpp, or the comparison with the
    // program's frame fails.
    const SegmentPose fixed[] = {
        {-2.5f, 0.5f, -45.0f, {0.2f, 0.2f, 0.66f}},
        {-1.5f, 0.5f, 45.0f, {0.2f, 0.2f, 0.66f}},
        {-2.0f, 2.0f, -45.0f, {0.2f, 0.2f, 1.33f}},
        {-2.5f, 3.5f, 45.0f, {0.2f, 0.2f, 0.66f}},
    };
    std::copy(std::begin(fixed), std::end(fixed), replay.segments);
    // Only the fifth segment depends on the phase, so the replay matches the program only while
    // the program's phase gives this same pose.
    replay.segments[4] = swingingSegmentPose(phase);
    return replay;
}

void replayFrame(const Replay &replay) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, -2.5f, -35.0f);
    // The view angles are read at replay time, as in drawScene, not captured with the rest.
    glRotatef(viewElevation, 1.0f, 0.0f, 0.0f);
    glRotatef(viewAzimuth, 0.0f, 1.0f, 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(-4.0f, 0.0f, 4.0f);
    glVertex3f(4.0f, 0.0f, 4.0f);
    glVertex3f(4.0f, 0.0f, -4.0f);
    glVertex3f(-4.0f, 0.0f, -4.0f);
    glEnd();

    glColor3f(1.0f, 0.0f, 1.0f);
    glPushMatrix();
    glTranslatef(2.5f, 1.0f, 2.5f);
    for (const Primitive &primitive : replay.cap) {
        glBegin(primitive.mode);
        const GLfloat *v = primitive.xyz.data();
        // The step of three relies on xyz holding whole x, y, z triples, which literalCapPoint
        // appends together.
        for (const GLfloat *end = v + primitive.xyz.size(); v != end; v += 3)
            glVertex3f(v[0], v[1], v[2]);
        glEnd();
    }
    glPopMatrix();

    glColor3f(0.0f, 1.0f, 0.5f);
    for (const SegmentPose &pose : replay.segments) {
        glPushMatrix();
        glTranslatef(pose.x, pose.y, 0.0f);
        glRotatef(pose.angle, 0.0f, 0.0f, 1.0f);
        glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
        glScalef(pose.scale[0], pose.scale[1], pose.scale[2]);
        // GLUT's work on the sphere happens in the program's frame too, so it counts in both
        // timings.
        glutSolidSphere(1.0, 8, 8);
        glPopMatrix();
    }
    glFlush();
    glutSwapBuffers();
}

void setMode(bool filledAndCulled) {
    wireframeMode = filledAndCulled ? 0 : 1;
    cullBackFaces = filledAndCulled ? 1 : 0;
    // Neither drawScene nor replayFrame touches polygon mode or culling, so what is set here lasts
    // until the next call.
    glPolygonMode(GL_FRONT_AND_BACK, wireframeMode ? GL_LINE : GL_FILL);
    if (cullBackFaces)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
}

bool replayIssuesProgramFrame(const Replay &replay, int resolution, bool filledAndCulled) {
    setMode(filledAndCulled);
    capResolution = resolution;
    std::vector<GLfloat> program, baseline;
    const bool fits = feedback(
                          [] {
                              // Reset before drawing because drawScene advances the phase itself:
                              // 0.99 becomes about 1.00, where the sine is positive and the lift
                              // is 0.
                              animationPhase = programPhase;
                              drawScene();
                          },
                          program) &&
                      feedback([&] { replayFrame(replay); }, baseline);
    return fits && !program.empty() && program == baseline;
}
