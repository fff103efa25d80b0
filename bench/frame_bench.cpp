// SPDX-License-Identifier: MIT
// How much a frame of the viewer costs beyond the GL's own work. For each
// resolution and mode it times the program's real frame, drawScene, against a
// baseline that issues the identical calls with every value computed once
// beforehand, interleaved round by round so both see the same machine.

#include "bench/frame_replay.h"
#include "bench/statistics.h"
#include "bench/x_server.h"
#include "scene/frame.h"
#include "scene/settings.h"

#include <GL/freeglut.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int defaultRounds = 7;
const char usage[] = "usage: frame_bench [ROUNDS]\n"
                     "Times the viewer's frame against a baseline that issues the same calls,\n"
                     "in ROUNDS interleaved rounds (1 to %d, %d by default), and prints the\n"
                     "median of each figure over the rounds.\n";

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// glFinish makes each frame's rendering count, not only its submission.
template <typename Draw> double timed(Draw draw, double minimum) {
    return secondsPerFrame(
        [&] {
            draw();
            glFinish();
        },
        minimum, now);
}

struct Case {
    int resolution;
    bool filledAndCulled;
    Replay replay;
    std::vector<double> program, baseline;
};

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf(usage, maxRounds, defaultRounds);
        return 0;
    }
    const int rounds = argc == 1 ? defaultRounds : argc == 2 ? parseRounds(argv[1]) : 0;
    if (rounds == 0) {
        std::fprintf(stderr, usage, maxRounds, defaultRounds);
        return 2;
    }
    startPrivateXServer();
    int one = 1;
    char name[] = "frame_bench";
    char *args[] = {name, nullptr};
    glutInit(&one, args);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(480, 360);
    glutCreateWindow("Zendrith");
    // As in the viewer: the context goes before the driver's exit handlers
    // run, which on riscv64 delete the JIT that destroying it would use; a
    // crash there would also lose the figures still in stdout's buffer.
    std::atexit([] { glutExit(); });
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    resizeWindow(480, 360);
    glMatrixMode(GL_MODELVIEW);

    // Keep the figure at rest, where every phase gives it the same pose, so
    // the baseline's figure is the program's in every frame.
    const float restPhase = 1.0f;
    std::vector<Case> cases;
    for (const int m : {6, 100, 1000})
        for (const bool filled : {false, true})
            cases.push_back({m, filled, captureFrame(m, restPhase), {}, {}});

    // The largest cap's frame is too large to compare in GL's feedback
    // buffer; it is the same code at another resolution.
    for (const Case &c : cases) {
        if (c.resolution > 100)
            continue;
        if (!replayIssuesProgramFrame(c.replay, c.resolution, c.filledAndCulled)) {
            std::fprintf(stderr, "the baseline does not issue the program's frame at M = %d, %s\n",
                         c.resolution, c.filledAndCulled ? "filled" : "wireframe");
            return 1;
        }
    }

    std::vector<double> empty;
    for (int round = 0; round < rounds; ++round) {
        empty.push_back(timed(
            [] {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                glutSwapBuffers();
            },
            0.05));
        for (Case &c : cases) {
            setMode(c.filledAndCulled);
            capResolution = c.resolution;
            c.program.push_back(timed(
                [] {
                    animationPhase = programPhase;
                    drawScene();
                },
                0.15));
            c.baseline.push_back(timed([&] { replayFrame(c.replay); }, 0.15));
        }
    }

    std::printf("the baseline issues the program's frame at M = 6 and 100, in both modes\n");
    std::printf("frame times, median of %d interleaved rounds; ratio = program / baseline\n",
                rounds);
    std::printf("empty frame (clear and swap): %.3f ms\n", median(empty) * 1e3);
    std::printf("%6s  %-18s %12s %12s %7s\n", "M", "mode", "program ms", "baseline ms", "ratio");
    for (const Case &c : cases)
        std::printf("%s\n",
                    figuresRow(c.resolution, c.filledAndCulled, c.program, c.baseline).c_str());
    return 0;
}
