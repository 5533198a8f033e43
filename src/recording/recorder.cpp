// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/backend/screen_pixels.h"
#include "recording/recording.h"

// What the inner backend delivers, passed on to the machine and written down on the way.
class Recorder::Sink final : public InputSinkWrapper {
 public:
  Sink(Recorder& recorder, InputSink& machine) : InputSinkWrapper(machine), recorder_(recorder) {}
  bool Keystroke(PcKey key) override {
    // A key lost to a full buffer never reached the game: replaying it would change nothing.
    if (!machine_.Keystroke(key)) return false;
    recorder_.Write(KeyLine(machine_.KeyReadsDone(), key, recorder_.ElapsedMs()));
    return true;
  }
  void Quit(int exitCode) override {
    if (!recorder_.quitWritten_) {  // only the first request counts
      recorder_.quitWritten_ = true;
      recorder_.Write(QuitLine(machine_.KeyReadsDone(), exitCode, recorder_.ElapsedMs()));
    }
    machine_.Quit(exitCode);
  }

 private:
  Recorder& recorder_;
};

std::unique_ptr<Recorder> Recorder::Create(Backend& inner, const std::string& path,
                                           std::string& error) {
  // O_EXCL: an existing file, or a link planted in its place, is never written through.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create the recording '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<Recorder> recorder(new Recorder(inner, fd));
  if (!recorder->Write(HeaderLines(TRAJEKTON_VERSION))) {
    error = "cannot write the recording '" + path + "': " + recorder->writeError_;
    return nullptr;
  }
  return recorder;
}

Recorder::Recorder(Backend& inner, int fd)
    : BackendWrapper(inner), fd_(fd), startNs_(inner.Now()) {}

Recorder::~Recorder() {
  if (fd_ >= 0) close(fd_);
}

bool Recorder::Write(const std::string& line) {
  if (!writeError_.empty()) return false;
  // Straight to the file, unbuffered: what is written stays written whatever ends the program.
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int64_t Recorder::ElapsedMs() {
  return (inner_.Now() - startNs_) / 1'000'000;
}

void Recorder::WaitEvents(TimeNs deadline, InputSink& input) {
  if (const auto hash = turns_.AtWait(ScreenPixels())) Write(CheckpointLine(++turnsEnded_, *hash));
  Sink sink(*this, input);
  inner_.WaitEvents(deadline, sink);
}

uint64_t Recorder::RandomSeed() {
  const uint64_t seed = inner_.RandomSeed();
  Write(SeedLine(seed));
  return seed;
}

void Recorder::Finish(int exitCode) {
  if (const auto hash = turns_.AtExit()) Write(CheckpointLine(++turnsEnded_, *hash));
  Write(ExitLine(exitCode, FrameHash(ScreenPixels())));
}
