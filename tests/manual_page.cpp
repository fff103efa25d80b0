// SPDX-License-Identifier: MIT
#include "manual_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

// Reads the manual page afresh on each call and reduces it in two steps, first font and dash
// escapes, then line breaks, so that stated and statedStatus can match phrases across lines;
// macros such as .SH and .TP stay in as landmarks.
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
    // A failed match, or a pattern without groups, still gives four empty strings, so indexing the
    // first ones stays in bounds.
    if (groups.empty())
        groups.resize(4);
    return groups;
}

int statedStatus(const std::string &phrase) {
    const std::string words = pageWords();
    const std::size_t section = words.find(".SH EXIT STATUS ");
    const std::size_t end = words.find(".SH ", section + 1);
    if (section != std::string::npos) {
        // In the last section end is npos, and substr then runs to the page's end.
        const std::string statuses = words.substr(section, end - section);
        // The lookahead leaves the next .TP unread, so that it can begin the following item.
        const std::regex item(R"(\.TP \.B ([0-9]+) (.*?)(?=\.TP |\.PP |$))");
        for (auto match = std::sregex_iterator(statuses.begin(), statuses.end(), item);
             match != std::sregex_iterator(); ++match)
            if ((*match)[2].str().find(phrase) != std::string::npos)
                return std::stoi((*match)[1]);
    }
    ADD_FAILURE() << "the manual page's EXIT STATUS gives no status for: " << phrase;
    return -2;
}
