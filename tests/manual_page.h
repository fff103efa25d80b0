// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// The manual page's source (MANUAL_PAGE), its troff escapes for fonts and
// dashes taken out.
std::string pageText();

// The page's words as one line, so that a phrase may break anywhere.
std::string pageWords();

// The groups of the pattern's match in the page's words; fails the test
// where the page does not say it, and then gives empty groups.
std::vector<std::string> stated(const std::string &pattern);

// The exit status that the page's EXIT STATUS gives for the case that the
// phrase names, read from the item that holds it; fails the test, and gives
// -2, where no item does.
int statedStatus(const std::string &phrase);
