// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Far beyond a day's play (some 20 bytes a key), and a bound for a path such as /dev/zero.
constexpr size_t kMaxRecordingBytes = size_t{64} << 20;

}  // namespace

bool LoadRecording(const std::string& path, Recording& recording, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  bool tooLarge = false;
  int readError = fd < 0 ? errno : 0;
  while (fd >= 0 && !readError && !tooLarge) {
    char buffer[1 << 16];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    tooLarge = text.size() > kMaxRecordingBytes;
  }
  if (fd >= 0) close(fd);
  if (readError) {
    error = path + ": cannot read the recording: " + std::strerror(readError);
    return false;
  }
  if (tooLarge) {
    error = path + ": larger than 64 MiB, not a recording";
    return false;
  }
  ParsedRecording parsed = ParseRecording(text);
  if (parsed.errorLine) {
    error = path + ":" + std::to_string(parsed.errorLine) + ": " + parsed.error;
    return false;
  }
  recording = std::move(parsed.recording);
  return true;
}
