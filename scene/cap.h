// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

// The magenta cap, a surface of revolution on M rings by M sectors, where M is
// capResolution.
void drawMushroomCap();

// What one frame's cap is made of, worked out once per frame: for each sector
// j = 0..M the sine and cosine of its angle, for each ring i = 0..M its
// fraction d of the way down and its height.
struct CapGrid {
    struct Sector {
        double sine, cosine;
    };
    struct Ring {
        float fraction, height;
    };
    std::vector<Sector> sectors;
    std::vector<Ring> rings;
};

struct CapPoint {
    float x, y, z;
};

CapGrid capGrid(int m);
// Grid point (i, j), in the cap's own frame.
CapPoint capPoint(const CapGrid &grid, int i, int j);
void capVertex(const CapGrid &grid, int i, int j);
