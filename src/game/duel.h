// SPDX-License-Identifier: GPL-2.0-or-later
// What the screens of a match share: where things stand, their colours, and the real-to-pixel
// conversions every drawing of the duel makes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

constexpr int kPlayer1Colour = 6;  // brown
constexpr int kPlayer2Colour = 1;  // blue
constexpr int kGroundRow = 460;
// The barrel turns about this row of the tank's centre column.
constexpr int kPivotRow = 451;
constexpr double kBarrelLengthPx = 15.0;
// The head-up display: labels at the left, values from this column on, one row of 10 px each.
constexpr int kHudLabelColumnPx = 10;
constexpr int kHudValueColumnPx = 90;

// Truncation toward zero, as every real-to-coordinate conversion of the game.
inline int Trunc(double value) {
  return static_cast<int>(std::trunc(value));
}

// MENDED(extreme-speeds): a position beyond the 32-bit range (an extreme speed under a small
// gravity) saturates instead of overflowing, far off the screen either way.
inline int32_t Saturate32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Truncation toward zero to 32 bits, saturating like Saturate32.
inline int32_t Trunc32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::clamp(std::trunc(value), kMin, kMax));
}
