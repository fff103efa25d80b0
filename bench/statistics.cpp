// SPDX-License-Identifier: MIT
#include "bench/statistics.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

int parseRounds(const char *text) {
    // The first-digit test also turns away an empty string, a sign and a leading zero, so an
    // accepted number is at least 1.
    if (text == nullptr || *text < '1' || *text > '9')
        return 0;
    int rounds = 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        rounds = rounds * 10 + (*c - '0');
        // Tested after each digit, so rounds is at most 10000 before the next multiplication and
        // cannot overflow, however long the text.
        if (rounds > maxRounds)
            return 0;
    }
    return rounds;
}

double median(std::vector<double> values) {
    if (values.empty())
        throw std::invalid_argument("the median of no values");
    // Sorting works on the by-value copy, so the caller's rounds keep their order and still pair
    // up.
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Summary summarise(const std::vector<double> &program, const std::vector<double> &baseline) {
    if (program.size() != baseline.size() || program.empty())
        throw std::invalid_argument("the program's and the baseline's rounds do not pair up");
    std::vector<double> ratio;
    ratio.reserve(program.size());
    // Each ratio pairs times from one round. Programs 2, 4, 9 over baselines 1, 4, 3 give 2, 1, 3,
    // median 2, whereas the medians' quotient is 4/3.
    for (std::size_t i = 0; i < program.size(); ++i)
        ratio.push_back(program[i] / baseline[i]);
    return {median(program), median(baseline), median(ratio)};
}

std::string figuresRow(int resolution, bool filledAndCulled, const std::vector<double> &program,
                       const std::vector<double> &baseline) {
    const Summary s = summarise(program, baseline);
    char row[128];
    std::snprintf(row, sizeof row, "%6d  %-18s %12.3f %12.3f %7.3f", resolution,
                  filledAndCulled ? "filled, culled" : "wireframe", s.program * 1e3,
                  s.baseline * 1e3, s.ratio);
    return row;
}
