// SPDX-License-Identifier: GPL-2.0-or-later
// The six screens the documentation shows and the golden-screen test compares: logo, title, menu,
// information screen, a match with the trace kept, the hit banner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct NamedScreen {
  std::string fileName;  // logo.png, title.png, menu.png, info.png, match-trace.png, banner.png
  std::vector<uint8_t> pixels;  // kScreenWidth x kScreenHeight colour indices
};

// Runs the whole program on the headless backend once per screen, its texts in `language`. A
// script that did not reach its screen adds a line to `problems` (and its screen is left out).
std::vector<NamedScreen> DrawDocumentationScreens(std::string_view language,
                                                  std::vector<std::string>& problems);
