// SPDX-License-Identifier: GPL-2.0-or-later
// What a display beside the game's screen tells of the game (the page's on-screen keys and its
// "whose turn"): whether a match is on, and so which keys act, whose aim the game waits for and
// that player's figures as the head-up display shows them.
// A backend around the others that follows the match as a player sees it; the game never knows.
#pragma once

#include <functional>

#include "opponent/match_follow.h"
#include "platform/backend/backend_wrapper.h"

// The aiming player's figures, as the game holds them while it waits for that player's keys.
struct AimFigures {
  int angleDeg = 0;       // 90 straight up
  double speedMps = 0.0;  // the shell's speed at the muzzle
  int fuel = 0;           // moves left
  bool operator==(const AimFigures&) const = default;
};

struct SeatView {
  bool inMatch = false;
  int aimingPlayer = 0;  // whose keys a match waits for; 0 while it waits for none
  AimFigures aim;        // the aiming player's; all 0 while nobody aims
  bool operator==(const SeatView&) const = default;
};

class SeatWatch final : public BackendWrapper {
 public:
  using Show = std::function<void(const SeatView&)>;

  // `show` hears each change, before the wait it happens at: every key that changes the aim.
  SeatWatch(Backend& inner, Show show) : BackendWrapper(inner), show_(std::move(show)) {}

  void WaitEvents(TimeNs deadline, InputSink& input) override;

 private:
  Show show_;
  MatchFollow match_;
  SeatView shown_;
};
