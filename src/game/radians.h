// SPDX-License-Identifier: GPL-2.0-or-later
// The game's one conversion of its whole-degree angles, shared with those who predict its shots.
#pragma once

// Degrees to radians as the game always converts: the product first, then the division.
inline double Radians(int degrees) {
  return degrees * 3.14159265358979323846 / 180.0;
}
