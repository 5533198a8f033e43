// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/recorder.h"

#include <algorithm>
#include <utility>

#include "platform/backend/screen_pixels.h"
#include "recording/recording.h"
#include "recording/recording_file.h"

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

std::unique_ptr<Recorder> Recorder::Start(Backend& inner, std::unique_ptr<LineOutput> out,
                                          std::string_view language, std::string& error,
                                          int format) {
  std::unique_ptr<Recorder> recorder(new Recorder(inner, std::move(out), format));
  if (!recorder->Write(HeaderLines(TRAJEKTON_VERSION, language, format))) {
    error = recorder->writeError_;
    return nullptr;
  }
  return recorder;
}

std::unique_ptr<Recorder> Recorder::Create(Backend& inner, const std::string& path,
                                           std::string_view language, std::string& error) {
  std::unique_ptr<RecordingFile> file = RecordingFile::Create(path, error);
  if (!file) return nullptr;
  // A header that does not fit leaves the file empty, and the file removes itself.
  std::unique_ptr<Recorder> recorder = Start(inner, std::move(file), language, error);
  if (!recorder) error = "cannot write the recording '" + path + "': " + error;
  return recorder;
}

Recorder::Recorder(Backend& inner, std::unique_ptr<LineOutput> out, int format)
    : BackendWrapper(inner),
      out_(std::move(out)),
      startNs_(inner.Now()),
      format_(format),
      turns_(format) {}

bool Recorder::Write(std::string_view lines) {
  if (!writeError_.empty()) return false;
  writeError_ = out_->Append(lines);
  if (!writeError_.empty()) return false;
  linesWritten_ += static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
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

uint64_t Recorder::RandomSeed(InputSink& input) {
  Sink sink(*this, input);
  const uint64_t seed = inner_.RandomSeed(sink);
  Write(SeedLine(seed));
  return seed;
}

void Recorder::Finish(int exitCode) {
  if (const auto hash = turns_.AtExit()) Write(CheckpointLine(++turnsEnded_, *hash));
  Write(ExitLine(exitCode, FrameHash(ScreenPixels(), format_)));
}

void Recorder::EndAtOnce(int exitCode, InputSink& input) {
  // The program is at a wait, or presenting the frame just before one: a turn handed over since
  // the last wait ends here, before the request, as it would at that wait.
  if (const auto hash = turns_.AtWait(ScreenPixels())) Write(CheckpointLine(++turnsEnded_, *hash));
  Sink(*this, input).Quit(exitCode);
  Finish(exitCode);
  inner_.EndAtOnce(exitCode, input);
}
