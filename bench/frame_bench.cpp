// SPDX-License-Identifier: MIT
// How much a frame of the viewer costs beyond the GL's own work. For each
// resolution and mode it times the program's real frame, drawScene, against a
// baseline that issues the identical calls with every value computed once
// beforehand, interleaved round by round so both see the same machine.
//
//   frame_bench [rounds]

#include "scene/cap.h"
#include "scene/figure.h"
#include "scene/frame.h"
#include "shell/settings.h"
#include "x_server.h"

#include <GL/glut.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Primitive {
    GLenum mode;
    std::vector<GLfloat> xyz;
};

// One frame's calls with their values worked out in advance.
struct Replay {
    std::vector<Primitive> cap;
    SegmentPose segments[5];
};

// The cap's grid point, every one worked out on its own.
void literalCapPoint(std::vector<GLfloat> &out, int i, int j, int m) {
    const float d = static_cast<float>(double(i) / double(m));
    const double a = double(j % m) / double(m) * 6.283185307;
    out.push_back(static_cast<float>(std::sin(a) * d * 1.5));
    out.push_back(static_cast<float>(std::cos(d * 3.1415926)));
    out.push_back(static_cast<float>(std::cos(a) * d * 1.5));
}

Replay captureFrame(int m, float phase) {
    Replay replay;
    Primitive fan{GL_TRIANGLE_FAN, {}};
    literalCapPoint(fan.xyz, 0, 0, m);
    for (int j = 0; j <= m; ++j)
        literalCapPoint(fan.xyz, 1, j, m);
    replay.cap.push_back(std::move(fan));
    for (int i = 1; i < m; ++i) {
        Primitive strip{GL_QUAD_STRIP, {}};
        for (int j = 0; j <= m; ++j) {
            literalCapPoint(strip.xyz, i, j, m);
            literalCapPoint(strip.xyz, i + 1, j, m);
        }
        replay.cap.push_back(std::move(strip));
    }
    const SegmentPose fixed[] = {
        {-2.5f, 0.5f, -45.0f, {0.2f, 0.2f, 0.66f}},
        {-1.5f, 0.5f, 45.0f, {0.2f, 0.2f, 0.66f}},
        {-2.0f, 2.0f, -45.0f, {0.2f, 0.2f, 1.33f}},
        {-2.5f, 3.5f, 45.0f, {0.2f, 0.2f, 0.66f}},
    };
    std::copy(std::begin(fixed), std::end(fixed), replay.segments);
    replay.segments[4] = swingingSegmentPose(phase);
    return replay;
}

void replayFrame(const Replay &replay) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, -2.5f, -35.0f);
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
        glutSolidSphere(1.0, 8, 8);
        glPopMatrix();
    }
    glFlush();
    glutSwapBuffers();
}

void emptyFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

// What GL makes of a frame, vertex by vertex, after transformation.
template <typename Draw> std::vector<GLfloat> feedback(Draw draw, std::size_t size) {
    std::vector<GLfloat> buffer(size);
    glFeedbackBuffer(static_cast<GLsizei>(size), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    buffer.resize(used < 0 ? 0 : static_cast<std::size_t>(used));
    return buffer;
}

void setMode(bool filledAndCulled) {
    wireframeMode = filledAndCulled ? 0 : 1;
    cullBackFaces = filledAndCulled ? 1 : 0;
    glPolygonMode(GL_FRONT_AND_BACK, wireframeMode ? GL_LINE : GL_FILL);
    if (cullBackFaces)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
}

// Seconds per frame, over at least minimum seconds and two frames; glFinish
// makes each frame's rendering count, not only its submission.
template <typename Draw> double secondsPerFrame(Draw draw, double minimum) {
    int frames = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    while (frames < 2 || elapsed < minimum) {
        draw();
        glFinish();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return elapsed / frames;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Case {
    int resolution;
    bool filledAndCulled;
    Replay replay;
    std::vector<double> program, baseline, ratio;
};

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    startPrivateXServer();
    int one = 1;
    char name[] = "frame_bench";
    char *args[] = {name, nullptr};
    glutInit(&one, args);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(480, 360);
    glutCreateWindow("Zendrith");
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    resizeWindow(480, 360);
    glMatrixMode(GL_MODELVIEW);

    // Keep the figure at rest, where every phase gives it the same pose, so
    // the baseline's figure is the program's in every frame.
    const float restPhase = 1.0f;
    std::vector<Case> cases;
    for (const int m : {6, 100, 1000})
        for (const bool filled : {false, true})
            cases.push_back({m, filled, captureFrame(m, restPhase), {}, {}, {}});

    for (const Case &c : cases) {
        if (c.resolution > 100)
            continue;
        setMode(c.filledAndCulled);
        capResolution = c.resolution;
        const std::size_t size = std::size_t{64} * 1024 * 1024;
        const auto program = feedback(
            [] {
                animationPhase = 0.99f;
                drawScene();
            },
            size);
        const auto baseline = feedback([&] { replayFrame(c.replay); }, size);
        if (program != baseline) {
            std::fprintf(stderr, "the baseline does not issue the program's frame at M = %d\n",
                         c.resolution);
            return 1;
        }
    }

    std::vector<double> empty;
    for (int round = 0; round < rounds; ++round) {
        empty.push_back(secondsPerFrame(emptyFrame, 0.05));
        for (Case &c : cases) {
            setMode(c.filledAndCulled);
            capResolution = c.resolution;
            const double program = secondsPerFrame(
                [] {
                    animationPhase = 0.99f;
                    drawScene();
                },
                0.15);
            const double baseline = secondsPerFrame([&] { replayFrame(c.replay); }, 0.15);
            c.program.push_back(program);
            c.baseline.push_back(baseline);
            c.ratio.push_back(program / baseline);
        }
    }

    std::printf("frame times, median of %d interleaved rounds; ratio = program / baseline\n",
                rounds);
    std::printf("empty frame (clear and swap): %.3f ms\n", median(empty) * 1e3);
    std::printf("%6s  %-18s %12s %12s %7s\n", "M", "mode", "program ms", "baseline ms", "ratio");
    for (const Case &c : cases)
        std::printf("%6d  %-18s %12.3f %12.3f %7.3f\n", c.resolution,
                    c.filledAndCulled ? "filled, culled" : "wireframe", median(c.program) * 1e3,
                    median(c.baseline) * 1e3, median(c.ratio));
    return 0;
}
