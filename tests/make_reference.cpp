// SPDX-License-Identifier: MIT
// Writes tests/reference_digests.h: digests of the clock and the swinging
// segment's pose in every frame until the clock, as it wraps, comes back to a
// value it wrapped to before (so in every value the clock takes), and of the
// cap's grid points. It links none of the viewer's code: every value is worked out
// afresh from the formulas, one step as written at a time, each rounding
// made explicit, and the cap point by point with its own sines and cosines,
// where the viewer shares them across a frame. Run by hand when the
// arithmetic is meant to change:
//   make_reference > tests/reference_digests.h
#include "reference_digest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr long framesPerBlock = 1L << 16;
constexpr int capWholeUpTo = 1000, capSampledUpTo = 32767, resolutionsPerBlock = 1024;
// How far up the search for resolutions where the order of products matters goes.
constexpr int orderSearchUpTo = 6000;

struct Pose {
    float x, y, angle, scale[3];
};

Pose segmentPose(float clock) {
    const double h = std::max(-std::sin(static_cast<double>(clock)), 0.0);
    const float s = static_cast<float>(h * static_cast<double>(1.2f) + (1.0 - h));
    const double a = h * static_cast<double>(0.0f) + (1.0 - h) * 45.0;
    const float radians = static_cast<float>(a * 0.017453292519444445);
    const double root2 = std::sqrt(2.0);
    const double sd = static_cast<double>(s);
    Pose pose{};
    pose.x = static_cast<float>(std::cos(static_cast<double>(radians)) * sd / root2 - 2.0);
    pose.y = static_cast<float>(4.0 - std::sin(static_cast<double>(radians)) * sd / root2);
    pose.angle = -static_cast<float>(a);
    pose.scale[0] = pose.scale[1] = static_cast<float>(sd * sd * 0.2);
    pose.scale[2] = static_cast<float>(sd * 0.66);
    return pose;
}

// m is a resolution, 3 or more, at every call; cppcheck's value flow loses
// that through the loops.
void addPoint(ValueDigest &digest, int m, int i, int j) {
    // cppcheck-suppress zerodiv
    const float d = static_cast<float>(static_cast<double>(i) / static_cast<double>(m));
    // cppcheck-suppress zerodiv
    const double a = static_cast<double>(j % m) / static_cast<double>(m) * 6.283185307;
    const double dd = static_cast<double>(d);
    digest.add(static_cast<float>(std::sin(a) * dd * 1.5));
    digest.add(static_cast<float>(std::cos(dd * 3.1415926)));
    digest.add(static_cast<float>(std::cos(a) * dd * 1.5));
}

// The resolutions above capWholeUpTo at which the grid's points first depend
// on the order of the products in x and z: sin a · (d · 1.5) or sin a · 1.5 · d
// in place of sin a · d · 1.5, and the same with cos a. Below them every
// order gives the same points, so a fault there shows only from them on.
std::vector<int> orderSensitiveResolutions() {
    std::vector<int> found;
    bool seen[4] = {};
    for (int m = capWholeUpTo + 1; m <= orderSearchUpTo && found.size() < 4; ++m) {
        bool here = false;
        for (int j = 0; j <= m; ++j) {
            const double a = static_cast<double>(j % m) / static_cast<double>(m) * 6.283185307;
            const double turn[2] = {std::sin(a), std::cos(a)};
            for (int i = 0; i <= m; ++i) {
                const double d = static_cast<float>(static_cast<double>(i) / m);
                for (int k = 0; k < 2; ++k) {
                    const float written = static_cast<float>(turn[k] * d * 1.5);
                    const float other[2] = {static_cast<float>(turn[k] * (d * 1.5)),
                                            static_cast<float>(turn[k] * 1.5 * d)};
                    for (int o = 0; o < 2; ++o)
                        if (!seen[2 * k + o] && other[o] != written)
                            seen[2 * k + o] = here = true;
                }
            }
        }
        if (here)
            found.push_back(m);
    }
    return found;
}

