// SPDX-License-Identifier: MIT
// The viewer's arithmetic against a reference worked out apart from it
// (make_reference.cpp): the clock and the swinging segment's pose in every
// frame until the clock has come round to a value it had before, so in every
// value it ever takes, and the cap's grid points: every one up
// to M = 1000 and at the resolutions where the order of the products first
// shows, and a sample of them up to 32767. A value one ulp off in any frame or
// any point fails, and the message names where.

#include "reference_digest.h"
#include "reference_digests.h"
#include "scene/cap.h"
#include "scene/figure.h"
#include "scene/frame.h"

#include <gtest/gtest.h>
#include <iterator>

namespace {

TEST(Reference, ClockAndPoseInEveryFrameOfTheClocksPeriod) {
    float clock = 0.0f;
    long frame = 1;
    for (const std::uint64_t expected : poseDigests) {
        const long first = frame;
        ValueDigest digest;
        for (; frame < first + poseFramesPerBlock && frame <= poseFrames; ++frame) {
            clock = wrappedPhase(advancedPhase(clock));
            const SegmentPose p = swingingSegmentPose(clock);
            for (const float value : {clock, p.x, p.y, p.angle, p.scale[0], p.scale[1], p.scale[2]})
                digest.add(value);
        }
        ASSERT_EQ(digest.value(), expected) << "frames " << first << " to " << frame - 1;
    }
    EXPECT_EQ(frame, poseFrames + 1);
}

void addPoint(ValueDigest &digest, const CapGrid &grid, int i, int j) {
    const CapPoint p = capPoint(grid, i, j);
    digest.add(p.x);
    digest.add(p.y);
    digest.add(p.z);
}

std::uint64_t wholeGridDigest(int m) {
    const CapGrid grid = capGrid(m);
    ValueDigest digest;
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j <= m; ++j)
            addPoint(digest, grid, i, j);
    return digest.value();
}

TEST(Reference, EveryCapPointUpToAThousandRingsAndSectors) {
    ASSERT_EQ(std::size(capWholeDigests), std::size_t{capWholeUpTo - 2});
    for (int m = 3; m <= capWholeUpTo; ++m)
        ASSERT_EQ(wholeGridDigest(m), capWholeDigests[m - 3]) << "M = " << m;
}

// Up to M = 1000 the points come out the same whichever way the products in
// x and z are grouped; from these resolutions on, some of them do not.
TEST(Reference, EveryCapPointWhereTheOrderOfTheProductsFirstMatters) {
    ASSERT_EQ(std::size(capOrderSensitiveResolutions), std::size(capOrderSensitiveDigests));
    for (std::size_t k = 0; k < std::size(capOrderSensitiveResolutions); ++k) {
        const int m = capOrderSensitiveResolutions[k];
        EXPECT_EQ(wholeGridDigest(m), capOrderSensitiveDigests[k]) << "M = " << m;
    }
}

TEST(Reference, SampledCapPointsUpToTheHighestResolution) {
    int m = capWholeUpTo + 1;
    for (const std::uint64_t expected : capSampledDigests) {
        const int first = m;
        ValueDigest digest;
        for (; m < first + capResolutionsPerBlock && m <= capSampledUpTo; ++m) {
            const CapGrid grid = capGrid(m);
            for (const int fi : capSampleFractions)
                for (const int fj : capSampleFractions)
                    addPoint(digest, grid, sampledIndex(fi, m), sampledIndex(fj, m));
        }
        ASSERT_EQ(digest.value(), expected) << "M = " << first << " to " << m - 1;
    }
    EXPECT_EQ(m, 32767 + 1);
}

} // namespace
