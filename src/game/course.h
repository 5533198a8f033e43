// SPDX-License-Identifier: GPL-2.0-or-later
// The game's course as those around it see it (the recorder's turn watch, the computer player,
// online play, the page's display of whose turn it is): where the game stands, whose keys it
// reads, the aim on the HUD, the shell in the air and the settings of the match. Read-only: only
// the game changes its course, and nothing outside src/game/ reads the game's state record.
#pragma once

#include <cstdint>

#include "game/keys_for.h"

// The "Fight" blink of a match start: this many passes, each of which waits.
inline constexpr int kFightBlinkSteps = 20;

struct Course {
  // Where the game stands.
  bool inMenu = false;   // the settings menu (or its information screen) reads keys
  bool inMatch = false;  // from a match's start to its end (the banner's wait included)
  KeysFor keysFor = KeysFor::kNobody;
  uint32_t aimTurns = 0;     // aiming turns begun since the start: names the turn a key is for
  int16_t blinkStep = 0;     // pass of the latest "Fight" blink, 1..kFightBlinkSteps; 0 before any
  bool hit = false;          // the match's last shot hit: the banner shows, then the menu
  uint8_t lastKey = 0;       // read last by the menu or the aiming loop
  uint8_t activePlayer = 0;  // whose turn: 1 or 2

  // The active player's aim as the HUD shows it.
  int16_t angleDeg = 0;
  double speed = 0.0;       // m/s
  int16_t tankX = 0;        // tank centre column, pixels
  int16_t fuel = 0;         // moves left
  int16_t tankXOf[3] = {};  // each player's tank column as saved at the last hand-over ([1], [2])

  // The shell of the latest flight, at the point plotted last.
  double flightTime = 0.0;  // seconds since the shot
  double travelX = 0.0;     // offset from the barrel tip, right positive
  double travelY = 0.0;     // upwards positive
  int32_t shellColumnPx = 0;
  int32_t shellRowPx = 0;

  // The match's settings.
  double gravity = 0.0;  // m/s^2
  bool movementAllowed = false;
  int16_t stepDelayMs = 0;  // pause after each flight step

  // The "Fight" blink is on: its first pass has begun and its last has not.
  bool FightBlinking() const { return blinkStep >= 1 && blinkStep < kFightBlinkSteps; }
  // The key read last leaves the match (K) where the aiming loop reads it.
  bool LeaveKeyRead() const { return lastKey == 'k' || lastKey == 'K'; }
};

// The course as it stands now; valid until the game goes on.
const Course& GameCourse();
