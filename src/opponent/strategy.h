// SPDX-License-Identifier: GPL-2.0-or-later
// How the computer player aims at each level, as pure functions of what it sees and what it
// remembers of its earlier shots in this match.
#pragma once

#include <cstdint>
#include <vector>

#include "opponent/shot_search.h"

// One of its shots, and where it came down as the player saw it.
struct ShotMemory {
  Aim aim;                // as fired
  int32_t aimX = 0;       // the column it meant to hit
  int16_t opponentX = 0;  // where the other tank stood
  bool seen = false;      // the landing below has been observed
  bool landed = false;    // came down (without gravity nothing does)
  int32_t landingX = 0;
};

struct OpponentMemory {
  std::vector<ShotMemory> shots;  // this match's, oldest first
  double errorPx = 0.0;           // level 2: how far off its judgement of the distance is
  double beginnerStep = 0.0;      // level 1: its last change of speed, m/s
  int beginnerDirection = 0;      // level 1: +1 after a short shot, -1 after a long one
  uint64_t randomState = 0;       // its own dice, apart from the game's
};

constexpr int kLowestLevel = 1;
constexpr int kHighestLevel = 3;

// A new match: what it learnt from the last one no longer applies.
void ForgetMatch(OpponentMemory& memory);

// The keys for this turn at `level` (1 beginner, 2 good player, 3 best): level 3 the fewest
// presses that hit; level 2 a shot at where it judges the tank to be, corrected after each
// landing; level 1 a rough first guess, then brackets the speed: more after a short shot, less
// after a long one, by a step that halves at each change of direction. None of them ever aims at
// its own tank while a shot can reach the other one. Records the shot in `memory`.
KeyPlan DecideTurn(const Sight& sight, int level, OpponentMemory& memory);

// Where the shell of its last shot came down (or that it never did).
void NoteLanding(OpponentMemory& memory, bool landed, int32_t landingX);
