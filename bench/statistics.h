// SPDX-License-Identifier: MIT
#pragma once
// The benchmark's arithmetic on its timings, apart from GL so that it can be
// checked on figures fixed in advance.

#include <cstddef>
#include <string>
#include <vector>

// The most rounds the command line may ask for: enough for hours of
// measuring, and far from any overflow.
constexpr int maxRounds = 10000;

// The number of rounds a command-line argument asks for: a whole number from
// 1 to maxRounds in plain decimal digits with no leading zero; 0 for anything
// else, so that no typing slip runs a benchmark of no rounds.
int parseRounds(const char *text);

// The middle value, or the mean of the two middle ones; throws
// std::invalid_argument for no values, which have no median.
double median(std::vector<double> values);

struct Summary {
    double program, baseline; // the medians of each one's seconds per frame
    double ratio;             // the median of the rounds' own ratios, program / baseline
};
// Throws std::invalid_argument unless both hold the same number of rounds, at
// least one.
Summary summarise(const std::vector<double> &program, const std::vector<double> &baseline);

// One row of the table frame_bench prints: the resolution, the mode, the
// medians of the two times in milliseconds and the median ratio, from each
// round's seconds per frame.
std::string figuresRow(int resolution, bool filledAndCulled, const std::vector<double> &program,
                       const std::vector<double> &baseline);

// Seconds per frame, over at least minimum seconds and two frames, with the
// time as now() gives it in seconds; draw must include whatever makes the
// frame's work finish, or only its submission is timed.
template <typename Draw, typename Now> double secondsPerFrame(Draw draw, double minimum, Now now) {
    int frames = 0;
    const double start = now();
    double elapsed = 0;
    while (frames < 2 || elapsed < minimum) {
        draw();
        ++frames;
        elapsed = now() - start;
    }
    return elapsed / frames;
}
