// SPDX-License-Identifier: GPL-2.0-or-later
// The executable: reads the command line, composes the backend (the desktop's window, or none for
// a headless replay; the computer player around it, and a recorder or a replayer around that when
// asked) and runs the program on it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "computer_at_keyboard.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"
#include "recording/recorder.h"
#include "recording/replayer.h"
#include "run_program_on.h"

namespace {

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int Fail(const std::string& line, bool hint = false) {
  Print(stderr, "trajekton: " + line + "\n" + (hint ? std::string(kHelpHint) + "\n" : ""));
  return kExitUsage;
}

// Far beyond a day's play (some 20 bytes a key), and a bound for a path such as /dev/zero.
constexpr size_t kMaxRecordingBytes = size_t{64} << 20;

// The recording at `path`, or an error line naming the file (and the line where it goes wrong).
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = ParseCommandLine(args);
  if (!line.error.empty()) return Fail(line.error, true);
  const Options& options = line.options;
  if (options.help) {
    Print(stdout, UsageText());
    return 0;
  }
  if (options.version) {
    Print(stdout, VersionText());
    return 0;
  }

  Recording recording;
  std::string error;
  if (!options.replayPath.empty() && !LoadRecording(options.replayPath, recording, error))
    return Fail(error);
  std::unique_ptr<Backend> display;
  if (options.headless) {
    display = std::make_unique<HeadlessBackend>();
  } else {
    display = MakeSdlBackend({.fullscreen = options.fullscreen, .scale = options.scale});
  }

  // The computer sits at the keyboard of the display; a recorder above it writes down its keys
  // with everyone else's.
  const std::unique_ptr<Backend> keyboard = ComputerAtKeyboard(*display, options);
  Backend& player = keyboard ? *keyboard : *display;

  if (!options.recordPath.empty()) {
    // Created before the window opens: a file that cannot be written is said at once.
    const auto recorder = Recorder::Create(player, options.recordPath, error);
    if (!recorder) return Fail(error);
    const int exitCode = RunProgramOn(*recorder);
    recorder->Finish(exitCode);
    if (!recorder->writeError().empty())
      Print(stderr, "trajekton: the recording '" + options.recordPath +
                        "' is incomplete: " + recorder->writeError() + "\n");
    return exitCode;
  }
  if (!options.replayPath.empty()) {
    Replayer replayer(*display, std::move(recording),
                      options.headless ? Replayer::Pace::kFastest : Replayer::Pace::kOriginal);
    const Replayer::Verdict verdict = replayer.Finish(RunProgramOn(replayer));
    if (!verdict.text.empty()) Print(stdout, verdict.text + "\n");
    return verdict.exitCode;
  }
  return RunProgramOn(player);
}
