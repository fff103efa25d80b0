// SPDX-License-Identifier: MIT
#include "shell/keyboard.h"

#include "scene/settings.h"

#include <GL/glut.h>
#include <cstdlib>

namespace {

// Turns key codes from GLUT into changes of the shared settings. A handler looks the code up in a
// constant table and calls the function bound to it, which reads a setting, works out the next
// value in double or int, and stores what one of the bounding functions returns. The two toggles
// also change the GL state their flag mirrors, in the same step. Nothing is drawn here: a
// redisplay request leaves that to the next frame.
constexpr float minMoveRate = 0.1f;
constexpr float maxMoveRate = 10.0f;
constexpr float maxElevation = 80.0f;
constexpr float halfTurn = 180.0f;
constexpr float fullTurn = 360.0f;
constexpr int minCapResolution = 3;

// The limits test the unrounded double: a result just past a limit can round
// onto it in single precision, and must still be treated as past it.
float clamped(double value, float low, float high) {
    if (value > high)
        return high;
    if (value < low)
        return low;
    return static_cast<float>(value);
}

void quit() { std::exit(1); }
void raiseResolution() { capResolution = raisedResolution(capResolution); }
void lowerResolution() { capResolution = loweredResolution(capResolution); }
// The product is taken in double and rounded once when stored. From 3, presses give 4.5, then
// 6.75, then 10.125, which is clamped to 10.
void raiseMoveRate() { moveRate = scaledMoveRate(moveRate * 1.5); }
void lowerMoveRate() { moveRate = scaledMoveRate(moveRate * 0.6666666666666666); }

void toggleCulling() {
    // Subtracting from 1 flips the flag only while it is 0 or 1; another value would stay outside
    // that pair.
    cullBackFaces = 1 - cullBackFaces;
    if (cullBackFaces)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
}

void toggleWireframe() {
    wireframeMode = 1 - wireframeMode;
    glPolygonMode(GL_FRONT_AND_BACK, wireframeMode ? GL_LINE : GL_FILL);
}

void orbitLeft() { viewAzimuth = wrappedAzimuth(double{viewAzimuth} + moveRate); }
void orbitRight() { viewAzimuth = wrappedAzimuth(double{viewAzimuth} - moveRate); }
void orbitUp() { viewElevation = clampedElevation(double{moveRate} + viewElevation); }
void orbitDown() { viewElevation = clampedElevation(double{viewElevation} - moveRate); }

struct KeyBinding {
    int key;
    void (*act)();
    bool redisplay;
};

struct SpecialKeyBinding {
    int key;
    void (*act)();
};

// R and r change nothing on screen: the new rate shows at the next arrow key.
const KeyBinding ordinaryKeys[] = {
    {27, quit, false},
    {'M', raiseResolution, true},
    {'R', raiseMoveRate, false},
    {'c', toggleCulling, true},
    {'m', lowerResolution, true},
    {'r', lowerMoveRate, false},
    {'w', toggleWireframe, true},
};

const SpecialKeyBinding specialKeys[] = {
    {GLUT_KEY_LEFT, orbitLeft},
    {GLUT_KEY_UP, orbitUp},
    {GLUT_KEY_RIGHT, orbitRight},
    {GLUT_KEY_DOWN, orbitDown},
};

// The array's length is deduced, so a new row needs no count. The first match wins and an unbound
// key gives null, which callers must test.
template <typename Binding, int N> const Binding *binding(const Binding (&table)[N], int key) {
    for (const Binding &entry : table)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

} // namespace

float scaledMoveRate(double product) { return clamped(product, minMoveRate, maxMoveRate); }

float clampedElevation(double elevation) { return clamped(elevation, -maxElevation, maxElevation); }

// One turn is enough because a stored azimuth within 180 moves by at most 10: 183 becomes -177.
float wrappedAzimuth(double azimuth) {
    const float stored = static_cast<float>(azimuth);
    if (azimuth > halfTurn)
        return static_cast<float>(double{stored} - fullTurn);
    if (azimuth < -halfTurn)
        return static_cast<float>(double{stored} + fullTurn);
    return stored;
}

int raisedResolution(int resolution) {
    // Testing before adding means that even INT_MAX comes back unchanged instead of overflowing.
    return resolution < maxCapResolution ? resolution + 1 : resolution;
}

int loweredResolution(int resolution) {
    return resolution > minCapResolution ? resolution - 1 : resolution;
}

void handleKey(unsigned char key, int /*x*/, int /*y*/) {
    if (const KeyBinding *entry = binding(ordinaryKeys, key)) {
        entry->act();
        if (entry->redisplay)
            glutPostRedisplay();
    }
}

// Every special key redisplays, bound or not.
void handleSpecialKey(int key, int /*x*/, int /*y*/) {
    if (const SpecialKeyBinding *entry = binding(specialKeys, key))
        entry->act();
    glutPostRedisplay();
}
