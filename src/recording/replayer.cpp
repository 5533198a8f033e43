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

// What the recording holds and the run has not met yet: the earliest by line of its next turn's
// end, key, seed and quit request, told as `stillDue` happening before it.
Replayer::Unmet Replayer::FirstUnmet(const char* stillDue) const {
  Unmet first;
  const auto consider = [&](int line, const char* what) {
    if (first.line == 0 || line < first.line) first = {line, std::string(stillDue) + " " + what};
  };
  if (check_.turnsChecked() < recording_.checkpoints.size())
    consider(recording_.checkpoints[check_.turnsChecked()].line, "before the end of this turn");
  if (check_.keysTaken() < recording_.keys.size())
    consider(recording_.keys[check_.keysTaken()].line, "before this key was typed");
  if (check_.seedsTaken() < recording_.seeds.size())
    consider(recording_.seeds[check_.seedsTaken()].line, "before this seed was drawn");
  if (recording_.quit && !check_.quitDelivered())
    consider(recording_.quit->line, "before this request to quit came");
  return first;
}

void Replayer::UseUp(const char* stillDue) {
  if (const Unmet unmet = FirstUnmet(stillDue); unmet.line) {
    check_.Diverge(unmet.line, unmet.what);
  } else {
    usedUp_ = true;
  }
}

void Replayer::CheckTurn(uint64_t frameHash) {
  check_.TurnEnded(frameHash);
  check_.CompareTurns(recording_, recording_.Complete(), false);
}

uint64_t Replayer::RandomSeed(InputSink&) {
  if (const auto seed = check_.TakeSeed(recording_)) return *seed;
  if (recording_.Complete()) {
    check_.SeedBeyondEnd(recording_);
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
  if (!quit || quit->moment > reads) return false;
  const size_t next = check_.keysTaken();
  const bool keysIn = next == recording_.keys.size() || recording_.keys[next].moment > quit->moment;
  return check_.QuitReady(recording_, keysIn);
}

// Keys (and the quit request) whose moment has come; true when anything was delivered.
bool Replayer::DeliverDue(TimeNs deadline, InputSink& input) {
  bool delivered = false;
  const uint64_t reads = input.KeyReadsDone();
  while (check_.keysTaken() < recording_.keys.size()) {
    const RecordedKey& key = recording_.keys[check_.keysTaken()];
    if (key.moment > reads || !Due(key.ms, deadline)) break;
    delivered = true;
    if (!check_.DeliverKey(recording_, input)) return true;
  }
  if (QuitReady(reads) && Due(recording_.quit->ms, deadline)) {
    check_.QuitDelivered();
    delivered = true;
    input.Quit(recording_.quit->exitCode);
  }
  return delivered;
}

void Replayer::WaitEvents(TimeNs deadline, InputSink& input) {
  if (const auto hash = turns_.AtWait(ScreenPixels())) CheckTurn(*hash);
  ViewerSink viewer(*this, input);
  if (check_.diverged()) {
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
    if (check_.diverged()) input.Quit(kExitDiverged);
    inner_.WaitEvents(inner_.Now(), viewer);  // a poll: the window stays alive meanwhile
    return;
  }
  const uint64_t reads = input.KeyReadsDone();
  const size_t next = check_.keysTaken();
  const bool keysLeft = next < recording_.keys.size();
  const bool keyComing = keysLeft && recording_.keys[next].moment <= reads;
  if (deadline == kForever && !keyComing && !QuitReady(reads)) {
    // The program waits for a key and the recording has none for this moment: nothing can ever
    // make the reads go on. Either the run has left the recorded course, or it has come to where
    // a recording cut short stops.
    if (keysLeft) {
      check_.Diverge(recording_.keys[next].line,
                     "the program waits for a key before this one was typed");
    } else if (recording_.Complete()) {
      check_.KeyBeyondEnd(recording_);
    } else {
      UseUp("the program waits for a key");
    }
    if (check_.diverged() || pace_ == Pace::kFastest) {
      input.Quit(check_.diverged() ? kExitDiverged : kExitMatchesUpToCut);
      return;
    }
    holding_ = true;
  }
  // Woken for the time of a key whose moment has come; one still ahead would only spin.
  TimeNs wake = deadline;
  if (pace_ == Pace::kOriginal && keyComing) wake = std::min(wake, AtMs(recording_.keys[next].ms));
  if (pace_ == Pace::kOriginal && QuitReady(reads))
    wake = std::min(wake, AtMs(recording_.quit->ms));
  inner_.WaitEvents(wake, viewer);
}

Replayer::Verdict Replayer::Finish(int exitCode) {
  if (!opened_) return {exitCode, ""};  // no display: nothing was replayed
  const std::string usedUpText =
      "matches up to line " + std::to_string(recording_.lastLine) + ", where the recording stops";
  if (!check_.diverged() && usedUp_) return {kExitMatchesUpToCut, usedUpText};
  if (!check_.diverged() && stoppedByViewer_) {
    return {viewerQuitCode_, "stopped at turn " + std::to_string(check_.CurrentTurn())};
  }
  if (const auto hash = turns_.AtExit()) CheckTurn(*hash);
  if (const Unmet unmet = FirstUnmet("the program ended"); unmet.line)
    check_.Diverge(unmet.line, unmet.what);
  // A recording cut short has no exit to compare: the run ended where it could go on no longer.
  if (!check_.diverged() && !recording_.Complete()) return {kExitMatchesUpToCut, usedUpText};
  check_.CheckExit(recording_, exitCode);
  if (check_.diverged()) return {kExitDiverged, check_.divergence()};
  return {kExitMatches, "matches"};
}
