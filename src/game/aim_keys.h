// SPDX-License-Identifier: GPL-2.0-or-later
// What one aiming key does to the values a player sets: the keypad's steps of 1 degree, 0.1 and
// 1 m/s and one pixel of driving, with their limits. A pure function, so that whoever plans keys
// (the computer player) lands on exactly the values the game will hold, inexact sums included.
#pragma once

#include <cstdint>

struct Aim {
  int16_t angleDeg = 0;
  double speed = 0.0;  // m/s
  int16_t tankX = 0;   // centre column
  int16_t fuel = 0;    // moves left
};

// The aim after `key` (a character code); keys outside the keypad table change nothing.
Aim AimAfterKey(const Aim& aim, uint8_t key, bool movementAllowed);
