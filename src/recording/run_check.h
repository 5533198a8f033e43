// SPDX-License-Identifier: GPL-2.0-or-later
// How a replay holds a run to what was recorded, whether the recording comes from a file or
// arrives as an online game's stream: how far the run has come through the recorded keys, seeds,
// turns and quit request, each turn's frame compared with its checkpoint, when the quit request
// may come, the exit compared at the end, and the first divergence told in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/backend/backend.h"
#include "recording/recording.h"

class RunCheck {
 public:
  // What the run is held to, as the messages name it.
  enum class Against { kRecording, kHostsGame };
  explicit RunCheck(Against against) : against_(against) {}

  // How far the run has come: what of the recording it has taken or met.
  size_t keysTaken() const { return keysTaken_; }
  size_t seedsTaken() const { return seedsTaken_; }
  size_t turnsChecked() const { return turnsChecked_; }
  bool quitDelivered() const { return quitDelivered_; }
  // The turn the run is in, counted from 1.
  int CurrentTurn() const { return static_cast<int>(turnsChecked_) + 1; }

  // The first divergence only: "diverges at turn N (line L): what".
  void Diverge(int line, const std::string& what);
  bool diverged() const { return diverged_; }
  const std::string& divergence() const { return divergence_; }

  // The next recorded key into `input`; false (and diverged) when the buffer had no room.
  bool DeliverKey(const Recording& recording, InputSink& input);
  // The next recorded seed, if the recording holds one.
  std::optional<uint64_t> TakeSeed(const Recording& recording);
  // The program draws a seed where the whole recording holds none.
  void SeedBeyondEnd(const Recording& recording);
  // The program waits for a key after the whole recording's last one.
  void KeyBeyondEnd(const Recording& recording);

  // A turn ended here with this frame; compared as soon as its checkpoint is known. A recording
  // that `grows` (a stream) may bring the checkpoint later; one cut short that does not has
  // nothing to compare a turn past its end with. Once the recording is `ended`, a turn it does
  // not hold is a divergence.
  void TurnEnded(uint64_t frameHash) { turnsHere_.push_back(frameHash); }
  void CompareTurns(const Recording& recording, bool ended, bool grows);

  // The recorded quit request may come: after the turns and seeds before it, and once the
  // caller's `keysThrough` (the keys before it have been typed).
  bool QuitReady(const Recording& recording, bool keysThrough) const;
  void QuitDelivered() { quitDelivered_ = true; }

  // At the end of a run that held to the recording so far: its exit code, and, unless a quit
  // request from outside ended it, its frame at exit against the recorded ones.
  void CheckExit(const Recording& recording, int exitCode);

 private:
  // How the messages name the recording and what it holds.
  const char* Holder() const;

  Against against_;
  size_t keysTaken_ = 0;
  size_t seedsTaken_ = 0;
  size_t turnsChecked_ = 0;
  bool quitDelivered_ = false;
  std::deque<uint64_t> turnsHere_;  // turns ended here and not compared yet
  bool diverged_ = false;
  std::string divergence_;
};
