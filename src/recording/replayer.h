// SPDX-License-Identifier: GPL-2.0-or-later
// A backend around another that plays a recording back: the seeds as recorded, each key at the
// first wait whose moment has come (so every read sees the buffer it saw when recorded), the
// frame at the end of each turn and at exit checked against the recorded one. The first
// divergence ends the run; so does a recording that is used up, whole or cut short. The real
// keyboard does not play: K, or closing the window, ends the replay.
#pragma once

#include <cstddef>
#include <string>

#include "platform/backend/backend_wrapper.h"
#include "platform/exit_codes.h"
#include "recording/recording.h"
#include "recording/run_check.h"
#include "recording/turn_watch.h"

class Replayer final : public BackendWrapper {
 public:
  // kOriginal, for the window: a key also waits for its recorded time while the program sleeps.
  // kFastest: each key as soon as its moment has come. The pace never changes what a read sees.
  enum class Pace { kOriginal, kFastest };
  Replayer(Backend& inner, Recording recording, Pace pace);

  struct Verdict {
    // kExitMatches, kExitMatchesUpToCut, kExitDiverged, or the viewer's quit code
    int exitCode = 0;
    // "matches", "matches up to line N, where the recording stops", where and how it diverged,
    // or that the viewer stopped it
    std::string text;
  };
  // Once the program has ended with `exitCode`: whether the run matched the recording.
  Verdict Finish(int exitCode);

  bool Open() override { return opened_ = inner_.Open(); }
  void WaitEvents(TimeNs deadline, InputSink& input) override;
  uint64_t RandomSeed(InputSink& input) override;

 private:
  class ViewerSink;
  struct Unmet {
    int line = 0;  // 0: nothing recorded is left unmet
    std::string what;
  };
  void CheckTurn(uint64_t frameHash);
  // The program wants what a recording cut short does not hold: the recording is used up, unless
  // something it does hold was never met, which is then the divergence.
  void UseUp(const char* stillDue);
  Unmet FirstUnmet(const char* stillDue) const;
  TimeNs AtMs(int64_t ms) const;
  bool Due(int64_t ms, TimeNs deadline);
  bool QuitReady(uint64_t reads) const;
  bool DeliverDue(TimeNs deadline, InputSink& input);

  Recording recording_;
  Pace pace_;
  TimeNs startNs_ = 0;
  RunCheck check_{RunCheck::Against::kRecording};
  TurnWatch turns_{kRecordingFormat};
  bool opened_ = false;
  bool usedUp_ = false;   // a recording cut short played to where it stops
  bool holding_ = false;  // used up at a wait for a key, in the window: its picture stays
  bool stoppedByViewer_ = false;
  int viewerQuitCode_ = 0;
};
