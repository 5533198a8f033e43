// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/course.h"

#include "game/game_state.h"

// Read from the state record whenever asked, so the view is never behind the game and the game's
// routines keep writing their one record as the old program did.
const Course& GameCourse() {
  static Course course;
  course.inMenu = game.keysFor == KeysFor::kMenu;
  course.inMatch = game.matchOn;
  course.keysFor = game.keysFor;
  course.aimTurns = game.aimTurns;
  course.blinkStep = game.blinkStep;
  course.hit = game.hit;
  course.lastKey = game.lastKey;
  course.activePlayer = game.activePlayer;
  course.angleDeg = game.angle;
  course.speed = game.speed;
  course.tankX = game.tankX;
  course.fuel = game.fuel;
  course.tankXOf[1] = game.players[1].tankX;
  course.tankXOf[2] = game.players[2].tankX;
  course.flightTime = game.flightTime;
  course.travelX = game.travelX;
  course.travelY = game.travelY;
  course.shellColumnPx = game.shellX;
  course.shellRowPx = game.shellY;
  course.gravity = game.gravity;
  course.movementAllowed = game.movementAllowed;
  course.stepDelayMs = game.stepDelayMs;
  return course;
}
