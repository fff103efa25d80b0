// SPDX-License-Identifier: MIT
// The manual page against the program: the settings it says the viewer
// starts with, the limits it says the keys keep, the keys it lists and the
// exit status it gives for Escape, each read from the page and compared with
// what the viewer's own code does, in a real GL context.
#include "gl_recorder.h"
#include "manual_page.h"
#include "scene/settings.h"
#include "shell/keyboard.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The keys the KEYS section names, each entry's ".B" line split at commas.
std::set<std::string> listedKeys() {
    std::istringstream page(pageText());
    std::set<std::string> keys;
    bool inKeys = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0)
            inKeys = line == ".SH KEYS";
        else if (inKeys && line.rfind(".B ", 0) == 0) {
            std::istringstream names(line.substr(3));
            for (std::string name; std::getline(names, name, ',');)
                keys.insert(std::regex_replace(name, std::regex(R"(^\s+|\s+$)"), ""));
        }
    }
    return keys;
}

struct Settings {
    float rate, azimuth, elevation;
    int resolution, wireframe, culling;
};

bool operator==(const Settings &a, const Settings &b) {
    return a.rate == b.rate && a.azimuth == b.azimuth && a.elevation == b.elevation &&
           a.resolution == b.resolution && a.wireframe == b.wireframe && a.culling == b.culling;
}

Settings now() {
    return {moveRate, viewAzimuth, viewElevation, capResolution, wireframeMode, cullBackFaces};
}

void restore(const Settings &s) {
    moveRate = s.rate;
    viewAzimuth = s.azimuth;
    viewElevation = s.elevation;
    capResolution = s.resolution;
    wireframeMode = s.wireframe;
    cullBackFaces = s.culling;
}

// Each test runs in a process of its own, so this one sees the settings as
// the program starts with them.
TEST(ManualPage, StatesTheSettingsTheViewerStartsWith) {
    EXPECT_EQ(moveRate, std::stof(stated(R"(\(([0-9.]+) degrees at start\))")[0]));
    const std::vector<std::string> cap = stated(R"(into ([0-9]+) rings by ([0-9]+) sectors)");
    EXPECT_EQ(capResolution, std::stoi(cap[0]));
    EXPECT_EQ(capResolution, std::stoi(cap[1]));
    stated("starts in wireframe, with all faces drawn");
    EXPECT_EQ(wireframeMode, 1);
    EXPECT_EQ(cullBackFaces, 0);
}

TEST(ManualPage, StatesTheLimitsTheKeysKeep) {
    const std::vector<std::string> rate = stated(R"(within ([0-9.]+) and ([0-9.]+) degrees)");
    for (int i = 0; i < 100; ++i)
        handleKey('R', 0, 0);
    EXPECT_EQ(moveRate, std::stof(rate[1]));
    for (int i = 0; i < 100; ++i)
        handleKey('r', 0, 0);
    EXPECT_EQ(moveRate, std::stof(rate[0]));

    const float elevation = std::stof(stated(R"(up to ([0-9.]+) degrees above or below)")[0]);
    moveRate = 10;
    for (int i = 0; i < 20; ++i)
        handleSpecialKey(GLUT_KEY_UP, 0, 0);
    EXPECT_EQ(viewElevation, elevation);
    for (int i = 0; i < 20; ++i)
        handleSpecialKey(GLUT_KEY_DOWN, 0, 0);
    EXPECT_EQ(viewElevation, -elevation);

    const std::vector<std::string> cap = stated(R"(at least ([0-9]+), at most ([0-9]+))");
    for (int i = 0; i < 20; ++i)
        handleKey('m', 0, 0);
    EXPECT_EQ(capResolution, std::stoi(cap[0]));
    capResolution = std::stoi(cap[1]) - 5;
    for (int i = 0; i < 20; ++i)
        handleKey('M', 0, 0);
    EXPECT_EQ(capResolution, std::stoi(cap[1]));
}

// Every key the page lists changes a setting from settings within every
// limit, and no other does; Escape ends the viewer with the status the page
// gives it.
TEST(ManualPage, ListsExactlyTheKeysThatDoSomething) {
    const std::set<std::string> listed = listedKeys();
    const Settings start{3, 10, 20, 100, 1, 0};
    restore(start);
    std::set<std::string> acting;
    int escapeStatus = -1;
    for (int code = 1; code < 256; ++code) {
        const int status = pressTrappingExit(static_cast<unsigned char>(code));
        if (code == 27)
            escapeStatus = status;
        else if (!(now() == start) || status != -1)
            acting.insert(std::string(1, static_cast<char>(code)));
        restore(start);
    }
    const std::map<int, std::string> arrows{{GLUT_KEY_LEFT, "Left"},
                                            {GLUT_KEY_RIGHT, "Right"},
                                            {GLUT_KEY_UP, "Up"},
                                            {GLUT_KEY_DOWN, "Down"}};
    for (int code = 0; code < 512; ++code) {
        handleSpecialKey(code, 0, 0);
        if (!(now() == start)) {
            const auto arrow = arrows.find(code);
            acting.insert(arrow == arrows.end() ? "special key " + std::to_string(code)
                                                : arrow->second);
        }
        restore(start);
    }
    EXPECT_EQ(escapeStatus, std::stoi(stated(R"(\.TP \.B ([0-9]+) Escape was pressed)")[0]));
    if (escapeStatus != -1)
        acting.insert("Escape");
    EXPECT_EQ(listed, acting);
}

} // namespace
