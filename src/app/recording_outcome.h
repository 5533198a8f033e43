// SPDX-License-Identifier: GPL-2.0-or-later
// What a game's end says of its recording, at one keyboard and online alike.
#pragma once

#include <string>

#include "platform/exit_codes.h"

// The program's exit code once its recording at `path` has ended: kExitRecordingIncomplete in
// place of a usual end when the recording stopped short (`writeError` not empty), with `notice`
// set to the line that says where it stops; otherwise `exitCode`, and `notice` left empty.
inline int ExitCodeWithRecording(int exitCode, const std::string& path,
                                 const std::string& writeError, int linesWritten,
                                 std::string& notice) {
  notice.clear();
  if (writeError.empty()) return exitCode;
  notice = "the recording '" + path + "' stops at line " + std::to_string(linesWritten) + ": " +
           writeError + "; it replays up to there";
  return exitCode == kExitQuit ? kExitRecordingIncomplete : exitCode;
}
