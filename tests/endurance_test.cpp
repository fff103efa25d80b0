// The built viewer over many frames: a long run that watches the clock wrap
// and the memory stay flat, and memcheck over a few hundred frames. A probe
// preloaded into the viewer counts its frames and ends it after the last.

#include "viewer_process.h"
#include "x_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Report {
    std::vector<long> rss;    // resident kilobytes after frames 1000, 2000, 3000, ... and the last
    std::vector<float> tilts; // the swinging segment's angle about z, frame by frame
};

Report runFrames(long frames, std::vector<std::string> command, std::chrono::seconds limit) {
    char path[] = "/tmp/zendrith-probe-XXXXXX";
    close(mkstemp(path));
    command.emplace_back(ZENDRITH_EXE);
    ViewerProcess viewer =
        startViewer(command, {std::string("LD_PRELOAD=") + FRAME_PROBE,
                              "ZENDRITH_PROBE_FRAMES=" + std::to_string(frames),
                              std::string("ZENDRITH_PROBE_REPORT=") + path,
                              // The probe comes before the sanitizer runtime in a sanitized build.
                              "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    const int status = waitForExit(viewer, limit);
    EXPECT_EQ(status, 0) << fileText(viewer.errPath);
    Report report;
    std::ifstream in(path);
    std::string line, value;
    std::getline(in, line);
    std::istringstream rss(line.substr(line.find(' ') + 1));
    for (long kilobytes; rss >> kilobytes;)
        report.rss.push_back(kilobytes);
    while (in >> value)
        report.tilts.push_back(std::strtof(value.c_str(), nullptr));
    stopViewer(viewer);
    unlink(path);
    return report;
}

class Endurance : public testing::Test {
  protected:
    static void SetUpTestSuite() { startPrivateXServer(); }
};

struct Stretch {
    bool resting;
    int frames;
    float lowestTilt; // the angle nearest 0, the fullest lift
};

std::vector<Stretch> stretches(const std::vector<float> &tilts) {
    std::vector<Stretch> result;
    for (float tilt : tilts) {
        const bool resting = tilt == -45.0f;
        if (result.empty() || result.back().resting != resting)
            result.push_back({resting, 0, tilt});
        ++result.back().frames;
        result.back().lowestTilt = std::max(result.back().lowestTilt, tilt);
    }
    return result;
}

TEST_F(Endurance, ClockKeepsWrappingAndMemoryStaysFlatOverAHundredThousandFrames) {
    const long frames = 100000;
    const Report report = runFrames(frames, {}, std::chrono::seconds(1200));
    ASSERT_EQ(report.tilts.size(), std::size_t(frames));

    // Rest for the first half of every cycle, then a swing to the horizontal
    // and back: cycle after cycle alike, from the first to the last.
    const std::vector<Stretch> run = stretches(report.tilts);
    ASSERT_GE(run.size(), 2u * 159);
    EXPECT_TRUE(run[0].resting);
    EXPECT_EQ(run[0].frames, 314);
    EXPECT_EQ(run[1].frames, 314);
    for (std::size_t k = 0; k + 2 < run.size(); k += 2) {
        SCOPED_TRACE(testing::Message() << "cycle " << k / 2 + 1);
        ASSERT_TRUE(run[k].resting);
        EXPECT_NEAR(run[k].frames, 314, 2);
        EXPECT_NEAR(run[k + 1].frames, 314, 2);
        EXPECT_GT(run[k + 1].lowestTilt, -0.01f);
        if (k > 0) {
            const int cycle = run[k].frames + run[k + 1].frames;
            EXPECT_TRUE(cycle == 628 || cycle == 629) << cycle;
        }
    }

    std::printf("%ld frames; resident kilobytes after every 1000th frame:", frames);
    for (long kilobytes : report.rss)
        std::printf(" %ld", kilobytes);
    std::printf("\n");
#ifdef ZENDRITH_SANITIZED
    // Freed memory waits in AddressSanitizer's quarantine, so resident memory
    // says nothing about leaks in this build.
    return;
#endif
    // A block of about a megabyte comes and goes from frame to frame as the
    // driver renders, so a stretch of the run is judged by its lowest
    // reading. The driver and the allocator settle within a few thousand
    // frames, by about a megabyte; after that, a leak of 4 bytes a frame
    // would lift the last twenty thousand frames' floor over that of frames
    // 10,000 to 30,000, and one of 16 bytes a frame would show against frame
    // 1000 itself.
    ASSERT_EQ(report.rss.size(), 101u);
    const auto sample = report.rss.begin();
    const long atThousand = sample[0];
    const long settledFloor = *std::min_element(sample + 9, sample + 30);
    const long lastFloor = *std::min_element(report.rss.end() - 21, report.rss.end());
    EXPECT_GT(atThousand, 0);
    EXPECT_LE(lastFloor, settledFloor + 256);
    EXPECT_LE(lastFloor, atThousand + 1536);
}

TEST_F(Endurance, MemcheckFindsNoErrorOverThreeHundredFrames) {
#ifdef ZENDRITH_SANITIZED
    GTEST_SKIP() << "memcheck cannot run a sanitized build";
#endif
    const Report report = runFrames(
        300,
        {"valgrind", "-q", "--error-exitcode=99", "--keep-debuginfo=yes", "--leak-check=full",
         "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
         std::string("--suppressions=") + MEMCHECK_SUPPRESSIONS},
        std::chrono::seconds(600));
    EXPECT_EQ(report.tilts.size(), 300u);
}

} // namespace
