// SPDX-License-Identifier: MIT
#pragma once

// The green jointed figure of five ellipsoids; also brings animationPhase back
// into its cycle.
void drawFigure();

// Where one segment's unit sphere goes: scaled, turned 90 degrees about y so
// its long axis lies along +x, turned by angle about z, then moved to (x, y, 0).
struct SegmentPose {
    float x, y;
    float angle;
    float scale[3];
};

float wrappedPhase(float phase);
SegmentPose swingingSegmentPose(float phase);
