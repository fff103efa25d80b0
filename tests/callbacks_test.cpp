// SPDX-License-Identifier: MIT
// The callbacks in a real GL context: the calls they issue, with their exact
// arguments, and the GL state they leave.

#include "gl_recorder.h"
#include "gl_state.h"
#include "scene/cap.h"
#include "scene/figure.h"
#include "scene/frame.h"
#include "scene/settings.h"
#include "shell/keyboard.h"
#include "shell/window_identity.h"

#include <GL/glut.h>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

// Xlib after gtest, whose names its macros (None, Bool) would clash with.
#include <GL/glx.h>
#include <X11/Xatom.h>

namespace {

// Runs the key handlers, the reshape callback and the drawing functions from one known start, then
// compares the calls they issued or the settings and GL state they left. The settings are globals
// of the process, so the fixture rewrites them along with the matching GL state before a test, and
// loops that need a new start call SetUp again themselves. A recording encloses just one action,
// which keeps preparation and later queries out of the list. Expected call lists are assembled by
// helpers here, apart from the scene code, so that a mistake there is not copied into the
// expectation.
class Callbacks : public testing::Test {
  protected:
    // The settings and GL state as start-up leaves them.
    void SetUp() override {
        moveRate = 3.0f;
        capResolution = 6;
        wireframeMode = 1;
        cullBackFaces = 0;
        viewAzimuth = 0.0f;
        viewElevation = 0.0f;
        animationPhase = 0.0f;
        glEnable(GL_DEPTH_TEST);
        glCullFace(GL_BACK);
        // GL keeps its state from one test to the next, so culling and polygon mode are set by
        // hand to agree with the flags above. A toggle left over from an earlier test would
        // otherwise break the mirroring.
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        // This also leaves the projection matrix current, so tests that work on the modelview
        // matrix select it first.
        resizeWindow(480, 360);
    }

