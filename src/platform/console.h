// SPDX-License-Identifier: GPL-2.0-or-later
// The text console beside the graphics screen (standard output in the real program).
#pragma once

#include <string_view>

// Writes `text` and a CR LF line end to the console.
void ConsoleWriteLine(std::string_view text);
