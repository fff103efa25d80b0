// SPDX-License-Identifier: MIT
// main itself: the start-up calls in order, the state they leave, and the help
// text, with the event loop recorded instead of entered.

#include "bench/x_server.h"
#include "gl_recorder.h"
#include "help_text.h"
#include "manual_page.h"
#include "scene/frame.h"
#include "scene/settings.h"
#include "shell/keyboard.h"

#include <GL/glut.h>
#include <csignal>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

int zendrithMain(int argc, char **argv);

namespace {

struct StartUp {
    std::vector<GlCall> calls;
    std::string output;
    int result;
};

StartUp startUp() {
    char name[] = "zendrith";
    char *argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    startRecording();
    const int result = zendrithMain(1, argv);
    auto calls = stopRecording();
    return {calls, testing::internal::GetCapturedStdout(), result};
}

void expectInitialSettings() {
    EXPECT_EQ(moveRate, 3.0f);
    EXPECT_EQ(capResolution, 6);
    EXPECT_EQ(wireframeMode, 1);
    EXPECT_EQ(cullBackFaces, 0);
    EXPECT_EQ(viewAzimuth, 0.0f);
    EXPECT_EQ(viewElevation, 0.0f);
    EXPECT_EQ(animationPhase, 0.0f);
}

// Each test runs in a process of its own, so this sees the settings exactly as
// the program holds them before main: nothing here resets them first. Start-up
// must leave them so, too.
TEST(StartUp, SettingsHoldTheirInitialValuesBeforeAndAfterStartUp) {
    expectInitialSettings();
    startUp();
    expectInitialSettings();
}

TEST(StartUp, OpensTheWindowSetsStateRegistersCallbacksAndPrintsHelp) {
    const StartUp run = startUp();
    EXPECT_EQ(callNames(run.calls),
              (std::vector<std::string>{
                  "glutInit", "glutInitDisplayMode", "glutInitWindowPosition", "glutInitWindowSize",
                  "glutCreateWindow", "glEnable", "glCullFace", "glPolygonMode", "glutKeyboardFunc",
                  "glutSpecialFunc", "glutReshapeFunc", "glutDisplayFunc", "glutMainLoop"}));
    ASSERT_EQ(run.calls.size(), 13u);
    EXPECT_EQ(run.calls[1].args, std::vector<double>{18});
    EXPECT_EQ(run.calls[2].args, (std::vector<double>{10, 60}));
    EXPECT_EQ(run.calls[3].args, (std::vector<double>{480, 360}));
    EXPECT_EQ(run.calls[4].text, "Zendrith");
    EXPECT_EQ(run.calls[5].args, std::vector<double>{GL_DEPTH_TEST});
    EXPECT_EQ(run.calls[6].args, std::vector<double>{GL_BACK});
    EXPECT_EQ(run.calls[7].args, (std::vector<double>{GL_FRONT_AND_BACK, GL_LINE}));
    EXPECT_EQ(run.calls[8].function, reinterpret_cast<const void *>(handleKey));
    EXPECT_EQ(run.calls[9].function, reinterpret_cast<const void *>(handleSpecialKey));
    EXPECT_EQ(run.calls[10].function, reinterpret_cast<const void *>(resizeWindow));
    EXPECT_EQ(run.calls[11].function, reinterpret_cast<const void *>(drawScene));
    EXPECT_EQ(run.output, expectedHelpText);
    EXPECT_EQ(run.result, 0);

    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_LINE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint culled;
    glGetIntegerv(GL_CULL_FACE_MODE, &culled);
    EXPECT_EQ(culled, GL_BACK);
}

// The window's size is main's alone to set, so it is here that the page's
// account of it is held to the program.
TEST(StartUp, OpensTheWindowAtTheSizeTheManualPageGives) {
    const std::vector<std::string> size =
        stated(R"(opens one window, ([0-9]+) by ([0-9]+) pixels)");
    const StartUp run = startUp();
    ASSERT_EQ(run.calls.size(), 13u);
    ASSERT_EQ(run.calls[3].name, "glutInitWindowSize");
    EXPECT_EQ(run.calls[3].args, (std::vector<double>{std::stod(size[0]), std::stod(size[1])}));
}

// The controls the metainfo says the viewer supports are those of the input
// callbacks main registers, and no more: a software centre shows them.
TEST(StartUp, RegistersInputForExactlyTheControlsTheMetainfoGives) {
    const std::ifstream in(METAINFO);
    std::stringstream text;
    text << in.rdbuf();
    const std::string metainfo = text.str();
    const std::regex control("<control>([a-z-]+)</control>");
    std::set<std::string> claimed;
    for (std::sregex_iterator i(metainfo.begin(), metainfo.end(), control), end; i != end; ++i)
        claimed.insert((*i)[1]);

    const std::map<std::string, std::string> controlOf{
        {"glutKeyboardFunc", "keyboard"},      {"glutSpecialFunc", "keyboard"},
        {"glutMouseFunc", "pointing"},         {"glutMotionFunc", "pointing"},
        {"glutPassiveMotionFunc", "pointing"}, {"glutMouseWheelFunc", "pointing"},
        {"glutJoystickFunc", "gamepad"}};
    std::set<std::string> registered;
    const StartUp run = startUp();
    for (const GlCall &call : run.calls)
        if (controlOf.count(call.name))
            registered.insert(controlOf.at(call.name));
    EXPECT_EQ(claimed, registered);
}

TEST(StartUp, DerivesPolygonModeAndCullingFromTheFlags) {
    wireframeMode = 0;
    cullBackFaces = 1;
    const StartUp run = startUp();
    EXPECT_EQ(callsNamed(run.calls, "glPolygonMode").size(), 0u);
    const auto enabled = callsNamed(run.calls, "glEnable");
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[1].args, std::vector<double>{GL_CULL_FACE});
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(modes[1], GL_FILL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    wireframeMode = 1;
    cullBackFaces = 0;
}

// The help is written with SIGPIPE ignored; after it the viewer has SIGPIPE
// as it was started with, whether that was the default or ignored.
void expectSigpipeLeftAsStartedWith(void (*disposition)(int)) {
    std::signal(SIGPIPE, disposition);
    startUp();
    EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), disposition);
}

TEST(StartUp, LeavesTheDefaultSigpipeInPlace) { expectSigpipeLeftAsStartedWith(SIG_DFL); }
TEST(StartUp, LeavesAnIgnoredSigpipeIgnored) { expectSigpipeLeftAsStartedWith(SIG_IGN); }

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests))
        startPrivateXServer();
    return RUN_ALL_TESTS();
}
