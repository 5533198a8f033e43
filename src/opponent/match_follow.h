// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a match is on, followed from outside the game as a player at the keyboard follows it:
// from what the screen shows, looked at whenever the program waits. The computer player and the
// page's display of whose turn it is both follow the match so.
#pragma once

class MatchFollow {
 public:
  enum class Change { kNone, kStarted, kEnded };

  // At one of the program's waits: whether a match began or ended since the last one.
  Change Update();
  bool InMatch() const { return inMatch_; }

 private:
  bool inMatch_ = false;
  bool blinking_ = false;  // the last wait was one of the "Fight" blink's
};
