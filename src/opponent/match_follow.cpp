// SPDX-License-Identifier: GPL-2.0-or-later
#include "opponent/match_follow.h"

#include "game/course.h"

MatchFollow::Change MatchFollow::Update() {
  // A match starts with its blink. Its start is what counts: keys typed ahead ("k", then "z" in
  // the menu) can end a match and start the next one without a wait in between.
  const Course& course = GameCourse();
  const bool blinking = course.FightBlinking();
  const bool started = blinking && !blinking_;
  blinking_ = blinking;
  if (started) {
    inMatch_ = true;
    return Change::kStarted;
  }
  // The banner, then the menu; or the match was left.
  if (inMatch_ && (course.hit || course.LeaveKeyRead())) {
    inMatch_ = false;
    return Change::kEnded;
  }
  return Change::kNone;
}
