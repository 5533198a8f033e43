// SPDX-License-Identifier: GPL-2.0-or-later
// A backend around the real one that writes the run down as it goes (recording.h): the seeds it
// hands out, every keystroke that entered the buffer with its moment, a quit request, the frame
// at the end of each turn and at exit. Each line goes out as soon as it is known, so a crash or a
// signal leaves a valid recording up to that moment.
//
// Lines go out whole (line_output.h). Once one could not (the disk full), none after it is tried:
// the recording then stops at its last whole line and replays up to there, as one cut short by a
// crash does.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/backend/backend_wrapper.h"
#include "recording/line_output.h"
#include "recording/recording.h"
#include "recording/turn_watch.h"

class Recorder final : public BackendWrapper {
 public:
  // A recorder writing to `out`, its header written (naming `language`, the language of the run's
  // texts, and `format`: an online guest records in its host's); nullptr with `error` set to why
  // the header could not go out.
  static std::unique_ptr<Recorder> Start(Backend& inner, std::unique_ptr<LineOutput> out,
                                         std::string_view language, std::string& error,
                                         int format = kRecordingFormat);
  // A recorder writing to a new file at `path` (recording_file.h); nullptr with `error` set to
  // one line when the file exists already or cannot be written, in which case none is left.
  static std::unique_ptr<Recorder> Create(Backend& inner, const std::string& path,
                                          std::string_view language, std::string& error);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The last lines, once the program has ended with `exitCode`.
  void Finish(int exitCode);
  // Why a line could not be written (the disk filled up, say); empty while all went well.
  const std::string& writeError() const { return writeError_; }
  // The lines that went out whole.
  int linesWritten() const { return linesWritten_; }

  void WaitEvents(TimeNs deadline, InputSink& input) override;
  uint64_t RandomSeed(InputSink& input) override;
  // The display lost: the request to quit with `exitCode` and the last lines, as the program
  // would have written them at its next wait and its end.
  void EndAtOnce(int exitCode, InputSink& input) override;

 private:
  class Sink;
  Recorder(Backend& inner, std::unique_ptr<LineOutput> out, int format);
  bool Write(std::string_view lines);
  int64_t ElapsedMs();

  std::unique_ptr<LineOutput> out_;
  TimeNs startNs_ = 0;
  int format_ = kRecordingFormat;
  TurnWatch turns_{kRecordingFormat};
  int turnsEnded_ = 0;
  bool quitWritten_ = false;
  int linesWritten_ = 0;
  std::string writeError_;
};
