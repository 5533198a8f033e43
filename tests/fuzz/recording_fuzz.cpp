// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording_fuzz.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/run_program_on.h"
#include "fuzz_failure.h"
#include "recording/recording.h"
#include "recording/replayer.h"
#include "run_checker.h"
#include "scripted_backend.h"

namespace {

constexpr size_t kMaxInputBytes = 16384;

// What the parser promises of a recording it accepts; `lines` counts the line ends.
void CheckAccepted(const Recording& r, int lines) {
  for (size_t i = 1; i < r.keys.size(); ++i) {
    if (r.keys[i].moment < r.keys[i - 1].moment) FuzzFailure("key moments go back");
    if (r.keys[i].line <= r.keys[i - 1].line) FuzzFailure("key lines out of order");
  }
  for (size_t i = 0; i < r.checkpoints.size(); ++i)
    if (r.checkpoints[i].turn != static_cast<int>(i) + 1) FuzzFailure("turns not counted on");
  // A last line without its end is dropped: the recording stops at its last whole line.
  if (r.lastLine != lines)
    FuzzFailure("the recording stops at line " + std::to_string(r.lastLine) + " of " +
                std::to_string(lines));
  if (r.Complete() && r.exitLine != r.lastLine) FuzzFailure("the exit line is not the last");
  if (r.exitCode < 0 || r.exitCode > 255) FuzzFailure("exit code out of range");
}

}  // namespace

int FuzzRecording(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  ParsedRecording parsed = ParseRecording(text);
  if (parsed.errorLine != 0) {
    // The line named is one of the file's, or the one after its end.
    if (parsed.errorLine < 1 || parsed.errorLine > lines + 1)
      FuzzFailure("error at line " + std::to_string(parsed.errorLine) + " of " +
                  std::to_string(lines));
    if (parsed.error.empty()) FuzzFailure("refused without a reason");
    return 0;
  }
  CheckAccepted(parsed.recording, lines);

  const bool complete = parsed.recording.Complete();
  ScriptedBackend backend;
  const std::string language = parsed.recording.language;
  Replayer replayer(backend, std::move(parsed.recording), Replayer::Pace::kFastest);
  RunChecker checker(backend, FuzzFailure);
  bool budgetSpent = false;
  CheckEveryWait(backend, checker, budgetSpent);
  const Replayer::Verdict verdict = replayer.Finish(RunProgramOn(replayer, language));
  if (budgetSpent || checker.failed()) return 0;
  if (verdict.exitCode != kExitMatches && verdict.exitCode != kExitDiverged &&
      verdict.exitCode != kExitMatchesUpToCut)
    FuzzFailure("the replay ended with " + std::to_string(verdict.exitCode) + ": " + verdict.text);
  // Only a recording cut short can match no further than where it stops, and it never matches
  // as a whole one does.
  if (verdict.exitCode == (complete ? kExitMatchesUpToCut : kExitMatches))
    FuzzFailure("a " + std::string(complete ? "whole" : "cut") + " recording: " + verdict.text);
  if ((verdict.exitCode == 0) != (verdict.text == "matches"))
    FuzzFailure("verdict and exit code disagree: " + verdict.text);
  return 0;
}
