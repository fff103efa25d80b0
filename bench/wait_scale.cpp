// SPDX-License-Identifier: MIT
#include "bench/wait_scale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Digits with at most one point among them, the same form the scripts
// accept; strtod alone would take "inf", "1e9" or " 2".
bool isDecimal(const char *text) {
    int digits = 0, points = 0;
    for (const char *c = text; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            ++digits;
        else if (*c == '.')
            ++points;
        else
            return false;
    }
    // Accepts "5." and ".5", but not a lone "." or "1.2.3".
    return digits > 0 && points <= 1;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", value);
    return text;
}

} // namespace

double waitScale() {
    const char *text = std::getenv("ZENDRITH_WAIT_SCALE");
    if (!text || !*text)
        return 1;
    // Malformed text becomes 0, so it ends in the same message and exit as a written zero such as
    // "0.0".
    const double scale = isDecimal(text) ? std::strtod(text, nullptr) : 0;
    if (scale > 0)
        return scale;
    std::fprintf(stderr,
                 "ZENDRITH_WAIT_SCALE is \"%s\", not a number above 0 (such as 1, 4 or 2.5)\n",
                 text);
    std::exit(2);
}

// end_ uses scale_, which is ready because members are initialised in declaration order and scale_
// is declared first. A limit of 60 s at scale 2.5 ends 150 s from now.
Deadline::Deadline(std::chrono::duration<double> limit)
    : limit_(limit.count()), scale_(waitScale()),
      end_(std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit * scale_)) {}

std::string Deadline::allowed() const {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", scale_);
    // With that limit and scale this reads "150 s (60 s times ZENDRITH_WAIT_SCALE 2.5)".
    return seconds(limit_ * scale_) + " (" + seconds(limit_) + " times ZENDRITH_WAIT_SCALE " +
           scale + ")";
}
