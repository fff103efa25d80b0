#pragma once

// The magenta cap, a surface of revolution on M rings by M sectors, where M is
// capResolution.
void drawMushroomCap();
void capVertex(int i, int j);

struct CapPoint {
    float x, y, z;
};

// Grid point (i, j) of an M by M cap, in the cap's own frame.
CapPoint capPoint(int i, int j, int m);
