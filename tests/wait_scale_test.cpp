// SPDX-License-Identifier: MIT
#include "bench/wait_scale.h"
#include "viewer_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

// Each case sets the factor itself, whatever the run that started it set.
class WaitScale : public testing::Test {
  protected:
    void SetUp() override {
        const char *given = std::getenv("ZENDRITH_WAIT_SCALE");
        if (given)
            saved = given;
        hadOne = given != nullptr;
    }
    void TearDown() override {
        if (hadOne)
            setenv("ZENDRITH_WAIT_SCALE", saved.c_str(), 1);
        else
            unsetenv("ZENDRITH_WAIT_SCALE");
    }
    std::string saved;
    bool hadOne = false;
};

TEST_F(WaitScale, IsOneUnsetOrEmptyAndTheNumberGivenOtherwise) {
    unsetenv("ZENDRITH_WAIT_SCALE");
    EXPECT_EQ(waitScale(), 1);
    setenv("ZENDRITH_WAIT_SCALE", "", 1);
    EXPECT_EQ(waitScale(), 1);
    const struct {
        const char *text;
        double scale;
    } given[] = {{"3", 3}, {"2.5", 2.5}, {".5", 0.5}, {"4.", 4}, {"0.01", 0.01}, {"007", 7}};
    for (const auto &g : given) {
        setenv("ZENDRITH_WAIT_SCALE", g.text, 1);
        EXPECT_EQ(waitScale(), g.scale) << g.text;
    }
}

// The text, matched as it stands by a death test's regular expression.
std::string literally(const std::string &text) {
    std::string pattern;
    for (const char c : text) {
        if (std::string("\\.^$|()[]{}*+?").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

TEST_F(WaitScale, AnythingButANumberAboveZeroEndsTheProcessSayingWhy) {
    for (const char *text :
         {"0", "0.0", "-2", "abc", "2x", "1e3", "inf", " 2", "2 ", "1.2.3", ".", "+2", "0x10"}) {
        setenv("ZENDRITH_WAIT_SCALE", text, 1);
        EXPECT_EXIT(waitScale(), testing::ExitedWithCode(2),
                    literally("ZENDRITH_WAIT_SCALE is \"" + std::string(text) +
                              "\", not a number above 0 (such as 1, 4 or 2.5)"))
            << text;
    }
}

// A process that ends after half a second against a limit of a tenth: run
// out at the factor 1, waited for to its end at 100, which would allow ten
// seconds. Neither outcome depends on how fast the machine is.
TEST_F(WaitScale, LengthensTheWaitForAProcessThatWouldOtherwiseRunOut) {
    setenv("ZENDRITH_WAIT_SCALE", "1", 1);
    ViewerProcess early = startViewer({"sleep", "0.5"});
    EXPECT_EQ(waitForExit(early, std::chrono::milliseconds(100)), -1);
    setenv("ZENDRITH_WAIT_SCALE", "100", 1);
    ViewerProcess scaled = startViewer({"sleep", "0.5"});
    EXPECT_EQ(waitForExit(scaled, std::chrono::milliseconds(100)), 0);
}

TEST_F(WaitScale, AWaitThatRunsOutNamesItsLimitAndTheFactor) {
    setenv("ZENDRITH_WAIT_SCALE", "2.5", 1);
    EXPECT_EQ(Deadline(std::chrono::seconds(120)).allowed(),
              "300 s (120 s times ZENDRITH_WAIT_SCALE 2.5)");
    setenv("ZENDRITH_WAIT_SCALE", "1", 1);
    ViewerProcess running = startViewer({"sleep", "5"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(waitForExit(running, std::chrono::milliseconds(50)), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "process " + std::to_string(running.pid) +
                  " still ran after 0.05 s (0.05 s times ZENDRITH_WAIT_SCALE 1)\n");
    // A zero limit looks once, as the waits for a condition do between looks,
    // and says nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(waitForExit(running, std::chrono::seconds(0)), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A process stopped by the test has ended, by the signal: a wait on it
// afterwards ends at once, whatever its limit, so a test that gave up on a
// viewer does not wait for it again.
TEST_F(WaitScale, AStoppedProcessIsNotWaitedForAgain) {
    setenv("ZENDRITH_WAIT_SCALE", "1000", 1);
    ViewerProcess running = startViewer({"sleep", "600"});
    stopViewer(running);
    EXPECT_EQ(running.pid, 0);
    EXPECT_EQ(waitForExit(running, std::chrono::seconds(60)), 128 + SIGKILL);
    EXPECT_EQ(waitForExit(running, std::chrono::seconds(0)), 128 + SIGKILL);
}

} // namespace