    static std::vector<GlCall> record(const std::function<void()> &action) {
        startRecording();
        action();
        return stopRecording();
    }
};

using Call = std::pair<std::string, std::vector<double>>;

// Keeps the name and arguments of a call as a pair, which compares with == and can be written as a
// literal in the expected lists.
std::vector<Call> withArgs(const std::vector<GlCall> &calls) {
    std::vector<Call> result;
    result.reserve(calls.size());
    for (const GlCall &call : calls)
        result.emplace_back(call.name, call.args);
    return result;
}

const std::vector<std::string> redisplayOnly = {"glutPostRedisplay"};

// What one press of each bound key does from the start; every other code
// makes no call and changes nothing.
struct KeyOutcome {
    unsigned char key;
    std::vector<Call> calls;
    // From here on the defaults are the values SetUp stores, so a row spells out its fields up to
    // the last one its key changes and leaves the rest.
    int resolution = 6;
    float rate = 3.0f;
    int wireframe = 1;
    int cull = 0;
};

// Escape has no redisplay, since the process is to end. R and r have an empty call list because
// they change the rate alone: 3 × 1.5 is 4.5, and 3 × 0.6666666666666666 rounds to 2 in single
// precision.
const KeyOutcome keyOutcomes[] = {
    {27, {{"exit", {1}}}},
    {'M', {{"glutPostRedisplay", {}}}, 7},
    {'m', {{"glutPostRedisplay", {}}}, 5},
    {'R', {}, 6, 4.5f},
    {'r', {}, 6, 2.0f},
    {'c', {{"glEnable", {GL_CULL_FACE}}, {"glutPostRedisplay", {}}}, 6, 3.0f, 1, 1},
    {'w', {{"glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL}}, {"glutPostRedisplay", {}}}, 6, 3.0f, 0},
};

TEST_F(Callbacks, EveryOrdinaryKeyMakesExactlyTheCallsOfItsBinding) {
    // Going through the full range of an unsigned char also catches a key bound by accident, such
    // as the other case of a letter that has one binding.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        SetUp();
        const unsigned char key = static_cast<unsigned char>(code);
        // An unbound code keeps this expectation: no calls and the starting values. A row of the
        // table replaces it whole.
        KeyOutcome expected{key, {}};
        for (const KeyOutcome &outcome : keyOutcomes)
            if (outcome.key == key)
                expected = outcome;

        // The status must come back as -1 for a key that does not exit, which tells it apart from
        // Escape's 1.
        int exitStatus = -1;
        const auto calls = record([&] { exitStatus = pressTrappingExit(key); });

        EXPECT_EQ(withArgs(calls), expected.calls);
        EXPECT_EQ(exitStatus, key == 27 ? 1 : -1);
        EXPECT_EQ(capResolution, expected.resolution);
        EXPECT_EQ(moveRate, expected.rate);
        EXPECT_EQ(wireframeMode, expected.wireframe);
        EXPECT_EQ(cullBackFaces, expected.cull);
        EXPECT_EQ(viewAzimuth, 0.0f);
        EXPECT_EQ(viewElevation, 0.0f);
        EXPECT_EQ(animationPhase, 0.0f);
        // A toggle that changed its flag but not GL, or the reverse, would pass the flag checks
        // above and fail here.
        expectGlStateMirrorsFlags();
    }
}

TEST_F(Callbacks, EverySpecialKeyRedisplaysAndOnlyArrowsMove) {
    // The arrows are the codes 100 to 103, so 99 and 104 test both edges of that range; the
    // negative and extreme values show that the lookup compares codes and does not index by them.
    const int codes[] = {GLUT_KEY_F1,
                         GLUT_KEY_F12,
                         GLUT_KEY_PAGE_UP,
                         GLUT_KEY_PAGE_DOWN,
                         GLUT_KEY_HOME,
                         GLUT_KEY_END,
                         GLUT_KEY_INSERT,
                         GLUT_KEY_LEFT,
                         GLUT_KEY_UP,
                         GLUT_KEY_RIGHT,
                         GLUT_KEY_DOWN,
                         0,
                         -1,
                         99,
                         104,
                         255,
                         1000,
                         INT_MIN,
                         INT_MAX};
    for (int code : codes) {
        SCOPED_TRACE(code);
        SetUp();
        const auto calls = record([&] { handleSpecialKey(code, 5, 5); });
        EXPECT_EQ(callNames(calls), redisplayOnly);
        // Left adds to the azimuth and Right subtracts, by the starting rate of 3 degrees.
        EXPECT_EQ(viewAzimuth, code == GLUT_KEY_LEFT    ? 3.0f
                               : code == GLUT_KEY_RIGHT ? -3.0f
                                                        : 0.0f);
        EXPECT_EQ(viewElevation, code == GLUT_KEY_UP ? 3.0f : code == GLUT_KEY_DOWN ? -3.0f : 0.0f);
        EXPECT_EQ(moveRate, 3.0f);
        EXPECT_EQ(capResolution, 6);
    }
}

void press(unsigned char key, int times = 1) {
    for (int n = 0; n < times; ++n)
        handleKey(key, 0, 0);
}

void pressSpecial(int key, int times = 1) {
    for (int n = 0; n < times; ++n)
        handleSpecialKey(key, 0, 0);
}

TEST_F(Callbacks, RateGrowsAndShrinksToItsLimits) {
    press('R');
    EXPECT_EQ(moveRate, 4.5f);
    press('R');
    EXPECT_EQ(moveRate, 6.75f);
    // The third product is 6.75 × 1.5 = 10.125, past the limit, so the limit itself is stored and
    // a further press leaves it there.
    press('R');
    EXPECT_EQ(moveRate, 10.0f);
    press('R');
    EXPECT_EQ(moveRate, 10.0f);

    SetUp();
    const float expected[] = {2.0f, 4.0f / 3.0f, 8.0f / 9.0f};
    for (const float value : expected) {
        press('r');
        // Thirds have no exact float, and rounding at each press may leave the last bits different
        // from the quotient rounded once, so the comparison allows a few ulps.
        EXPECT_FLOAT_EQ(moveRate, value);
    }
    // Eight presses in all by now: 3 × (2/3)^8 is about 0.117. A ninth would give 0.078, below the
    // lower limit, and so stores 0.1f.
    press('r', 5);
    EXPECT_NEAR(moveRate, 0.117, 0.001);
    press('r');
    EXPECT_EQ(moveRate, 0.1f);
    press('r');
    EXPECT_EQ(moveRate, 0.1f);

    // Twelve presses span the range either way; the twelfth is clamped.
    press('R', 11);
    // Eleven presses from 0.1 reach about 8.65; the twelfth product is about 12.97.
    EXPECT_LT(moveRate, 10.0f);
    press('R');
    EXPECT_EQ(moveRate, 10.0f);
    press('r', 11);
    // Eleven presses down from 10 reach about 0.116; the twelfth product is about 0.077.
    EXPECT_GT(moveRate, 0.1f);
    press('r');
    EXPECT_EQ(moveRate, 0.1f);
}

TEST_F(Callbacks, RateRoundTripsAreExact) {
    moveRate = 10.0f;
    press('r');
    EXPECT_EQ(moveRate, static_cast<float>(10.0 * 0.6666666666666666));
    // The stored rate is about 6.6666665, and 1.5 times that is about 9.9999998. The nearest float
    // is 10, so the upper limit is reached by rounding and not by the clamp.
    EXPECT_LT(moveRate * 1.5, 10.0); // passes the test unclamped, then rounds to 10
    press('R');
    EXPECT_EQ(moveRate, 10.0f);

    SetUp();
    press('R');
    press('r');
    // 4.5 × 0.6666666666666666 falls just short of 3 in double and rounds to 3 when stored. The
    // other order passes through 2 and returns to 3 as well.
    EXPECT_EQ(moveRate, 3.0f);
    press('r');
    press('R');
    EXPECT_EQ(moveRate, 3.0f);
}

// Each press rounds the double product to single precision: from the start,
// these sequences end on other bits where R's factor is one ulp off either
// way, which no press alone shows.
TEST_F(Callbacks, RateSequencesRoundAtEveryPress) {
    // The first sequence climbs to 10, falls to about 4.44 and ends one float below the one
    // nearest 20/3. The third touches the lower limit at its ninth r and then climbs to about
    // 8.65. Comparing exact floats is what makes a last-bit difference visible.
    const struct {
        const char *keys;
        float rate;
    } cases[] = {
        {"RRRrrR", 0x1.aaaaa8p+2f},
        {"rrrrrrR", 0x1.948b1p-2f},
        {"rrrrrrrrrRRRRRRRRRRR", 0x1.14cacep+3f},
    };
    for (const auto &c : cases) {
        SetUp();
        for (const char *key = c.keys; *key; ++key)
            press(static_cast<unsigned char>(*key));
        EXPECT_EQ(moveRate, c.rate) << c.keys;
    }
}

TEST_F(Callbacks, ElevationClampsAndAzimuthWraps) {
    // 26 presses of 3 degrees make 78. The next sum, 81, is clamped to 80, so the way down starts
    // from 80 and 53 presses end at 80 - 159 = -79.
    pressSpecial(GLUT_KEY_UP, 26);
    EXPECT_EQ(viewElevation, 78.0f);
    pressSpecial(GLUT_KEY_UP);
    EXPECT_EQ(viewElevation, 80.0f);
    pressSpecial(GLUT_KEY_DOWN, 53);
    EXPECT_EQ(viewElevation, -79.0f);
    pressSpecial(GLUT_KEY_DOWN);
    EXPECT_EQ(viewElevation, -80.0f);

    SetUp();
    moveRate = 10.0f;
    // Eight steps of 10 land exactly on 80, which is within the range; the ninth sum, 90, is the
    // one that is clamped.
    pressSpecial(GLUT_KEY_UP, 8);
    EXPECT_EQ(viewElevation, 80.0f);
    pressSpecial(GLUT_KEY_UP);
    EXPECT_EQ(viewElevation, 80.0f);

    SetUp();
    // Sixty presses land exactly on 180, and the limit itself does not wrap. The next sum, 183,
    // loses a full turn and becomes -177.
    pressSpecial(GLUT_KEY_LEFT, 60);
    EXPECT_EQ(viewAzimuth, 180.0f);
    pressSpecial(GLUT_KEY_LEFT);
    EXPECT_EQ(viewAzimuth, -177.0f);

    SetUp();
    pressSpecial(GLUT_KEY_RIGHT, 60);
    EXPECT_EQ(viewAzimuth, -180.0f);
    pressSpecial(GLUT_KEY_RIGHT);
    EXPECT_EQ(viewAzimuth, 177.0f);

    SetUp();
    moveRate = 10.0f;
    // The largest overshoot the rate allows: 180 + 10 = 190, which wraps to -170.
    viewAzimuth = 180.0f;
    pressSpecial(GLUT_KEY_LEFT);
    EXPECT_EQ(viewAzimuth, -170.0f);
    viewAzimuth = -180.0f;
    pressSpecial(GLUT_KEY_RIGHT);
    EXPECT_EQ(viewAzimuth, 170.0f);

    // The sum rounds to exactly 180 in single precision but is past it: the
    // test is on the sum, so it wraps to -180. The rate is the one that nine
    // presses of r and then eleven of R make from the start.
    moveRate = 0x1.14cacep+3f;
    viewAzimuth = 0x1.56b354p+7f;
    pressSpecial(GLUT_KEY_LEFT);
    EXPECT_EQ(viewAzimuth, -180.0f);
}

TEST_F(Callbacks, ResolutionKeysKeepTheirBoundsAndAlwaysRedisplay) {
    // From 6, the first three presses step down to the minimum and the last two change nothing,
    // yet still ask for a redisplay.
    const int expected[] = {5, 4, 3, 3, 3};
    for (const int value : expected) {
        EXPECT_EQ(callNames(record([] { press('m'); })), redisplayOnly);
        EXPECT_EQ(capResolution, value);
    }
    press('M');
    EXPECT_EQ(capResolution, 4);

    // Set directly, as it would take 32761 presses to get here from 6. No frame is drawn at this
    // size in this test.
    capResolution = 32767;
    EXPECT_EQ(callNames(record([] { press('M'); })), redisplayOnly);
    EXPECT_EQ(capResolution, 32767);
}

TEST_F(Callbacks, TogglesKeepGlStateMirroringTheFlags) {
    expectGlStateMirrorsFlags();
    // Even rounds move both flags away from their start and odd rounds bring them back. The GL
    // state is checked between the two keys, so a toggle that disturbed the other one's state
    // would show.
    for (int n = 0; n < 4; ++n) {
        press('w');
        EXPECT_EQ(wireframeMode, n % 2 == 0 ? 0 : 1);
        expectGlStateMirrorsFlags();
        press('c');
        EXPECT_EQ(cullBackFaces, n % 2 == 0 ? 1 : 0);
        expectGlStateMirrorsFlags();
    }
}

TEST_F(Callbacks, ReshapeSetsViewportAndProjectionAndLeavesProjectionCurrent) {
    // The sizes with a zero side must not give a zero or infinite aspect ratio: a zero counts as 1
    // there, so 0 × 360 gives 1/360 and 480 × 0 gives 480.
    const struct {
        int width, height;
        double aspect;
    } cases[] = {{480, 360, 4.0 / 3.0},
                 {0, 360, 1.0 / 360.0},
                 {480, 0, 480.0},
                 {0, 0, 1.0},
                 {1, 1000, 0.001}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Starting from the other matrix makes the check of the matrix mode below meaningful,
        // since SetUp has already left the projection current.
        glMatrixMode(GL_MODELVIEW);
        const auto calls = record([&] { resizeWindow(c.width, c.height); });
        // The viewport gets the width and height as they came, zeros included; the substitution of
        // 1 affects the aspect ratio alone.
        EXPECT_EQ(withArgs(calls), (std::vector<Call>{
                                       {"glViewport", {0, 0, double(c.width), double(c.height)}},
                                       {"glMatrixMode", {GL_PROJECTION}},
                                       {"glLoadIdentity", {}},
                                       {"gluPerspective", {12.0, c.aspect, 20.0, 50.0}},
                                   }));
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_PROJECTION);
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        EXPECT_TRUE(std::isfinite(projection[0]));
        // The perspective matrix holds f / aspect in element 0 and f in element 5, so their
        // quotient is the aspect ratio GL really has. The tolerance scales with it, as the cases
        // run from 0.001 to 480.
        EXPECT_NEAR(projection[5] / projection[0], c.aspect, c.aspect * 1e-6);
    }
}

// The cap's grid point as the frame must send it, worked out literally,
// every point on its own.
std::vector<double> referenceCapPoint(int i, int j, int m) {
    // The ring's fraction is rounded to single precision before it is used, while the angle below
    // stays in double. Keeping it in double could change the last bits of the results.
    const float d = static_cast<float>(double(i) / double(m));
    // The remainder sends corner m back to angle 0, so the last point of a ring repeats the first
    // one's bits and the seam closes. Without it, the sine of almost a full turn would leave a
    // tiny non-zero x.
    const double a = double(j % m) / double(m) * 6.283185307;
    return {static_cast<float>(std::sin(a) * d * 1.5), static_cast<float>(std::cos(d * 3.1415926)),
            static_cast<float>(std::cos(a) * d * 1.5)};
}

// The cap is a fan around the apex followed by m - 1 strips between neighbouring rings. The fan
// has m + 2 vertices and a strip 2(m + 1), which adds up to 2m² + m.
std::vector<Call> referenceCap(int m) {
    std::vector<Call> calls = {
        {"glColor3f", {1, 0, 1}}, {"glPushMatrix", {}}, {"glTranslatef", {2.5, 1, 2.5}}};
    calls.push_back({"glBegin", {GL_TRIANGLE_FAN}});
    calls.emplace_back("glVertex3f", referenceCapPoint(0, 0, m));
    // Runs to m inclusive: the extra corner repeats the first and closes the ring.
    for (int j = 0; j <= m; ++j)
        calls.emplace_back("glVertex3f", referenceCapPoint(1, j, m));
    calls.push_back({"glEnd", {}});
    for (int i = 1; i < m; ++i) {
        calls.push_back({"glBegin", {GL_QUAD_STRIP}});
        for (int j = 0; j <= m; ++j) {
            // Inner ring first, then outer. The order decides which way the quads face, and so
            // what culling removes.
            calls.emplace_back("glVertex3f", referenceCapPoint(i, j, m));
            calls.emplace_back("glVertex3f", referenceCapPoint(i + 1, j, m));
        }
        calls.push_back({"glEnd", {}});
    }
    calls.push_back({"glPopMatrix", {}});
    return calls;
}

TEST_F(Callbacks, CapSendsItsGridBitForBit) {
    for (const int m : {3, 6, 7, 100}) {
        SCOPED_TRACE(m);
        capResolution = m;
        const auto calls = record(drawMushroomCap);
        EXPECT_EQ(callsNamed(calls, "glVertex3f").size(), std::size_t(2 * m * m + m));
        EXPECT_EQ(callsNamed(calls, "glBegin").size(), std::size_t(m));
        const auto expected = referenceCap(m);
        const auto actual = withArgs(calls);
        // The lengths must agree before the loop indexes both lists by the same position.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t k = 0; k < actual.size(); ++k)
            ASSERT_EQ(actual[k], expected[k])
                << "call " << k << " " << std::hexfloat << actual[k].second[0] << " "
                << actual[k].second[1] << " " << actual[k].second[2] << " vs "
                << expected[k].second[0] << " " << expected[k].second[1] << " "
                << expected[k].second[2];
    }
    capResolution = 3;
    const auto vertices = callsNamed(record(drawMushroomCap), "glVertex3f");
    // 2 × 9 + 3 = 21 vertices at the lowest resolution.
    ASSERT_EQ(vertices.size(), 21u);
    EXPECT_EQ(vertices[0].args, (std::vector<double>{0, 1, 0}));
    // The first corner of ring 1, at angle 0: x is 0, the height is the cosine of a third of a
    // half turn, 0.5, and z is 1/3 × 1.5 = 0.5.
    EXPECT_EQ(vertices[1].args, (std::vector<double>{0, 0.5, 0.5}));
}

TEST_F(Callbacks, ModelsLeaveMatrixAndStackAsTheyFoundThemAndTheirColourCurrent) {
    const struct {
        const char *name;
        void (*draw)();
        GLfloat colour[3];
    } models[] = {{"cap", drawMushroomCap, {1, 0, 1}}, {"figure", drawFigure, {0, 1, 0.5f}}};
    for (const auto &model : models) {
        SCOPED_TRACE(model.name);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // A matrix other than the identity, so a model that reset the matrix instead of restoring
        // it would be noticed.
        glTranslatef(0, -2.5f, -35);
        GLfloat before[16], after[16], colour[4];
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        const GLint depth = glInteger(GL_MODELVIEW_STACK_DEPTH);
        model.draw();
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        EXPECT_EQ(glInteger(GL_MODELVIEW_STACK_DEPTH), depth);
        // Popping the stack brings back the saved matrix itself, so exact equality is right.
        // Undoing a translation by its opposite could leave rounding behind.
        EXPECT_EQ(std::vector<GLfloat>(before, before + 16),
                  std::vector<GLfloat>(after, after + 16));
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(std::vector<GLfloat>(colour, colour + 3),
                  std::vector<GLfloat>(model.colour, model.colour + 3));
        EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// GL applies the last transform first: the unit sphere is stretched, most along z, then turned so
// that its long axis lies along x, tilted by the angle in the xy plane, and moved into place.
std::vector<Call> segment(float x, float y, float angle, std::vector<double> scale) {
    return {
        {"glPushMatrix", {}},         {"glTranslatef", {x, y, 0}}, {"glRotatef", {angle, 0, 0, 1}},
        {"glRotatef", {90, 0, 1, 0}}, {"glScalef", scale},         {"glutSolidSphere", {1.0, 8, 8}},
        {"glPopMatrix", {}}};
}

// At phase 0 the fifth segment is in its resting pose, so its values can be written as plain
// constants like those of the other four. The order of the parts matters, as later checks find the
// swinging one by its position at the end.
TEST_F(Callbacks, FigureIssuesItsFiveSegmentsAtRest) {
    const auto calls = record(drawFigure);
    std::vector<Call> expected = {{"glColor3f", {0, 1, 0.5f}}};
    const std::vector<double> shortSegment = {0.2f, 0.2f, 0.66f};
    for (const auto &part :
         {segment(-2.5f, 0.5f, -45, shortSegment), segment(-1.5f, 0.5f, 45, shortSegment),
          segment(-2, 2, -45, {0.2f, 0.2f, 1.33f}), segment(-2.5f, 3.5f, 45, shortSegment),
          segment(-1.5f, 3.5f, -45, shortSegment)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(withArgs(calls), expected);
}

TEST_F(Callbacks, FigureWrapsTheClockOnceAndPosesFromTheWrappedValue) {
    animationPhase = 0x1.921fb6p+2f; // the first float past 6.283185307
    drawFigure();
    EXPECT_NEAR(animationPhase, 1.75e-7, 0.01e-7);
    // One cycle is taken off and no more: 12.6 - 6.2832 leaves 6.3168, which is still past the
    // limit.
    animationPhase = 12.6f;
    drawFigure();
    EXPECT_NEAR(animationPhase, 6.3168, 1e-4);
    animationPhase = -1.0f;
    const auto rotations = callsNamed(record(drawFigure), "glRotatef");
    EXPECT_EQ(animationPhase, -1.0f);
    // A segment issues two rotations, its tilt and then the quarter turn, so index 8 is the tilt
    // of the fifth segment. A negative phase is left as it is and poses the figure directly.
    EXPECT_NEAR(rotations[8].args[0], -7.1338, 1e-4);
}

float swingingSegmentAngle(const std::vector<GlCall> &frame) {
    const auto rotations = callsNamed(frame, "glRotatef");
    // The swinging segment is drawn last, and its tilt comes just before the final quarter turn.
    // Counting from the end works whether or not the camera's own rotations are in the list.
    return static_cast<float>(rotations[rotations.size() - 2].args[0]);
}

TEST_F(Callbacks, FrameIssuesItsCallsInOrder) {
    viewElevation = 12.5f;
    viewAzimuth = -33.0f;
    const auto calls = withArgs(record(drawScene));
    const std::vector<Call> opening = {
        {"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}},
        {"glMatrixMode", {GL_MODELVIEW}},
        {"glLoadIdentity", {}},
        {"glTranslatef", {0, -2.5, -35}},
        {"glRotatef", {12.5, 1, 0, 0}},
        {"glRotatef", {-33, 0, 1, 0}},
        {"glColor3f", {1, 1, 1}},
        {"glBegin", {GL_QUADS}},
        {"glVertex3f", {-4, 0, 4}},
        {"glVertex3f", {4, 0, 4}},
        {"glVertex3f", {4, 0, -4}},
        {"glVertex3f", {-4, 0, -4}},
        {"glEnd", {}},
    };
    const std::vector<Call> cap = referenceCap(6);
    // Keeps the iterator ranges below inside the list when a frame comes out too short.
    ASSERT_GT(calls.size(), opening.size() + cap.size() + 3);
    EXPECT_EQ(std::vector<Call>(calls.begin(), calls.begin() + opening.size()), opening);
    EXPECT_EQ(std::vector<Call>(calls.begin() + opening.size(),
                                calls.begin() + opening.size() + cap.size()),
              cap);
    const std::size_t figureStart = opening.size() + cap.size();
    EXPECT_EQ(calls[figureStart], (Call{"glColor3f", {0, 1, 0.5f}}));
    const std::size_t segmentCalls = 7;
    // At resolution 6 the opening has 13 calls and the cap 94, so the figure starts at index 107,
    // and 1 + 35 + 3 more make 146. An extra call anywhere in the frame changes this total.
    EXPECT_EQ(calls.size(), figureStart + 1 + 5 * segmentCalls + 3);
    EXPECT_EQ(
        std::vector<Call>(calls.end() - 3, calls.end()),
        (std::vector<Call>{{"glFlush", {}}, {"glutSwapBuffers", {}}, {"glutPostRedisplay", {}}}));
    // One frame moves the clock on by one step.
    EXPECT_EQ(animationPhase, 0.01f);
}

TEST_F(Callbacks, FrameLeavesModelviewCurrentWithTheCameraAndTheStackUnchanged) {
    viewElevation = 30.0f;
    viewAzimuth = 45.0f;
    glMatrixMode(GL_MODELVIEW);
    const GLint depth = glInteger(GL_MODELVIEW_STACK_DEPTH);
    drawScene();
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(glInteger(GL_MODELVIEW_STACK_DEPTH), depth);
    GLfloat after[16], camera[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // The frame's matrix has been copied out by now, so the current one can be overwritten to
    // build the camera from the same calls. Equal calls in equal order give equal floats, hence
    // the exact comparison.
    glLoadIdentity();
    glTranslatef(0, -2.5f, -35);
    glRotatef(30, 1, 0, 0);
    glRotatef(45, 0, 1, 0);
    glGetFloatv(GL_MODELVIEW_MATRIX, camera);
    EXPECT_EQ(std::vector<GLfloat>(after, after + 16), std::vector<GLfloat>(camera, camera + 16));
    // The floor's centre lands at eye (0, -2.5, -35) whatever the angles.
    EXPECT_NEAR(camera[12], 0, 1e-6);
    EXPECT_NEAR(camera[13], -2.5, 1e-6);
    EXPECT_NEAR(camera[14], -35, 1e-6);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // The figure is drawn last, so its green and blue remain current after the frame.
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 0.5f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Callbacks, ResolutionChangeShowsInTheNextFrame) {
    capResolution = 9;
    auto frame = record(drawScene);
    // 4 for the floor and 2 × 81 + 9 for the cap, 175 together; after the press it is 4 + 128 + 8
    // = 140. The sums leave no room for vertices of the spheres, which are recorded as one
    // glutSolidSphere call apiece.
    EXPECT_EQ(callsNamed(frame, "glVertex3f").size(), 4u + 2 * 81 + 9);
    handleKey('m', 0, 0);
    frame = record(drawScene);
    EXPECT_EQ(callsNamed(frame, "glVertex3f").size(), 4u + 2 * 64 + 8);
    EXPECT_EQ(callsNamed(frame, "glBegin").size(), 1u + 8);
}

TEST_F(Callbacks, SwingFollowsTheFrameCountThroughTheFirstCycle) {
    // Frame n is posed at a phase of about n / 100. Frame 314, at 3.14, is still just under π and
    // at rest, and 315 is the first to lift. Frame 629 passes 6.283185307, wraps to about 0.007
    // and rests again.
    for (int frame = 1; frame <= 629; ++frame) {
        SCOPED_TRACE(frame);
        const float angle = swingingSegmentAngle(record(drawScene));
        if (frame <= 314 || frame == 629) {
            EXPECT_EQ(angle, -45.0f);
        } else {
            EXPECT_GT(angle, -45.0f);
        }
        if (frame == 471) {
            // The phase is about 4.71 here, close to 3π/2, where the lift is greatest and the
            // segment lies level.
            EXPECT_NEAR(angle, 0.0f, 1e-3);
        }
        if (frame == 100) {
            // A hundred single-precision additions of 0.01f fall short of 1 by about 7e-7, so a
            // clock kept in double would fail this.
            EXPECT_NEAR(1.0 - animationPhase, 7e-7, 2e-7);
        }
    }
    EXPECT_GT(animationPhase, 0.0f);
    EXPECT_LT(animationPhase, 0.007f);
}

// The process id is the window's one value, however often it is given.
TEST_F(Callbacks, IdentifyingTheWindowAgainReplacesItsProcessId) {
    Display *display = glXGetCurrentDisplay();
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    // The second pass is the real test: a call that appended to the property would leave two
    // values, and the count below would be 2.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        identifyWindow();
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        // Reads from the start of the property without deleting it. The limit of 16 units leaves
        // room for more than one value, so a surplus would show in the count.
        ASSERT_EQ(XGetWindowProperty(display, glXGetCurrentDrawable(), pidAtom, 0, 16, False,
                                     XA_CARDINAL, &type, &format, &count, &remaining, &data),
                  Success);
        ASSERT_EQ(count, 1u);
        // Xlib hands back format-32 data as an array of longs, whatever the size of long, so it
        // has to be read as one.
        EXPECT_EQ(*reinterpret_cast<const long *>(data), getpid());
        // Xlib allocated the buffer and the caller has to release it.
        XFree(data);
    }
}

} // namespace
