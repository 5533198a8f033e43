// SPDX-License-Identifier: GPL-2.0-or-later
#include "opponent/match_follow.h"

#include <cstdint>

#include "game/game_state.h"

namespace {

// The "Fight" blink of a match start counts blinkStep up to 20 and waits at every step.
constexpr int kLastBlinkStep = 20;

bool LeaveKey(uint8_t key) {
  return key == 'k' || key == 'K';
}

}  // namespace

MatchFollow::Change MatchFollow::Update() {
  // A match starts with its blink. Its start is what counts: keys typed ahead ("k", then "z" in
  // the menu) can end a match and start the next one without a wait in between.
  const bool blinking = game.blinkStep >= 1 && game.blinkStep < kLastBlinkStep;
  const bool started = blinking && !blinking_;
  blinking_ = blinking;
  if (started) {
    inMatch_ = true;
    return Change::kStarted;
  }
  // The banner, then the menu; or the match was left.
  if (inMatch_ && (game.hit || LeaveKey(game.lastKey))) {
    inMatch_ = false;
    return Change::kEnded;
  }
  return Change::kNone;
}
