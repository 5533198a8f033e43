// SPDX-License-Identifier: GPL-2.0-or-later
// The page's own words around the canvas, in the language of the run: the document's language,
// the button that plays again, the line at the program's end and the console's name.
#pragma once

#include <string_view>

struct PageWords {
  std::string_view language;   // ISO 639-1 code, the document's lang
  std::string_view playAgain;  // the button's label
  std::string_view ended;      // the line at the end, %d where the exit code goes
  std::string_view console;    // the console's name and placeholder
};

// Hands the page its words (UTF-8); call before the program runs.
void ShowPageWords(const PageWords& words);
