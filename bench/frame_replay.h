// SPDX-License-Identifier: MIT
#pragma once
// The benchmark's baseline: one frame of the viewer with every value worked
// out beforehand, so that replaying it issues the program's calls without the
// program's arithmetic.

#include "scene/figure.h"

#include <GL/gl.h>
#include <vector>

struct Primitive {
    GLenum mode;
    std::vector<GLfloat> xyz;
};

struct Replay {
    std::vector<Primitive> cap;
    SegmentPose segments[5];
};

// The frame at cap resolution m with the figure at this phase.
Replay captureFrame(int m, float phase);
// Issues the replay's frame, clear to swap, as drawScene issues its own.
void replayFrame(const Replay &replay);

// Wireframe without culling, or filled with back faces culled: the settings
// and the GL state the viewer keeps for each.
void setMode(bool filledAndCulled);

// Whether, at this resolution and mode, GL turns the replay into the very
// vertices, after transformation, that the program's own frame gives; a
// frame too large for GL's feedback buffer, or one of which nothing is in
// view, counts as not the same: nothing was compared. Leaves
// capResolution and the mode set as asked.
bool replayIssuesProgramFrame(const Replay &replay, int resolution, bool filledAndCulled);

// Where the program's figure stands still: drawScene first advances the phase
// from here, and every phase near it gives the rest pose.
constexpr float programPhase = 0.99f;
