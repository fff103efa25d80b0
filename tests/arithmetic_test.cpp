// SPDX-License-Identifier: MIT
// The numbers the viewer computes, checked without a window. Exact values are
// given as hexadecimal floats where single-precision rounding is the point.

#include "scene/cap.h"
#include "scene/figure.h"
#include "scene/frame.h"
#include "shell/keyboard.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {

std::uint32_t bits(float value) {
    std::uint32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

void expectSameBits(const CapPoint &a, const CapPoint &b) {
    EXPECT_EQ(bits(a.x), bits(b.x));
    EXPECT_EQ(bits(a.y), bits(b.y));
    EXPECT_EQ(bits(a.z), bits(b.z));
}

void expectEqual(const CapPoint &a, const CapPoint &b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

TEST(KeyArithmetic, AzimuthWrapTestsTheUnroundedSum) {
    EXPECT_EQ(wrappedAzimuth(180.0), 180.0f);
    EXPECT_EQ(wrappedAzimuth(-180.0), -180.0f);
    // Rounds to 180 in single precision, but the sum itself is past the limit.
    EXPECT_EQ(wrappedAzimuth(180.000001), -180.0f);
    EXPECT_EQ(wrappedAzimuth(-180.000001), 180.0f);
    EXPECT_EQ(wrappedAzimuth(183.0), -177.0f);
    EXPECT_EQ(wrappedAzimuth(-183.0), 177.0f);
    EXPECT_EQ(wrappedAzimuth(190.0), -170.0f);
    // A sum that rounds to exactly 180 in single precision: the wrap is taken
    // on the double and the rounded value less 360 stored, so -180, not 180.
    const double sum = double{0x1.56b354p+7f} + double{0x1.14cacep+3f};
    EXPECT_GT(sum, 180.0);
    EXPECT_EQ(static_cast<float>(sum), 180.0f);
    EXPECT_EQ(wrappedAzimuth(sum), -180.0f);
}

TEST(KeyArithmetic, ClampsStoreTheLimitItself) {
    EXPECT_EQ(clampedElevation(81.0), 80.0f);
    EXPECT_EQ(clampedElevation(-90.0), -80.0f);
    EXPECT_EQ(clampedElevation(80.0), 80.0f);
    EXPECT_EQ(clampedElevation(79.99999999), 80.0f); // rounds onto the limit, unclamped
    EXPECT_EQ(scaledMoveRate(15.0), 10.0f);
    EXPECT_EQ(scaledMoveRate(0.078), 0.1f);
    EXPECT_EQ(scaledMoveRate(0.1f * 1.0), 0.1f);
    EXPECT_EQ(scaledMoveRate(6.75), 6.75f);
}

TEST(KeyArithmetic, ResolutionStaysWithinItsBounds) {
    EXPECT_EQ(raisedResolution(3), 4);
    EXPECT_EQ(raisedResolution(32766), 32767);
    EXPECT_EQ(raisedResolution(32767), 32767);
    EXPECT_EQ(loweredResolution(6), 5);
    EXPECT_EQ(loweredResolution(4), 3);
    EXPECT_EQ(loweredResolution(3), 3);
    EXPECT_EQ(loweredResolution(INT_MIN), INT_MIN);
    // A frame's vertex count at the bound, and the loops' j <= M, stay in range.
    EXPECT_LE(2LL * 32767 * 32767 + 32767, INT_MAX);
}

TEST(Projection, AspectRatioIsDoubleDivisionWithZeroTakenAsOne) {
    EXPECT_EQ(aspectRatio(480, 360), 4.0 / 3.0);
    EXPECT_EQ(aspectRatio(0, 360), 1.0 / 360.0);
    EXPECT_EQ(aspectRatio(480, 0), 480.0);
    EXPECT_EQ(aspectRatio(0, 0), 1.0);
    EXPECT_EQ(aspectRatio(1, 1), 1.0);
}

TEST(Clock, AdvancesInSinglePrecision) {
    EXPECT_EQ(advancedPhase(0.0f), 0.01f);
    EXPECT_EQ(double{advancedPhase(0.0f)}, 0.009999999776482582);
    float phase = 0.0f;
    for (int frame = 0; frame < 100; ++frame)
        phase = advancedPhase(phase);
    EXPECT_LT(phase, 1.0f);
    EXPECT_NEAR(1.0 - phase, 7e-7, 2e-7);

    phase = 0.0f;
    int frame = 0;
    while (double{phase} <= 6.283185307) {
        phase = advancedPhase(phase);
        ++frame;
    }
    EXPECT_EQ(frame, 629);
    EXPECT_NEAR(phase, 6.29, 0.005);
    const float wrapped = wrappedPhase(phase);
    EXPECT_GT(wrapped, 0.0f);
    EXPECT_LT(wrapped, 0.007f);
}

TEST(Clock, WrapIsStrictSingleAndHasNoLowerTest) {
    const float below = 0x1.921fb4p+2f; // largest float under 6.283185307
    const float above = 0x1.921fb6p+2f; // the next one up
    ASSERT_LT(double{below}, 6.283185307);
    ASSERT_GT(double{above}, 6.283185307);
    EXPECT_EQ(wrappedPhase(below), below);
    EXPECT_NEAR(wrappedPhase(above), 1.75e-7, 0.01e-7);
    EXPECT_NEAR(wrappedPhase(12.6f), 6.3168, 1e-4); // once, not down into the cycle
    EXPECT_EQ(wrappedPhase(-1.0f), -1.0f);
    EXPECT_EQ(wrappedPhase(0.0f), 0.0f);
}

TEST(CapGrid, ApexSeamAndRimAreExact) {
    for (const int m : {3, 4, 6, 7, 1000}) {
        SCOPED_TRACE(m);
        const CapGrid grid = capGrid(m);
        for (int j = 0; j <= m; ++j)
            expectEqual(capPoint(grid, 0, j), {0.0f, 1.0f, 0.0f});
        for (int i = 0; i <= m; ++i)
            expectSameBits(capPoint(grid, i, m), capPoint(grid, i, 0));
        for (int j = 0; j <= m; ++j)
            EXPECT_EQ(capPoint(grid, m, j).y, -1.0f);
        // Sector 0 sits on +z for every ring: the rim corner touches the floor's edge.
        expectSameBits(capPoint(grid, m, 0), {0.0f, -1.0f, 1.5f});
    }
}

TEST(CapGrid, RingsOfTheLowestResolution) {
    const CapGrid lowest = capGrid(3);
    const struct {
        int ring;
        float radius, height;
    } rings[] = {{1, 0.5f, 0.5f}, {2, 1.0f, -0.5f}, {3, 1.5f, -1.0f}};
    for (const auto &ring : rings) {
        SCOPED_TRACE(ring.ring);
        for (int j = 0; j < 3; ++j) {
            const CapPoint p = capPoint(lowest, ring.ring, j);
            EXPECT_NEAR(std::hypot(p.x, p.z), ring.radius, 1e-6);
            EXPECT_NEAR(p.y, ring.height, 1e-6);
        }
    }
    // Corners at 0, 120 and 240 degrees from +z towards +x.
    expectSameBits(capPoint(lowest, 3, 1), {0x1.4c8dc2p+0f, -1.0f, -0.75f});
    EXPECT_NEAR(capPoint(lowest, 3, 2).x, -1.299038, 1e-6);
    EXPECT_EQ(capPoint(lowest, 3, 2).z, -0.75f);
}

TEST(CapGrid, ConstantsFallShortOfPi) {
    // The middle ring of an even M is not at height 0, and the far rim corner
    // is not at x = 0: both constants are a little less than π and 2π.
    EXPECT_EQ(capPoint(capGrid(6), 3, 0).y, 0x1.cc5534p-26f);
    expectSameBits(capPoint(capGrid(6), 6, 3), {0x1.282f9ap-33f, -1.0f, -1.5f});
    EXPECT_EQ(capPoint(capGrid(1000), 500, 0).y, 0x1.cc5534p-26f);
    expectSameBits(capPoint(capGrid(6), 2, 1), {0x1.bb67b0p-2f, 0.5f, 0.25f});
}

struct PoseCase {
    const char *name;
    float phase;
    SegmentPose pose;
};

TEST(FigurePose, SwingingSegmentAtNamedClockValues) {
    const PoseCase cases[] = {
        {"start", 0.0f, {-1.5f, 3.5f, -45.0f, {0.2f, 0.2f, 0.66f}}},
        {"quarter", 1.5707964f, {-1.5f, 3.5f, -45.0f, {0.2f, 0.2f, 0.66f}}},
        {"just under pi", 0x1.921fb4p+1f, {-1.5f, 3.5f, -45.0f, {0.2f, 0.2f, 0.66f}}},
        {"nearest pi", 0x1.921fb6p+1f, {-1.5f, 3.5f, -0x1.67fffep+5f, {0.2f, 0.2f, 0.66f}}},
        {"nearest 7pi/6",
         0x1.d524fep+1f,
         {-0x1.480932p+0f,
          0x1.d9e658p+1f,
          -22.5f,
          {0x1.ef9db4p-3f, 0x1.ef9db4p-3f, 0x1.73b646p-1f}}},
        {"nearest 3pi/2",
         0x1.2d97c8p+2f,
         {-0x1.26c6dcp+0f, 4.0f, -0x1.68p-48f, {0x1.26e97ap-2f, 0x1.26e97ap-2f, 0x1.958108p-1f}}},
        {"negative",
         -1.0f,
         {-0x1.2e273ep+0f,
          0x1.f2de44p+1f,
          -0x1.c89046p+2f,
          {0x1.1788aap-2f, 0x1.1788aap-2f, 0x1.8aca3cp-1f}}},
    };
    for (const PoseCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SegmentPose pose = swingingSegmentPose(c.phase);
        EXPECT_EQ(pose.x, c.pose.x);
        EXPECT_EQ(pose.y, c.pose.y);
        EXPECT_EQ(pose.angle, c.pose.angle);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(pose.scale[k], c.pose.scale[k]) << k;
    }
}

TEST(FigurePose, FullLiftIsHorizontalAndStretched) {
    // Exactly 1 where -sin reaches it: the angle is -0 and the stretch 1.2f.
    const float phase = 0x1.2d97c8p+2f;
    const SegmentPose pose = swingingSegmentPose(phase);
    EXPECT_NEAR(pose.x, -1.15, 0.005);
    EXPECT_NEAR(pose.scale[2], 0.66 * 1.2000000476837158, 1e-7);
    EXPECT_NEAR(pose.scale[0], 0.2 * 1.2000000476837158 * 1.2000000476837158, 1e-7);
}

} // namespace
