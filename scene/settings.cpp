// SPDX-License-Identifier: MIT
#include "scene/settings.h"

// Constant-initialised, so every value is in place before main runs.
float moveRate = 3.0f;
int capResolution = 6;
int wireframeMode = 1;
int cullBackFaces = 0;
float viewAzimuth = 0.0f;
float viewElevation = 0.0f;
float animationPhase = 0.0f;
