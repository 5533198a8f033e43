// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/replayer.h"

#include <algorithm>
#include <utility>

#include "platform/backend/screen_pixels.h"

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
    : BackendWrapper(inner), recording_(std::move(recording)), pace_(pace), startNs_(inner.Now()) {}

void Replayer::Diverge(int line, const std::string& what) {
  if (diverged_) return;
  diverged_ = true;
  divergence_ = "diverges at turn " + std::to_string(CurrentTurn()) + " (line " +
                std::to_string(line) + "): " + what;
}

void Replayer::CheckTurn(uint64_t frameHash) {
  if (turnsChecked_ == recording_.checkpoints.size()) {
    Diverge(recording_.exitLine, "a turn ended that the recording does not have");
    return;
  }
  const Checkpoint& expected = recording_.checkpoints[turnsChecked_];
  if (frameHash != expected.frameHash) {
    Diverge(expected.line, "the frame at the end of the turn differs");
    return;
  }
  ++turnsChecked_;
}

uint64_t Replayer::RandomSeed() {
  if (nextSeed_ < recording_.seeds.size()) return recording_.seeds[nextSeed_++];
  Diverge(recording_.exitLine, "the program drew more random seeds than were recorded");
  return 0;
}

// In the window a recorded time is kept while the program sleeps; a poll takes what is due now.
bool Replayer::Due(int64_t ms, TimeNs deadline) {
  if (pace_ == Pace::kFastest) return true;
  const TimeNs now = inner_.Now();
  return deadline <= now || startNs_ + ms * 1'000'000 <= now;
}

// The recorded quit request ends the run no earlier than it did: after its moment and the turns
// that ended before it.
bool Replayer::QuitReady(uint64_t reads) const {
  const auto& quit = recording_.quit;
  return quit && !quitDelivered_ && quit->moment <= reads &&
         turnsChecked_ >= quit->checkpointsBefore;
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
    // make the reads go on, the run has left the recorded course.
    Diverge(keysLeft ? recording_.keys[nextKey_].line : recording_.exitLine,
            keysLeft ? "the program waits for a key before this one was typed"
                     : "the program waits for a key after the last recorded one");
    input.Quit(kExitDiverged);
    return;
  }
  // Woken for the time of a key whose moment has come; one still ahead would only spin.
  TimeNs wake = deadline;
  if (pace_ == Pace::kOriginal && keyComing)
    wake = std::min(wake, startNs_ + recording_.keys[nextKey_].ms * 1'000'000);
  if (pace_ == Pace::kOriginal && QuitReady(reads))
    wake = std::min(wake, startNs_ + recording_.quit->ms * 1'000'000);
  inner_.WaitEvents(wake, viewer);
}

Replayer::Verdict Replayer::Finish(int exitCode) {
  if (!opened_) return {exitCode, ""};  // no display: nothing was replayed
  if (!diverged_ && stoppedByViewer_) {
    return {viewerQuitCode_, "stopped at turn " + std::to_string(CurrentTurn())};
  }
  if (const auto hash = turns_.AtExit()) CheckTurn(*hash);
  if (!diverged_ && turnsChecked_ < recording_.checkpoints.size())
    Diverge(recording_.checkpoints[turnsChecked_].line, "the program ended before this turn did");
  if (!diverged_ && exitCode != recording_.exitCode)
    Diverge(recording_.exitLine, "exit code " + std::to_string(exitCode) + ", recorded " +
                                     std::to_string(recording_.exitCode));
  // The instant a window was closed is no point of the game's course: after a quit request from
  // outside only the turns before it and the exit code are compared.
  if (!diverged_ && !recording_.quit && FrameHash(ScreenPixels()) != recording_.exitFrameHash)
    Diverge(recording_.exitLine, "the frame at exit differs");
  if (diverged_) return {kExitDiverged, divergence_};
  return {0, "matches"};
}
