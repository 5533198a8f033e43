// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/aim_keys.h"

// Works on a copy of the given aim and returns it with one key's step applied, so the caller's
// values stay as they were.
Aim AimAfterKey(const Aim& aim, uint8_t key, bool movementAllowed) {
  Aim after = aim;
  switch (key) {
    case '8':
      if (after.angleDeg < 180) ++after.angleDeg;
      break;
    case '2':
      if (after.angleDeg > 0) --after.angleDeg;
      break;
    case '6':
      after.speed = after.speed + 0.1;
      break;
    case '9':
      after.speed = after.speed + 1;
      break;
    case '4':
      // The limit is tested before the step, so speed never goes below zero; from 0.3 two steps
      // leave 0.09999999999999998, where a third does nothing.
      if (!(after.speed < 0.1)) after.speed = after.speed - 0.1;
      break;
    case '7':
      if (!(after.speed < 1)) after.speed = after.speed - 1;
      break;
    case '1':
      if (movementAllowed && after.fuel > 0) {
        --after.tankX;
        --after.fuel;
      }
      break;
    case '3':
      if (movementAllowed && after.fuel > 0) {
        ++after.tankX;
        --after.fuel;
      }
      break;
    default:
      break;
  }
  return after;
}
