// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/replayer.h"

#include <algorithm>
#include <utility>

#include "platform/backend/screen_pixels.h"

namespace {

constexpr TimeNs kNsPerMs = 1'000'000;

}  // namespace

// The real keyboard and window during a replay: only the quit key and quit requests get through.
class Replayer::ViewerSink final : public InputSinkWrapper {
 public:
  ViewerSink(Replayer& replayer, InputSink& machine)
      : InputSinkWrapper(machine), replayer_(replayer) {}
  bool Keystroke(PcKey key) override {
    if (key.ch == 'k' || key.ch == 'K') Quit(0);
    return false;  // never reaches the game
  }
  void Quit(int exitCode) override {
    if (!replayer_.stoppedByViewer_) replayer_.viewerQuitCode_ = exitCode;
    replayer_.stoppedByViewer_ = true;
    machine_.Quit(exitCode);
  }

 private:
  Replayer& replayer_;
};

Replayer::Replayer(Backend& inner, Recording recording, Pace pace)
    : BackendWrapper(inner),
      recording_(std::move(recording)),
      pace_(pace),
      startNs_(inner.Now()),
      turns_(recording_.format) {}

void Replayer::Diverge(int line, const std::string& what) {
  if (diverged_) return;
  diverged_ = true;
  divergence_ = "diverges at turn " + std::to_string(CurrentTurn()) + " (line " +
                std::to_string(line) + "): " + what;
}

// What the recording holds and the run has not met yet: the earliest by line of its next turn's
// end, key, seed and quit request, told as `stillDue` happening before it.
Replayer::Unmet Replayer::FirstUnmet(const char* stillDue) const {
  Unmet first;
  const auto consider = [&](int line, const char* what) {
    if (first.line == 0 || line < first.line) first = {line, std::string(stillDue) + " " + what};
  };
  if (turnsChecked_ < recording_.checkpoints.size())
    consider(recording_.checkpoints[turnsChecked_].line, "before the end of this turn");
  if (nextKey_ < recording_.keys.size())
    consider(recording_.keys[nextKey_].line, "before this key was typed");
  if (nextSeed_ < recording_.seeds.size())
    consider(recording_.seeds[nextSeed_].line, "before this seed was drawn");
  if (recording_.quit && !quitDelivered_)
    consider(recording_.quit->line, "before this request to quit came");
  return first;
}

void Replayer::UseUp(const char* stillDue) {
  if (const Unmet unmet = FirstUnmet(stillDue); unmet.line) {
    Diverge(unmet.line, unmet.what);
  } else {
    usedUp_ = true;
  }
}

void Replayer::CheckTurn(uint64_t frameHash) {
  if (turnsChecked_ >= recording_.checkpoints.size()) {
    if (recording_.Complete()) {
      Diverge(recording_.exitLine, "a turn ended that the recording does not have");
    } else {
      ++turnsChecked_;  // past where the recording stops: nothing to compare it with
    }
    return;
  }
  const Checkpoint& expected = recording_.checkpoints[turnsChecked_];
  if (frameHash != expected.frameHash) {
    Diverge(expected.line, "the frame at the end of the turn differs");
    return;
  }
  ++turnsChecked_;
}

uint64_t Replayer::RandomSeed(InputSink&) {
  if (nextSeed_ < recording_.seeds.size()) return recording_.seeds[nextSeed_++].value;
  if (recording_.Complete()) {
    Diverge(recording_.exitLine, "the program drew more random seeds than were recorded");
  } else {
    // Whatever the program draws now, it is no longer the recorded run: it ends at its next wait.
    UseUp("the program drew a seed that was not recorded");
  }
  return 0;
}

// The backend's time of a recorded moment; recorded times are bounded, and the sum saturates.
TimeNs Replayer::AtMs(int64_t ms) const {
  const TimeNs ns = std::min<int64_t>(ms, kMaxRecordedMs) * kNsPerMs;
  return ns > kForever - startNs_ ? kForever : startNs_ + ns;
}

// In the window a recorded time is kept, but only while the program is really waiting: a poll
// takes what is due now, so the pace never changes what a read sees.
bool Replayer::Due(int64_t ms, TimeNs deadline) {
  if (pace_ == Pace::kFastest) return true;
  const TimeNs now = inner_.Now();
  return deadline <= now || AtMs(ms) <= now;
}

// The recorded quit request ends the run no earlier than it did: after its moment, and after the
// turns that ended, the seeds drawn and the keys typed up to it.
bool Replayer::QuitReady(uint64_t reads) const {
  const auto& quit = recording_.quit;
  if (!quit || quitDelivered_ || quit->moment > reads) return false;
  const bool keysIn =
      nextKey_ == recording_.keys.size() || recording_.keys[nextKey_].moment > quit->moment;
  return keysIn && turnsChecked_ >= quit->checkpointsBefore && nextSeed_ >= quit->seedsBefore;
}

