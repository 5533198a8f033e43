// A short value typed straight onto the graphics screen.
#pragma once

#include <cstdint>
#include <string>

// Reads up to `maxLen` (1..127) digits, or letters too when `allowLetters`, drawing the n-th in
// `colour` at (x + 8n, y); Backspace redraws the last one in `eraseColour`. Ends on Enter or by
// itself when full.
std::string ReadFieldAt(int16_t x, int16_t y, int16_t maxLen, int colour, int eraseColour,
                        bool allowLetters);
