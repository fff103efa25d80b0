// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstring>

// A digest of a run of single-precision values that changes with any one of
// them, by any number of ulps: the bits of value k count with the odd weight
// 2k + 1, and no change of a 32-bit word times an odd number is a multiple
// of 2^64.
class ValueDigest {
  public:
    void add(float sample) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof bits);
        sum_ += bits * (2 * count_ + 1);
        ++count_;
    }
    std::uint64_t value() const { return sum_; }

  private:
    std::uint64_t sum_ = 0, count_ = 0;
};

// The cap's points sampled at resolutions above those checked whole: rings
// and sectors at both ends and the middle, and some between, the same for
// every resolution.
constexpr int capSampleFractions[] = {0, 1, 2, 97, 250, 333, 500, 617, 750, 998, 999, 1000};
inline int sampledIndex(int fraction, int m) {
    return static_cast<int>(static_cast<long long>(fraction) * m / 1000);
}
