// SPDX-License-Identifier: GPL-2.0-or-later
// The program's one state record: settings, both players' saved values, the active player's
// working copies and the shell's flight values. Every game routine reads and writes it directly.
#pragma once

#include <cstdint>

#include "game/duel.h"
#include "game/keys_for.h"
#include "game/radians.h"

// One player's values as a turn starts from them.
struct PlayerState {
  int16_t angle = 0;   // whole degrees, 0 right, 90 up, 180 left
  int16_t tankX = 0;   // tank centre column, pixels
  double speed = 0.0;  // muzzle speed, m/s
  int16_t fuel = 0;    // moves left
};

// Fields in the old program's order, each active copy before the saved values; the saved values
// are grouped by player as `players[1]` and `players[2]`, indexed by player number (slot 0 is
// never used).
struct GameState {
  int16_t graphDriver = 0;
  int16_t graphMode = 0;
  int16_t pointX = 0;  // shell point plotted last (low 16 bits of its column)
  int16_t pointY = 0;
  int16_t angle = 0;  // active copy
  PlayerState players[3] = {};
  int16_t tankX = 0;  // active copy
  // Between matches: the fuel each tank gets at the next match start (the menu's setting); during a
  // match: the active player's fuel left.
  int16_t fuel = 0;
  int16_t blinkStep = 0;     // pass of the "Fight" blink, 1..20
  int16_t stepDelayMs = 0;   // pause after each flight step
  double travelX = 0.0;      // shell's offset from the barrel tip, right positive
  double travelY = 0.0;      // upwards positive
  double gravity = 0.0;      // m/s^2
  double speed = 0.0;        // active copy
  double flightTime = 0.0;   // seconds since the shot
  uint8_t lastKey = 0;       // key read last by the menu or the aiming loop
  uint8_t activePlayer = 0;  // 1 or 2
  bool movementAllowed = false;
  bool hit = false;
  bool traceStays = false;
  // The whole position of the point plotted last, of which pointX and pointY keep the low 16 bits:
  // the trace and the explosion are drawn here, so a shell far off the screen stays off it.
  int32_t shellX = 0;
  int32_t shellY = 0;
  // For those who seat players at other keyboards (an online game); the game never looks. Set as
  // each stage begins, before its first wait.
  KeysFor keysFor = KeysFor::kNobody;
  uint32_t aimTurns = 0;  // aiming turns begun since the start: names the turn a key was typed in
  bool matchOn = false;   // from a match's start to its end; only the course's view reads it
};

extern GameState game;

// The colour of the player whose turn it is.
inline int ActiveColour() {
  return game.activePlayer == 1 ? kPlayer1Colour : kPlayer2Colour;
}

// The saved values of the player whose turn it is.
inline PlayerState& ActivePlayerRecord() {
  return game.players[game.activePlayer == 1 ? 1 : 2];
}
