// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>

// The factor by which every wait of the tests for a window, a server or a
// process multiplies its limit: ZENDRITH_WAIT_SCALE, a decimal number above 0
// such as 4 or 2.5, or 1 where it is unset or empty. Slow or emulated runs set it. It is
// read afresh each time; a value that is no such number ends the process with
// status 2, saying so, as a wait that would have no limit cannot go on.
double waitScale();

// The end of a wait: its limit times the factor, counted from now.
class Deadline {
  public:
    explicit Deadline(std::chrono::duration<double> limit);
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }
    // What was allowed, for the message of a wait that ran out, as
    // "120 s (120 s times ZENDRITH_WAIT_SCALE 1)".
    std::string allowed() const;

  private:
    double limit_, scale_;
    std::chrono::steady_clock::time_point end_;
};