// Four to a line, as the house format lays out a long list; one to a line
// when all fit on one.
void printDigests(const char *name, const std::vector<std::uint64_t> &digests) {
    const std::size_t perLine = digests.size() > 4 ? 4 : 1;
    std::printf("constexpr std::uint64_t %s[] = {", name);
    for (std::size_t k = 0; k < digests.size(); ++k)
        std::printf("%s0x%016llxu,", k % perLine == 0 ? "\n    " : " ",
                    static_cast<unsigned long long>(digests[k]));
    std::printf("\n};\n");
}

} // namespace

int main() {

    // The clock's state is its value after each frame's wrap; once a wrap
    // gives a value an earlier one gave, every later frame repeats.
    std::map<float, long> wraps;
    long frames = 0;
    for (float clock = 0.0f;;) {
        ++frames;
        clock = clock + 0.01f;
        if (static_cast<double>(clock) > 6.283185307) {
            clock = static_cast<float>(static_cast<double>(clock) - 6.283185307);
            if (!wraps.emplace(clock, frames).second)
                break;
        }
    }
    std::vector<std::uint64_t> pose;
    float clock = 0.0f;
    for (long first = 1; first <= frames; first += framesPerBlock) {
        ValueDigest digest;
        for (long frame = first; frame < first + framesPerBlock && frame <= frames; ++frame) {
            clock = clock + 0.01f;
            if (static_cast<double>(clock) > 6.283185307)
                clock = static_cast<float>(static_cast<double>(clock) - 6.283185307);
            const Pose p = segmentPose(clock);
            for (const float value : {clock, p.x, p.y, p.angle, p.scale[0], p.scale[1], p.scale[2]})
                digest.add(value);
        }
        pose.push_back(digest.value());
    }

    std::vector<std::uint64_t> whole, sampled;
    for (int m = 3; m <= capWholeUpTo; ++m) {
        ValueDigest digest;
        for (int i = 0; i <= m; ++i)
            for (int j = 0; j <= m; ++j)
                addPoint(digest, m, i, j);
        whole.push_back(digest.value());
    }
    for (int first = capWholeUpTo + 1; first <= capSampledUpTo; first += resolutionsPerBlock) {
        ValueDigest digest;
        for (int m = first; m < first + resolutionsPerBlock && m <= capSampledUpTo; ++m)
            for (const int fi : capSampleFractions)
                for (const int fj : capSampleFractions)
                    addPoint(digest, m, sampledIndex(fi, m), sampledIndex(fj, m));
        sampled.push_back(digest.value());
    }

    std::vector<std::uint64_t> sensitive;
    const std::vector<int> sensitiveResolutions = orderSensitiveResolutions();
    for (const int m : sensitiveResolutions) {
        ValueDigest digest;
        for (int i = 0; i <= m; ++i)
            for (int j = 0; j <= m; ++j)
                addPoint(digest, m, i, j);
        sensitive.push_back(digest.value());
    }

    std::printf("// SPDX-License-Identifier: MIT\n"
                "// Made by tests/make_reference.cpp; not to be edited by hand.\n"
                "#pragma once\n\n#include <cstdint>\n\n");
    std::printf("constexpr long poseFrames = %ld;\nconstexpr long poseFramesPerBlock = %ld;\n",
                frames, framesPerBlock);
    std::printf("constexpr int capWholeUpTo = %d;\nconstexpr int capSampledUpTo = %d;\n"
                "constexpr int capResolutionsPerBlock = %d;\n",
                capWholeUpTo, capSampledUpTo, resolutionsPerBlock);
    printDigests("poseDigests", pose);
    printDigests("capWholeDigests", whole);
    printDigests("capSampledDigests", sampled);
    std::printf("constexpr int capOrderSensitiveResolutions[] = {");
    for (std::size_t k = 0; k < sensitiveResolutions.size(); ++k)
        std::printf("%s%d", k ? ", " : "", sensitiveResolutions[k]);
    std::printf("};\n");
    printDigests("capOrderSensitiveDigests", sensitive);
    return 0;
}
