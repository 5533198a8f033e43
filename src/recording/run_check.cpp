// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/run_check.h"

#include "platform/backend/screen_pixels.h"

// Follows a running game through a Recording with counters that serve as indexes into it, so each
// call must get the same recording, which may grow at its end but must not lose entries. Finished
// frames wait in turnsHere_ until CompareTurns matches them in order; its counter also gives the
// turn number in messages and helps QuitReady decide. Mismatches all end in Diverge, which keeps
// the first.
const char* RunCheck::Holder() const {
  return against_ == Against::kRecording ? "the recording" : "the host's game";
}

void RunCheck::Diverge(int line, const std::string& what) {
  if (diverged_) return;
  diverged_ = true;
  divergence_ = "diverges at turn " + std::to_string(CurrentTurn()) + " (line " +
                std::to_string(line) + "): " + what;
}

bool RunCheck::DeliverKey(const Recording& recording, InputSink& input) {
  // The index is not checked here, so the caller must know that an untaken key exists. The key
  // counts as taken even if the buffer refuses it.
  const RecordedKey& key = recording.keys[keysTaken_++];
  if (input.Keystroke(key.key)) return true;
  Diverge(key.line, "the key did not fit into the keyboard buffer");
  return false;
}

std::optional<uint64_t> RunCheck::TakeSeed(const Recording& recording) {
  // Being empty is no divergence by itself: a later call succeeds if the recording has grown
  // meanwhile.
  if (seedsTaken_ >= recording.seeds.size()) return std::nullopt;
  return recording.seeds[seedsTaken_++].value;
}

void RunCheck::SeedBeyondEnd(const Recording& recording) {
  Diverge(recording.exitLine, against_ == Against::kRecording
                                  ? "the program drew more random seeds than were recorded"
                                  : "the program drew more random seeds than the host's game");
}

void RunCheck::KeyBeyondEnd(const Recording& recording) {
  Diverge(recording.exitLine, against_ == Against::kRecording
                                  ? "the program waits for a key after the last recorded one"
                                  : "the program waits for a key after the host's game ended");
}

void RunCheck::CompareTurns(const Recording& recording, bool ended, bool grows) {
  while (!turnsHere_.empty()) {
    if (turnsChecked_ < recording.checkpoints.size()) {
      const Checkpoint& expected = recording.checkpoints[turnsChecked_];
      if (turnsHere_.front() != expected.frameHash) {
        Diverge(expected.line, "the frame at the end of the turn differs");
        // The frame stays queued and the counter stands still, so CurrentTurn keeps naming the
        // turn that differed.
        return;
      }
    } else if (ended) {
      Diverge(recording.exitLine, std::string("a turn ended that ") + Holder() + " does not have");
      return;
    } else if (grows) {
      return;  // its checkpoint has not come yet
    }
    // Compared, or past where a recording cut short stops: nothing to compare it with.
    turnsHere_.pop_front();
    // May run past the checkpoints: with 3 of them and 5 turns in a recording cut short, it
    // reaches 5.
    ++turnsChecked_;
  }
}

bool RunCheck::QuitReady(const Recording& recording, bool keysThrough) const {
  const auto& quit = recording.quit;
  return quit && !quitDelivered_ && keysThrough && turnsChecked_ >= quit->checkpointsBefore &&
         seedsTaken_ >= quit->seedsBefore;
}

void RunCheck::CheckExit(const Recording& recording, int exitCode) {
  if (diverged_) return;
  if (exitCode != recording.exitCode) {
    Diverge(recording.exitLine,
            "exit code " + std::to_string(exitCode) +
                (against_ == Against::kRecording ? ", recorded " : ", the host's ") +
                std::to_string(recording.exitCode));
    return;
  }
  // The instant a window was closed is no point of the game's course: after a quit request from
  // outside only the turns before it and the exit code are compared.
  if (!recording.quit && FrameHash(ScreenPixels(), recording.format) != recording.exitFrameHash)
    Diverge(recording.exitLine, "the frame at exit differs");
}
