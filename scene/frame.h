// SPDX-License-Identifier: MIT
#pragma once

// GLUT reshape and display callbacks.
void resizeWindow(int width, int height);
void drawScene();

// The numbers the callbacks pass on, kept apart from GL so they can be checked alone.
double aspectRatio(int width, int height);
float advancedPhase(float phase);
