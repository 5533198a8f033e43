// SPDX-License-Identifier: GPL-2.0-or-later
// The program: start-up, the title, then menu and matches until the player quits.
#pragma once

#include <string_view>

#include "game/texts.h"

// Runs the whole program on the installed backend from a zeroed GameState, its texts in
// `language` (an ISO 639-1 code of LanguageCodes()); returns the exit code (0 quit from the menu,
// 1 no display, 255 Ctrl+Break or a signal, 0 window closed).
int RunProgram(std::string_view language = kOriginalLanguage);
