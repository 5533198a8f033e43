// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/seat_watch.h"

#include "game/course.h"

void SeatWatch::WaitEvents(TimeNs deadline, InputSink& input) {
  match_.Update();
  SeatView view;
  view.inMatch = match_.InMatch();
  // Only a key is waited for without a deadline: in a match, the aim of the player whose turn it
  // is (the blink and the flight wait on the clock).
  if (view.inMatch && deadline == kForever) {
    const Course& course = GameCourse();
    view.aimingPlayer = course.activePlayer;
    view.aim = {course.angleDeg, course.speed, course.fuel};
  }
  if (view != shown_) {
    shown_ = view;
    show_(view);
  }
  inner_.WaitEvents(deadline, input);
}
