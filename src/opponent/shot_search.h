// SPDX-License-Identifier: GPL-2.0-or-later
// Finding the keys for a shot: the computer player's aim, computed with the game's own shell path
// and the game's own aiming keys, so that what it predicts is what the game will do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/aim_keys.h"
#include "game/trajectory.h"

// What a player sees at the start of a turn: the HUD, both tanks and the menu's settings.
struct Sight {
  Aim aim;  // its own angle, speed, column and fuel
  int16_t opponentX = 0;
  double gravity = 0.0;
  bool movementAllowed = false;
  int stepDelayMs = 20;    // how long each step of the flight takes on the screen
  int keyIntervalMs = 70;  // how long each key takes to type
};

// Keys to type and what they lead to.
struct KeyPlan {
  std::string keys;  // character codes, Enter last
  Aim aim;           // the aim they leave
  ShellLanding landing;
  int Presses() const { return static_cast<int>(keys.size()) - 1; }
};

constexpr uint8_t kFireKey = 13;
// A flight longer than this (a minute at the usual step delay) is never chosen: nobody would
// wait for it, and following it would cost time the computer does not have.
constexpr int64_t kMaxFlightSteps = 3000;
constexpr double kMaxSpeed = 1000.0;  // far more than any target on or near the screen needs

// The keys that change the speed by `tenths` of a metre a second with the fewest presses (steps
// of 1 first, then of 0.1), where the game's limits let them.
std::string SpeedKeys(double fromSpeed, int tenths);
// The keys that turn the barrel from `fromDeg` to `toDeg`.
std::string AngleKeys(int fromDeg, int toDeg);

// `keys` then Enter: the aim the game will hold and where the shell will come down.
KeyPlan PlanFor(const Sight& sight, const std::string& keys);

// True when the shell comes down within the hit zone around `aimX` and not within the shooter's
// own.
bool LandsAt(const KeyPlan& plan, int32_t aimX);
// True when the shell comes down on the shooter's own tank and not on the other one.
bool HitsItself(const KeyPlan& plan, int16_t opponentX);

// The fewest presses of the angle and speed keys (driving excluded) that land the shell within the
// hit zone around `aimX` and not within the shooter's own; nothing when no shot reaches it.
std::optional<KeyPlan> FewestKeysToLand(const Sight& sight, int32_t aimX);

// When nothing reaches: a shot that never comes down on the shooter, as close to `aimX` as a shot
// can come and, without gravity (where nothing comes down), over the soonest.
KeyPlan BestMiss(const Sight& sight, int32_t aimX);

// The best a player can do: the fewest presses that hit the opponent; when nothing reaches from
// here, driving towards it first if fuel and the rules allow, or else the best miss.
KeyPlan BestShot(const Sight& sight);
