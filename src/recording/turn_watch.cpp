// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/turn_watch.h"

#include "game/course.h"
#include "game/trajectory.h"
#include "recording/recording.h"

// Every step of a flight waits (its step delay), and nothing is drawn while the program waits, so
// the frame at a flight step's wait is fixed by the game's course alone. A wait for a key is not:
// whether ReadKey waits depends on whether the key was typed ahead. So the checkpoint of a turn
// is the frame at the last step of its flight, or, after a hit, the banner's (whose wait always
// comes). It is handed out at the first wait after the hand-over, or at exit.
//
// A flight step shows as a new flightTime. The one flight whose step shows no new value is a
// one-step flight right after another one-step flight (both 0.02 s: without gravity, two shells in
// a row that stand still or leave the screen at once); that turn then has no checkpoint.

// The shooter's turn is over once the other player is active, or a new match has begun (a match
// left at once with K after a miss goes back to the menu and may start again before any wait).
bool TurnWatch::HandedOver() const {
  const Course& course = GameCourse();
  return shooter_ != 0 && (course.activePlayer != shooter_ || course.blinkStep < kFightBlinkSteps);
}

std::optional<uint64_t> TurnWatch::AtWait(const uint8_t* pixels) {
  const Course& course = GameCourse();
  std::optional<uint64_t> ended;
  if (HandedOver()) {
    // The banner's wait is the first after the hand-over of a hit, so its frame is fixed too.
    ended = course.hit ? FrameHash(pixels, format_) : flightEndHash_;
    shooter_ = 0;
  }
  // flightTime changes only in a flight step, and each step waits: the first wait that sees a new
  // value is that step's.
  if (course.flightTime != lastFlightTime_) {
    lastFlightTime_ = course.flightTime;
    shooter_ = course.activePlayer;
    // The game's values say whether this point is the flight's last, as the flight itself decides:
    // only that frame is hashed.
    const Shot shot{course.angleDeg, course.speed, course.gravity, course.tankX};
    ShellPoint point;
    point.flightTime = course.flightTime;
    point.travelX = course.travelX;
    point.travelY = course.travelY;
    point.columnPx = course.shellColumnPx;
    point.rowPx = course.shellRowPx;
    if (FlightEndsAt(shot, point)) flightEndHash_ = FrameHash(pixels, format_);
  }
  return ended;
}

std::optional<uint64_t> TurnWatch::AtExit() {
  if (!HandedOver()) return std::nullopt;
  shooter_ = 0;
  return flightEndHash_;
}
