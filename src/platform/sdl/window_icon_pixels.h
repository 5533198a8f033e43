// SPDX-License-Identifier: GPL-2.0-or-later
// The window icon's pixels, drawn at build time by make_icons from the game's own tank.
#pragma once

#include <cstdint>

extern const int kWindowIconSidePx;
extern const uint32_t kWindowIconArgb[];  // kWindowIconSidePx squared, row by row
