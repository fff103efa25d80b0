// SPDX-License-Identifier: MIT
#include "manual_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

std::string pageText() {
    const std::ifstream in(MANUAL_PAGE);
    std::stringstream text;
    text << in.rdbuf();
    return std::regex_replace(std::regex_replace(text.str(), std::regex(R"(\\f[BIR])"), ""),
                              std::regex(R"(\\-)"), "-");
}

std::string pageWords() { return std::regex_replace(pageText(), std::regex(R"(\s+)"), " "); }

std::vector<std::string> stated(const std::string &pattern) {
    std::smatch match;
    const std::string words = pageWords();
    EXPECT_TRUE(std::regex_search(words, match, std::regex(pattern)))
        << "the manual page does not say: " << pattern;
    std::vector<std::string> groups;
    for (std::size_t i = 1; i < match.size(); ++i)
        groups.push_back(match[i]);
    if (groups.empty())
        groups.resize(4);
    return groups;
}
