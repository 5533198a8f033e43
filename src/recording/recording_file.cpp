// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Far beyond a day's play (some 20 bytes a key), and a bound for a file that is no recording.
constexpr off_t kMaxRecordingBytes = off_t{64} << 20;

// The bytes of the regular file at `path`; empty with `error` set (one line naming the file) when
// it is none or cannot be read.
std::string ReadRecordingText(const std::string& path, std::string& error) {
  // Without blocking: opening a FIFO that no one writes to would wait for a writer for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  int readError = fd < 0 || fstat(fd, &status) != 0 ? errno : 0;
  if (!readError && S_ISDIR(status.st_mode)) readError = EISDIR;
  std::string text;
  if (readError) {
    error = path + ": cannot read the recording: " + std::strerror(readError);
  } else if (!S_ISREG(status.st_mode)) {
    error = path + ": not a regular file; a recording is read from a file";
  } else if (status.st_size > kMaxRecordingBytes) {
    error = path + ": larger than 64 MiB, not a recording";
  } else {
    text.reserve(static_cast<size_t>(status.st_size));
    for (;;) {
      char buffer[1 << 16];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = path + ": cannot read the recording: " + std::strerror(errno);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() > static_cast<size_t>(kMaxRecordingBytes)) {  // it grew while being read
        error = path + ": larger than 64 MiB, not a recording";
        break;
      }
    }
  }
  if (fd >= 0) close(fd);
  if (!error.empty()) text.clear();
  return text;
}

}  // namespace

bool LoadRecording(const std::string& path, Recording& recording, std::string& error) {
  error.clear();
  const std::string text = ReadRecordingText(path, error);
  if (!error.empty()) return false;
  ParsedRecording parsed = ParseRecording(text);
  if (parsed.errorLine) {
    error = path + ":" + std::to_string(parsed.errorLine) + ": " + parsed.error;
    return false;
  }
  recording = std::move(parsed.recording);
  return true;
}

std::unique_ptr<RecordingFile> RecordingFile::Create(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create the recording '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<RecordingFile>(new RecordingFile(fd, path));
}

RecordingFile::~RecordingFile() {
  // Only the file this one created: not one put at its name since.
  struct stat ours {};
  struct stat named {};
  if (kept_ == 0 && fstat(fd_, &ours) == 0 && lstat(path_.c_str(), &named) == 0 &&
      ours.st_dev == named.st_dev && ours.st_ino == named.st_ino) {
    unlink(path_.c_str());
  }
  close(fd_);
}

std::string RecordingFile::Append(std::string_view lines) {
  size_t done = 0;
  while (done < lines.size()) {
    const ssize_t n =
        pwrite(fd_, lines.data() + done, lines.size() - done, kept_ + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = n < 0 ? std::strerror(errno) : "nothing was written";
      // What went out of these lines is taken back: the file ends with its last whole line.
      if (done > 0 && ftruncate(fd_, kept_) != 0) {
        // The reader drops a last line without its end all the same.
      }
      return why;
    }
    done += static_cast<size_t>(n);
  }
  kept_ += static_cast<off_t>(lines.size());
  return {};
}
