// SPDX-License-Identifier: MIT
// A long random stream of key events, mixed with frames and resizes, after
// each of which the settings and the GL state must still be in range. The
// stream is reproducible: a failure names its seed and its event.

#include "gl_recorder.h"
#include "gl_state.h"
#include "scene/frame.h"
#include "scene/settings.h"
#include "shell/keyboard.h"

#include <GL/glut.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

// A failed ASSERT returns from this function only, so the calling loop has to ask HasFailure
// itself to stop.
void expectInvariants() {
    // Widening is exact, so the bound is 0.1f itself, about 0.1000000015, and not the decimal 0.1.
    ASSERT_GE(double{moveRate}, double{0.1f});
    ASSERT_LE(moveRate, 10.0f);
    ASSERT_GE(capResolution, 3);
    ASSERT_LE(capResolution, maxCapResolution);
    ASSERT_TRUE(wireframeMode == 0 || wireframeMode == 1);
    ASSERT_TRUE(cullBackFaces == 0 || cullBackFaces == 1);
    ASSERT_GE(viewAzimuth, -180.0f);
    ASSERT_LE(viewAzimuth, 180.0f);
    ASSERT_GE(viewElevation, -80.0f);
    ASSERT_LE(viewElevation, 80.0f);
    expectGlStateMirrorsFlags();
}

// Base 0 lets the seed be decimal, hexadecimal with 0x or octal with a leading 0, so "010" is 8;
// text without a number gives 0.
unsigned seedFromEnvironment() {
    const char *seed = std::getenv("ZENDRITH_STORM_SEED");
    return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 0)) : 20261222u;
}

TEST(KeyStorm, SettingsAndGlStateStayInRangeThroughEveryEvent) {
    const unsigned seed = seedFromEnvironment();
    const int events = 200000;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " (set ZENDRITH_STORM_SEED to replay)");
    // The draws all come from this one generator, so adding, dropping or reordering one changes
    // the rest of the stream for the same seed.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> kind(0, 99), ordinary(0, 255), size(0, 1200),
        anyInt(INT_MIN, INT_MAX);
    // Weighted towards the keys that matter, so the limits are reached often.
    const int interesting[] = {'M', 'm', 'R', 'r', 'w', 'c', 27};
    const int special[] = {GLUT_KEY_LEFT,    GLUT_KEY_UP,   GLUT_KEY_RIGHT,
                           GLUT_KEY_DOWN,    GLUT_KEY_F1,   GLUT_KEY_F12,
                           GLUT_KEY_PAGE_UP, GLUT_KEY_HOME, GLUT_KEY_INSERT};

    // main does not run here, so the GL state that matches the flags' starting values has to be
    // set by hand before the first check.
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    resizeWindow(480, 360);
    int frames = 0, exits = 0;
    const auto press = [&exits](unsigned char key) {
        const int status = pressTrappingExit(key);
        if (status != -1) {
            EXPECT_EQ(status, 1);
            ++exits;
        }
    };
    for (int event = 0; event < events; ++event) {
        SCOPED_TRACE(testing::Message() << "event " << event);
        // One draw shares out the events by percentage: 35 any byte, 15 a listed key, 35 special
        // keys, 12 frames and 3 resizes, so about 6000 resizes in a run.
        const int k = kind(random);
        if (k < 35) {
            press(static_cast<unsigned char>(ordinary(random)));
        } else if (k < 50) {
            press(static_cast<unsigned char>(interesting[random() % 7]));
        } else if (k < 85) {
            // 50 to 79 take a listed key, 80 to 84 any int, negative ones included. The 9, like
            // the 7 above, is its array's length and must change with it.
            handleSpecialKey(k < 80 ? special[random() % 9] : anyInt(random), 0, 0);
        } else if (k < 97) {
            const GLint depth = glInteger(GL_MODELVIEW_STACK_DEPTH);
            drawScene();
            ++frames;
            ASSERT_GE(animationPhase, 0.0f);
            // Compared as doubles, because 6.283185307 rounded to a float becomes about 6.2831855
            // and would let that larger phase pass.
            ASSERT_LE(double{animationPhase}, 6.283185307);
            ASSERT_EQ(glInteger(GL_MODELVIEW_STACK_DEPTH), depth);
            ASSERT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        } else {
            // A tenth of the resizes force a zero width and another tenth a zero height, never
            // both at once.
            const int roll = kind(random);
            resizeWindow(roll < 10 ? 0 : size(random), roll >= 90 ? 0 : size(random));
            ASSERT_EQ(glInteger(GL_MATRIX_MODE), GL_PROJECTION);
        }
        expectInvariants();
        if (HasFailure())
            break;
    }
    // GL holds an error until it is read, so this look can find one raised many events earlier.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::printf("%d events, %d frames, %d escapes, final M %d\n", events, frames, exits,
                capResolution);
}

} // namespace
