// SPDX-License-Identifier: MIT
#pragma once

// The state the keyboard steers and the frame reads. GLUT hands its callbacks
// no context, so these live for the whole process; each writer keeps its
// variable inside the range noted beside it.

extern float moveRate;       // degrees per arrow press, 0.1f to 10
extern int capResolution;    // bands and sectors of the cap, 3 to maxCapResolution
extern int wireframeMode;    // 0 or 1, mirrored by the polygon mode
extern int cullBackFaces;    // 0 or 1, mirrored by GL_CULL_FACE
extern float viewAzimuth;    // degrees about y, -180 to 180
extern float viewElevation;  // degrees about x, -80 to 80
extern float animationPhase; // radians, 0 to 6.283185307 once a frame is drawn
