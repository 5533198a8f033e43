// SPDX-License-Identifier: GPL-2.0-or-later
// The program driver: start-up, the timed logo and title, then the settings menu and a match,
// round and round until the player quits from the menu.

#include "game/program.h"

#include "game/game_state.h"
#include "game/match.h"
#include "game/menu.h"
#include "game/texts.h"
#include "game/title.h"
#include "game/turn_end.h"
#include "platform/exit_codes.h"
#include "platform/graph.h"
#include "platform/halt.h"
#include "platform/random.h"

namespace {

void AssignDefaults() {
  // In the old program's order: Randomize between the speeds and the switches.
  game.travelX = 0.0;
  game.pointY = 0;
  game.travelY = 0.0;
  game.players[1].angle = 45;
  game.players[2].angle = 135;
  game.speed = 20.0;
  game.players[1].speed = game.speed;
  game.players[2].speed = game.speed;
  game.gravity = 9.81;
  game.stepDelayMs = 20;
  Randomize();
  game.activePlayer = 1;
  game.hit = false;
  game.movementAllowed = true;
  game.traceStays = false;
  game.fuel = 50;
}

// A match's turns: a loop, never recursion, so any number of misses costs no stack.
void PlayTurns() {
  for (;;) {
    if (AimTurn() == AimEnd::Leave) return;
    EndTurn();
    if (game.hit) return;
  }
}

void PlayMatch() {
  game.matchOn = true;
  StartMatch();
  PlayTurns();
  game.matchOn = false;
}

}  // namespace

int RunProgram(std::string_view language) {
  const LanguageScope texts(language);
  game = GameState{};
  try {
    DetectGraph(game.graphDriver, game.graphMode);
    InitGraph(game.graphDriver, game.graphMode, "");
    if (GraphResult() != grOk) Halt(kExitNoGraphics);
    AssignDefaults();
    ShowTitle();
    for (;;) {
      RunSettingsMenu();
      PlayMatch();
    }
  } catch (const HaltRequest& halt) {
    return halt.code;
  }
}
