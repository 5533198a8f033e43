// SPDX-License-Identifier: GPL-2.0-or-later
// A backend around the real one that writes the run down as it goes (recording.h): the seeds it
// hands out, every keystroke that entered the buffer with its moment, a quit request, the frame
// at the end of each turn and at exit. Each line goes to the file as soon as it is known, so a
// crash or a signal leaves a valid file up to that moment.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/backend_wrapper.h"
#include "recording/turn_watch.h"

class Recorder final : public BackendWrapper {
 public:
  // A recorder writing to a new file at `path`, its header written; nullptr with `error` set when
  // the file exists already or cannot be written.
  static std::unique_ptr<Recorder> Create(Backend& inner, const std::string& path,
                                          std::string& error);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // The last lines, once the program has ended with `exitCode`.
  void Finish(int exitCode);
  // Why a line could not be written (the disk filled up, say); empty while all went well.
  const std::string& writeError() const { return writeError_; }

  void WaitEvents(TimeNs deadline, InputSink& input) override;
  uint64_t RandomSeed() override;

 private:
  class Sink;
  Recorder(Backend& inner, int fd);
  bool Write(const std::string& line);
  int64_t ElapsedMs();

  int fd_ = -1;
  TimeNs startNs_ = 0;
  TurnWatch turns_;
  int turnsEnded_ = 0;
  bool quitWritten_ = false;
  std::string writeError_;
};