// Keys (and the quit request) whose moment has come; true when anything was delivered.
bool Replayer::DeliverDue(TimeNs deadline, InputSink& input) {
  bool delivered = false;
  const uint64_t reads = input.KeyReadsDone();
  while (nextKey_ < recording_.keys.size()) {
    const RecordedKey& key = recording_.keys[nextKey_];
    if (key.moment > reads || !Due(key.ms, deadline)) break;
    ++nextKey_;
    delivered = true;
    if (!input.Keystroke(key.key)) {
      Diverge(key.line, "the key did not fit into the keyboard buffer");
      return true;
    }
  }
  if (QuitReady(reads) && Due(recording_.quit->ms, deadline)) {
    quitDelivered_ = true;
    delivered = true;
    input.Quit(recording_.quit->exitCode);
  }
  return delivered;
}

void Replayer::WaitEvents(TimeNs deadline, InputSink& input) {
  if (const auto hash = turns_.AtWait(ScreenPixels())) CheckTurn(*hash);
  ViewerSink viewer(*this, input);
  if (diverged_) {
    input.Quit(kExitDiverged);
    return;
  }
  if (holding_) {
    // The program waits for a key where the recording stops: the window keeps its picture until
    // the viewer ends the replay.
    inner_.WaitEvents(deadline, viewer);
    return;
  }
  if (usedUp_) {
    input.Quit(kExitMatchesUpToCut);
    return;
  }
  if (DeliverDue(deadline, input)) {
    if (diverged_) input.Quit(kExitDiverged);
    inner_.WaitEvents(inner_.Now(), viewer);  // a poll: the window stays alive meanwhile
    return;
  }
  const uint64_t reads = input.KeyReadsDone();
  const bool keysLeft = nextKey_ < recording_.keys.size();
  const bool keyComing = keysLeft && recording_.keys[nextKey_].moment <= reads;
  if (deadline == kForever && !keyComing && !QuitReady(reads)) {
    // The program waits for a key and the recording has none for this moment: nothing can ever
    // make the reads go on. Either the run has left the recorded course, or it has come to where
    // a recording cut short stops.
    if (keysLeft) {
      Diverge(recording_.keys[nextKey_].line,
              "the program waits for a key before this one was typed");
    } else if (recording_.Complete()) {
      Diverge(recording_.exitLine, "the program waits for a key after the last recorded one");
    } else {
      UseUp("the program waits for a key");
    }
    if (diverged_ || pace_ == Pace::kFastest) {
      input.Quit(diverged_ ? kExitDiverged : kExitMatchesUpToCut);
      return;
    }
    holding_ = true;
  }
  // Woken for the time of a key whose moment has come; one still ahead would only spin.
  TimeNs wake = deadline;
  if (pace_ == Pace::kOriginal && keyComing)
    wake = std::min(wake, AtMs(recording_.keys[nextKey_].ms));
  if (pace_ == Pace::kOriginal && QuitReady(reads))
    wake = std::min(wake, AtMs(recording_.quit->ms));
  inner_.WaitEvents(wake, viewer);
}

Replayer::Verdict Replayer::Finish(int exitCode) {
  if (!opened_) return {exitCode, ""};  // no display: nothing was replayed
  const std::string usedUpText =
      "matches up to line " + std::to_string(recording_.lastLine) + ", where the recording stops";
  if (!diverged_ && usedUp_) return {kExitMatchesUpToCut, usedUpText};
  if (!diverged_ && stoppedByViewer_) {
    return {viewerQuitCode_, "stopped at turn " + std::to_string(CurrentTurn())};
  }
  if (const auto hash = turns_.AtExit()) CheckTurn(*hash);
  if (const Unmet unmet = FirstUnmet("the program ended"); unmet.line)
    Diverge(unmet.line, unmet.what);
  // A recording cut short has no exit to compare: the run ended where it could go on no longer.
  if (!diverged_ && !recording_.Complete()) return {kExitMatchesUpToCut, usedUpText};
  if (!diverged_ && exitCode != recording_.exitCode)
    Diverge(recording_.exitLine, "exit code " + std::to_string(exitCode) + ", recorded " +
                                     std::to_string(recording_.exitCode));
  // The instant a window was closed is no point of the game's course: after a quit request from
  // outside only the turns before it and the exit code are compared.
  if (!diverged_ && !recording_.quit &&
      FrameHash(ScreenPixels(), recording_.format) != recording_.exitFrameHash)
    Diverge(recording_.exitLine, "the frame at exit differs");
  if (diverged_) return {kExitDiverged, divergence_};
  return {kExitMatches, "matches"};
}
