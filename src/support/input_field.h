// SPDX-License-Identifier: GPL-2.0-or-later
// A short value typed straight onto the graphics screen.
#pragma once

#include <cstdint>
#include <string>

// Reads up to `maxLen` (1..127) digits, or letters too when `allowLetters`, drawing the n-th in
// `colour` at (x + 8n, y) with the caller's text settings; Backspace draws the last one again in
// `eraseColour` and takes it back. Ends on Enter or by itself when full; erases nothing at the
// end. A `maxLen` outside 1..127 throws std::invalid_argument before any key is read.
std::string ReadFieldAt(int16_t x, int16_t y, int16_t maxLen, int colour, int eraseColour,
                        bool allowLetters);
