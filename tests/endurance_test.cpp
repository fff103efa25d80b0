// SPDX-License-Identifier: MIT
// The built viewer over many frames: a long run that watches the clock wrap
// and the heap stay flat, and memcheck over a few hundred frames. A probe
// preloaded into the viewer counts its frames and ends it after the last.

#include "bench/x_server.h"
#include "viewer_process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Report {
    std::vector<long long> heap;      // bytes of heap in use after frames 250, 500, 750, ...
    std::vector<long long> rss;       // resident kilobytes after the same frames
    std::vector<float> tilts;         // the swinging segment's angle about z, frame by frame
    long contextsDestroyedFirst = -1; // GL contexts destroyed before the driver's exit
    int status = -1;                  // the viewer's exit status
    std::string errors;               // what it wrote to standard error
};

std::vector<long long> row(const std::string &line) {
    std::istringstream in(line.substr(line.find(' ') + 1));
    std::vector<long long> values;
    for (long long value; in >> value;)
        values.push_back(value);
    return values;
}

// The viewer, after the command given (valgrind and its options, say), run
// for the frames given with the probe preloaded; its status is the caller's
// to judge.
Report framesRun(long frames, std::vector<std::string> command, std::chrono::seconds limit) {
    // The loader splits LD_PRELOAD at spaces and colons, so the probe goes in
    // by its file name alone, found through LD_LIBRARY_PATH, which splits
    // only at colons and semicolons: a build folder whose path holds a space
    // works. One whose path holds either of those cannot be named at all.
    const std::string probe = FRAME_PROBE;
    const std::string::size_type slash = probe.rfind('/');
    const std::string folder = probe.substr(0, slash);
    if (folder.find_first_of(":;") != std::string::npos) {
        ADD_FAILURE() << "the loader cannot preload the frame probe from a folder whose path "
                         "holds ':' or ';': "
                      << folder;
        return {};
    }
    const char *searched = std::getenv("LD_LIBRARY_PATH");
    const TemporaryFile reportFile("probe");
    command.emplace_back(ZENDRITH_EXE);
    const std::vector<std::string> environment{
        "LD_PRELOAD=" + probe.substr(slash + 1),
        "LD_LIBRARY_PATH=" + folder + (searched && *searched ? ":" + std::string(searched) : ""),
        "ZENDRITH_PROBE_FRAMES=" + std::to_string(frames),
        "ZENDRITH_PROBE_REPORT=" + reportFile.path(),
        // The probe comes before the sanitizer runtime in a sanitized build.
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    ViewerProcess viewer = startViewer(command, environment);
    Report report;
    report.status = waitForExit(viewer, limit);
    report.errors = viewer.errors();
    std::ifstream in(reportFile.path());
    std::string line, value;
    std::getline(in, line);
    report.heap = row(line);
    std::getline(in, line);
    report.rss = row(line);
    while (in >> value) {
        if (value == "contexts-destroyed-first")
            in >> report.contextsDestroyedFirst;
        else
            report.tilts.push_back(std::strtof(value.c_str(), nullptr));
    }
    return report;
}

Report runFrames(long frames, std::vector<std::string> command, std::chrono::seconds limit) {
    Report report = framesRun(frames, std::move(command), limit);
    EXPECT_EQ(report.status, 0) << "standard error: " << report.errors;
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
    for (const float tilt : tilts) {
        const bool resting = tilt == -45.0f;
        if (result.empty() || result.back().resting != resting)
            result.push_back({resting, 0, tilt});
        ++result.back().frames;
        result.back().lowestTilt = std::max(result.back().lowestTilt, tilt);
    }
    return result;
}

// The probe samples the heap and resident memory after every 250th frame.
constexpr long samplePeriod = 250;

// The samples taken after frames from + 250, from + 500, ... to.
std::vector<long long> between(const std::vector<long long> &samples, long from, long to) {
    return {samples.begin() + from / samplePeriod, samples.begin() + to / samplePeriod};
}

long long lowest(const std::vector<long long> &samples) {
    return *std::min_element(samples.begin(), samples.end());
}

long long highest(const std::vector<long long> &samples) {
    return *std::max_element(samples.begin(), samples.end());
}

void print(const char *what, const std::vector<long long> &samples) {
    std::printf("%s after every %ldth frame:", what, samplePeriod);
    for (const long long value : samples)
        std::printf(" %lld", value);
    std::printf("\n");
}

// Mesa's llvmpipe with LLVM's ORC JIT (riscv64) registers an exit handler
// while GL is set up that deletes the JIT; a context destroyed after it, as
// the toolkit's own exit handler would, ends the process with SIGSEGV. The
// probe registers a handler at the same point: the viewer's context must be
// gone before it runs, on every machine alike.
TEST_F(Endurance, TheGlContextIsDestroyedBeforeTheDriversExitHandlers) {
    const Report report = runFrames(3, {}, std::chrono::seconds(60));
    EXPECT_EQ(report.tilts.size(), 3u);
    EXPECT_EQ(report.contextsDestroyedFirst, 1);
}

TEST_F(Endurance, ClockKeepsWrappingAndHeapStaysFlatOverSixteenThousandFrames) {
    const long frames = 16000;
    const Report report = runFrames(frames, {}, std::chrono::seconds(900));
    ASSERT_EQ(report.tilts.size(), std::size_t(frames));

    // Rest for the first half of every cycle, then a swing to the horizontal
    // and back: cycle after cycle alike, from the first to the last.
    const std::vector<Stretch> run = stretches(report.tilts);
    ASSERT_GE(run.size(), 2u * 25);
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

    print("heap bytes in use", report.heap);
    print("resident kilobytes", report.rss);
#ifdef ZENDRITH_SANITIZED
    // AddressSanitizer keeps its own heap, and freed memory waits in its
    // quarantine: neither figure says anything about leaks in this build.
    return;
#endif
    // The heap in use settles within a few thousand frames, though in some
    // runs it creeps by a few KB until frame 6000 or later; after that it
    // steps between two levels 8 KB apart, each held for about two thousand
    // frames. So two late stretches of 4000 frames are compared, each of
    // which holds both levels: a leak shows as a rise of either from frames
    // 8000-12,000 to frames 12,000-16,000. A 64-byte block lost every 16th
    // frame, 4 bytes a frame, lifts them by about 16 KB; the test allows 4 KB.
    ASSERT_EQ(report.heap.size(), std::size_t(frames / samplePeriod));
    const std::vector<long long> settled = between(report.heap, 8000, 12000),
                                 late = between(report.heap, 12000, 16000);
    EXPECT_GT(lowest(settled), 0);
    EXPECT_LE(lowest(late), lowest(settled) + 4096);
    EXPECT_LE(highest(late), highest(settled) + 4096);
    // Resident memory wanders by a megabyte or two with what the driver and
    // the allocator keep; only a gross leak, in any thread, lifts it by 16 MB.
    EXPECT_LE(highest(between(report.rss, 12000, 16000)),
              lowest(between(report.rss, 4000, 12000)) + 16384);
}

TEST_F(Endurance, MemcheckFindsNoErrorOverThreeHundredFrames) {
#ifdef ZENDRITH_SANITIZED
    GTEST_SKIP() << "memcheck cannot run a sanitized build";
#endif
    // valgrind is not built for every machine, nor always able to run there.
    ViewerProcess probe = startViewer({"valgrind", "-q", "--vgdb=no", "true"});
    const int status = waitForExit(probe, std::chrono::seconds(120));
    const std::string said = probe.errors();
    if (status == 127)
        GTEST_SKIP() << "valgrind is not installed (Debian package valgrind)";
    if (status != 0)
        GTEST_SKIP() << "valgrind cannot run here (status " << status << "): " << said;
    // Under a user-mode emulator (qemu-user) valgrind runs a small program,
    // but dies in the driver's compiled code; its core alone, which checks
    // nothing, shows whether it can run the viewer at all.
    const Report core =
        framesRun(3, {"valgrind", "-q", "--vgdb=no", "--tool=none"}, std::chrono::seconds(600));
    if (core.status != 0 || core.tilts.size() != 3)
        GTEST_SKIP() << "valgrind cannot run the viewer here, checking nothing (status "
                     << core.status << "): " << core.errors;
    const Report report = runFrames(
        300,
        {"valgrind", "-q", "--vgdb=no", "--error-exitcode=99", "--keep-debuginfo=yes",
         "--leak-check=full", "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
         std::string("--suppressions=") + MEMCHECK_SUPPRESSIONS},
        std::chrono::seconds(600));
    EXPECT_EQ(report.tilts.size(), 300u);
}

} // namespace
