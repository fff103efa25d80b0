// SPDX-License-Identifier: MIT
#pragma once

// GLUT keyboard and special-key callbacks.
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);

// M stops here: a frame at this resolution issues 2M² + M vertices, the most
// that still fits an int, and every loop over the cap's grid stays far from
// overflow.
constexpr int maxCapResolution = 32767;

// The updates the keys make, kept apart from GL so they can be checked alone.
// Each takes the exact double result and stores it in single precision.
float scaledMoveRate(double product);     // R and r: clamped to 0.1f..10
float clampedElevation(double elevation); // Up and Down: clamped to -80..80
float wrappedAzimuth(double azimuth);     // Left and Right: one turn back past ±180
int raisedResolution(int resolution);     // M
int loweredResolution(int resolution);    // m
