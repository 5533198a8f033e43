// SPDX-License-Identifier: GPL-2.0-or-later
// A backend around another that plays a recording back: the seeds as recorded, each key at the
// first wait whose moment has come (so every read sees the buffer it saw when recorded), the
// frame at the end of each turn and at exit checked against the recorded one. The first
// divergence ends the run.
//
// In the window (Pace::kOriginal) a key also waits for its recorded time, but only while the
// program is really waiting; a poll gets it at once, so the pace never changes what a read sees.
// The real keyboard does not play: K, or closing the window, ends the replay.
#pragma once

#include <cstddef>
#include <string>

#include "platform/backend/backend_wrapper.h"
#include "platform/exit_codes.h"
#include "recording/recording.h"
#include "recording/turn_watch.h"

class Replayer final : public BackendWrapper {
 public:
  enum class Pace { kOriginal, kFastest };
  Replayer(Backend& inner, Recording recording, Pace pace);

  struct Verdict {
    int exitCode = 0;  // 0 matches, kExitDiverged, or the viewer's quit code
    std::string text;  // "matches", or where and how it diverged, or that the viewer stopped it
  };
  // Once the program has ended with `exitCode`: whether the run matched the recording.
  Verdict Finish(int exitCode);

  bool Open() override { return opened_ = inner_.Open(); }
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  uint64_t RandomSeed() override;

 private:
  class ViewerSink;
  void CheckTurn(uint64_t frameHash);
  void Diverge(int line, const std::string& what);
  bool Due(int64_t ms, TimeNs deadline);
  bool QuitReady(uint64_t reads) const;
  bool DeliverDue(TimeNs deadline, InputSink& input);
  int CurrentTurn() const { return static_cast<int>(turnsChecked_) + 1; }

  Recording recording_;
  Pace pace_;
  TimeNs startNs_ = 0;
  size_t nextKey_ = 0;
  size_t nextSeed_ = 0;
  size_t turnsChecked_ = 0;
  bool quitDelivered_ = false;
  TurnWatch turns_;
  bool opened_ = false;
  bool diverged_ = false;
  std::string divergence_;
  bool stoppedByViewer_ = false;
  int viewerQuitCode_ = 0;
};
