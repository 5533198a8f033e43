// SPDX-License-Identifier: GPL-2.0-or-later
// The computer at the keyboard: a backend around the real one that forwards everything and, on
// the computer's own turns, types its keys into the keyboard buffer one at a time, at a person's
// pace, through the same way back a backend delivers keys. It learns only what a player sees on
// the screen: the tanks, the gravity, its own angle, speed and fuel, and where its shells came
// down.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "opponent/match_follow.h"
#include "opponent/strategy.h"
#include "platform/backend/backend_wrapper.h"

struct OpponentSettings {
  std::array<bool, 3> players = {};   // which players the computer plays, by player number
  int level = 2;                      // kLowestLevel .. kHighestLevel
  TimeNs keyIntervalNs = 70'000'000;  // from one key to the next
  TimeNs thinkNs = 400'000'000;       // from the start of its turn to its first key
  uint64_t seed = 0;                  // its own dice, for levels 1 and 2
};

// What it did, for the benchmark and the tests.
struct OpponentRecord {
  int turnsDecided = 0;
  int keysTyped = 0;
  int64_t decideCpuNsTotal = 0;
  int64_t decideCpuNsWorst = 0;
};

class OpponentBackend : public BackendWrapper {
 public:
  OpponentBackend(Backend& inner, OpponentSettings settings);

  void WaitEvents(TimeNs deadline, InputSink& input) override;

  const OpponentRecord& Record() const { return record_; }

 private:
  enum class Phase { Waiting, Aiming, Fired };

  // Watches what the inner backend delivers: a person may type during the computer's turn.
  class Watch final : public InputSinkWrapper {
   public:
    Watch(OpponentBackend& owner, InputSink& machine) : InputSinkWrapper(machine), owner_(owner) {}
    bool Keystroke(PcKey key) override;

   private:
    OpponentBackend& owner_;
  };

  // Follows the match from the state a player can see; true when a computer player is aiming.
  // `waitingForKey`: the game waits for a key with no deadline and an empty buffer (WaitsForKey).
  bool FollowMatch(bool waitingForKey);
  // The next key of the turn, deciding or re-planning first where needed.
  uint8_t NextKey();

  OpponentSettings settings_;
  OpponentRecord record_;
  std::array<OpponentMemory, 3> memory_ = {};
  MatchFollow match_;
  Phase phase_ = Phase::Waiting;
  int player_ = 0;  // the computer player whose turn it is (Aiming, Fired)
  TimeNs nextKeyAt_ = 0;
  std::string keys_;  // still to type this turn
  Aim expected_;      // what the game should hold when the next key is typed
  Aim goal_;          // what the keys of the turn lead to
  bool decided_ = false;
};
