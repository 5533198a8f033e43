// SPDX-License-Identifier: GPL-2.0-or-later
// The burst where a shell came down.
#pragma once

#include <cstdint>

// 10 to 19 rays of random colour, direction and length. Takes the whole 32-bit position, so a
// shell that came down far off the screen explodes there.
void DrawExplosion(int32_t x, int32_t y);
