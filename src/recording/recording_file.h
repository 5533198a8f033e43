// SPDX-License-Identifier: GPL-2.0-or-later
// A recording's file: read whole, as --replay does, or written line by line as --record does.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "recording/line_output.h"
#include "recording/recording.h"

// The recording at `path`; false with `error` set to one line naming the file (and the line where
// it goes wrong) when it cannot be read or is no recording. Only a regular file is read, so a
// FIFO or a terminal can never keep the program waiting; a file cut short is a recording that
// stops early (Recording::Complete).
bool LoadRecording(const std::string& path, Recording& recording, std::string& error);

// A new file that lines are appended to, straight to the file and unbuffered: what is written
// stays written whatever ends the program. A line that does not fit (a full disk, a file size
// limit) is taken back, so the file always ends with a whole line.
class RecordingFile final : public LineOutput {
 public:
  // The file at `path`, created; nullptr, with `error` the line that says why, when it exists
  // already (O_EXCL: a link planted there is never written through either) or cannot be created.
  static std::unique_ptr<RecordingFile> Create(const std::string& path, std::string& error);
  // Closes the file. One that holds not even a whole line (the disk full from the start) is
  // removed, so that trying again later does not find it in the way.
  ~RecordingFile() override;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  std::string Append(std::string_view lines) override;

 private:
  RecordingFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
  off_t kept_ = 0;  // bytes of whole lines in the file
};
