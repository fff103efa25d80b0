// SPDX-License-Identifier: MIT
// The frame benchmark's parts: the figures it prints from its timings, the
// rounds its command line may ask for, and its baseline, which must issue the
// program's own frame or the ratios compare different work.

#include "bench/frame_replay.h"
#include "bench/statistics.h"
#include "scene/frame.h"
#include "scene/settings.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(BenchStatistics, MedianIsTheMiddleValueOrTheMeanOfTheTwoMiddleOnes) {
    const struct {
        std::vector<double> values;
        double median;
    } cases[] = {
        {{4.0}, 4.0},
        {{3.0, 1.0, 2.0}, 2.0},
        {{9.0, 1.0, 8.0, 2.0}, 5.0},
        {{5.0, 1.0, 1.0, 7.0, 1.0}, 1.0},
        {{1e-3, 2e-3}, 1.5e-3},
        // Sorted as numbers, not in the order given nor by their first digits.
        {{10.0, 9.0, 100.0}, 10.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(median(c.values), c.median) << c.values.size() << " values";
    EXPECT_THROW(median({}), std::invalid_argument);
}

TEST(BenchStatistics, RatioIsTheMedianOfTheRoundsRatiosNotTheRatioOfTheMedians) {
    // The medians are 2 and 2, whose ratio is 1; the rounds' ratios are 0.5,
    // 2 and 3.
    const Summary s = summarise({1.0, 2.0, 9.0}, {2.0, 1.0, 3.0});
    EXPECT_EQ(s.program, 2.0);
    EXPECT_EQ(s.baseline, 2.0);
    EXPECT_EQ(s.ratio, 2.0);
    // Round by round: the program's first against the baseline's first.
    EXPECT_EQ(summarise({4.0, 1.0}, {2.0, 4.0}).ratio, (2.0 + 0.25) / 2);
    EXPECT_THROW(summarise({1.0}, {1.0, 2.0}), std::invalid_argument);
    EXPECT_THROW(summarise({}, {}), std::invalid_argument);
}

TEST(BenchStatistics, ARowGivesTheMediansInMillisecondsAndTheMedianRatio) {
    // Three rounds: medians of 2 ms and 2 ms, and the rounds' ratios 0.5, 2
    // and 3, so 2 where the ratio of the medians would say 1.
    EXPECT_EQ(figuresRow(100, false, {1e-3, 2e-3, 9e-3}, {2e-3, 1e-3, 3e-3}),
              "   100  wireframe                 2.000        2.000   2.000");
    EXPECT_EQ(figuresRow(6, true, {0.0123456}, {0.0061728}),
              "     6  filled, culled           12.346        6.173   2.000");
    EXPECT_EQ(figuresRow(1000, true, {0.5, 0.25}, {0.125, 0.25}),
              "  1000  filled, culled          375.000      187.500   2.500");
}

TEST(BenchStatistics, RoundsArePlainWholeNumbersFromOneToTheLimit) {
    const struct {
        const char *text;
        int rounds;
    } cases[] = {
        {"1", 1},
        {"7", 7},
        {"10", 10},
        {"10000", maxRounds},
        {"10001", 0},
        {"0", 0},
        {"-1", 0},
        {"+3", 0},
        {"07", 0},
        {"3x", 0},
        {"x3", 0},
        {" 3", 0},
        {"3 ", 0},
        {"", 0},
        {"2.5", 0},
        {"1e3", 0},
        {"99999999999999999999", 0},
        {"4294967297", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseRounds(c.text), c.rounds) << '"' << c.text << '"';
    EXPECT_EQ(parseRounds(nullptr), 0);
}

// A clock that only the drawing moves, by the seconds given frame by frame.
struct FakeFrames {
    std::vector<double> seconds;
    double time = 100.0;
    int drawn = 0;
    void draw() { time += seconds[std::min<std::size_t>(drawn++, seconds.size() - 1)]; }
};

TEST(BenchStatistics, SecondsPerFrameAveragesOverTheMinimumTimeAndTwoFramesAtLeast) {
    {
        FakeFrames f{{0.25}};
        EXPECT_DOUBLE_EQ(secondsPerFrame([&] { f.draw(); }, 0.9, [&] { return f.time; }), 0.25);
        EXPECT_EQ(f.drawn, 4) << "frames drawn until 0.9 s had passed";
    }
    {
        // A minimum just reached ends the timing.
        FakeFrames f{{0.25}};
        secondsPerFrame([&] { f.draw(); }, 0.75, [&] { return f.time; });
        EXPECT_EQ(f.drawn, 3);
    }
    {
        // A slow first frame alone is not the figure: two frames at least.
        FakeFrames f{{1.0, 0.5}};
        EXPECT_DOUBLE_EQ(secondsPerFrame([&] { f.draw(); }, 0.1, [&] { return f.time; }), 0.75);
        EXPECT_EQ(f.drawn, 2);
    }
}

class BenchBaseline : public testing::Test {
  protected:
    // The viewer's GL state once its window is shown.
    void SetUp() override {
        viewAzimuth = 0.0f;
        viewElevation = 0.0f;
        glEnable(GL_DEPTH_TEST);
        glCullFace(GL_BACK);
        resizeWindow(480, 360);
    }
};

TEST_F(BenchBaseline, IssuesTheProgramsFrameAtEachResolutionAndMode) {
    for (const int m : {3, 6, 100})
        for (const bool filled : {false, true}) {
            EXPECT_TRUE(replayIssuesProgramFrame(captureFrame(m, 1.0f), m, filled))
                << "M = " << m << (filled ? ", filled" : ", wireframe");
            EXPECT_EQ(capResolution, m);
            EXPECT_EQ(wireframeMode, filled ? 0 : 1);
            EXPECT_EQ(cullBackFaces, filled ? 1 : 0);
            EXPECT_EQ(glIsEnabled(GL_CULL_FACE), filled ? GL_TRUE : GL_FALSE);
            GLint polygonMode[2];
            glGetIntegerv(GL_POLYGON_MODE, polygonMode);
            EXPECT_EQ(polygonMode[0], filled ? GL_FILL : GL_LINE);
        }
    // Seen from elsewhere, too: the replay takes the view as the program does.
    viewAzimuth = 35.0f;
    viewElevation = -20.0f;
    EXPECT_TRUE(replayIssuesProgramFrame(captureFrame(6, 1.0f), 6, true));
    // Where nothing is in view, nothing was compared.
    viewElevation = 0.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    EXPECT_FALSE(replayIssuesProgramFrame(captureFrame(6, 1.0f), 6, true));
}

// At every resolution the benchmark runs (and the least), so that a check
// that looks at part of a frame, or at one size of frame, is caught.
TEST_F(BenchBaseline, TellsAFrameThatDiffersInTheLeast) {
    for (const int m : {3, 6, 100}) {
        SCOPED_TRACE("M = " + std::to_string(m));
        EXPECT_FALSE(replayIssuesProgramFrame(captureFrame(m + 1, 1.0f), m, false))
            << "another cap";
        EXPECT_FALSE(replayIssuesProgramFrame(captureFrame(m, 4.7f), m, false))
            << "the figure lifted";
        const Replay frame = captureFrame(m, 1.0f);
        for (const bool filled : {false, true}) {
            // The check sees vertices as GL transforms them, to a few
            // millionths of the window: a thousandth of a unit off is well
            // beyond that. The first band's, a middle one's and the last's.
            for (const std::size_t band :
                 {std::size_t{0}, frame.cap.size() / 2, frame.cap.size() - 1}) {
                Replay nudged = frame;
                nudged.cap[band].xyz.back() += 0.001f;
                EXPECT_FALSE(replayIssuesProgramFrame(nudged, m, filled))
                    << "a vertex of band " << band << " moved, "
                    << (filled ? "filled" : "wireframe");
            }
        }
        Replay turned = frame;
        turned.segments[4].angle += 1.0f;
        EXPECT_FALSE(replayIssuesProgramFrame(turned, m, true)) << "the top segment turned";
        Replay short_ = frame;
        short_.cap.pop_back();
        EXPECT_FALSE(replayIssuesProgramFrame(short_, m, true)) << "a band left out";
    }
}

TEST_F(BenchBaseline, AFrameTooLargeToCompareIsNotTakenForTheSame) {
    // The largest cap in wireframe overflows the feedback buffer, which must
    // not leave two empty frames that compare equal.
    EXPECT_FALSE(replayIssuesProgramFrame(captureFrame(1000, 1.0f), 1000, false));
}

} // namespace
