// SPDX-License-Identifier: GPL-2.0-or-later
// The executable: reads the command line, composes the backend (the desktop's window, or none for
// a headless replay; the computer player around it, and a recorder or a replayer around that when
// asked; the host or the live replayer of an online game) and runs the program on it, or runs
// the relay.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/computer_at_keyboard.h"
#include "app/executable_folder.h"
#include "app/online_game.h"
#include "app/online_library_file.h"
#include "app/online_wording.h"
#include "app/recording_outcome.h"
#include "app/relay_service.h"
#include "app/run_program_on.h"
#include "app/terminal_qr.h"
#include "platform/backend/backend_wrapper.h"
#include "platform/backend/quit_signals.h"
#include "platform/exit_codes.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"
#include "recording/recorder.h"
#include "recording/recording_file.h"
#include "recording/replayer.h"

namespace {

void Print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int Fail(const std::string& line, bool hint = false) {
  Print(stderr, "trajekton: " + line + "\n" + (hint ? std::string(kHelpHint) + "\n" : ""));
  return kExitUsage;
}

// Where the program sleeps before its window opens (the handshake of an online game): until a
// deadline, or until the link's thread says news has come.
class PreWindowWait final : public Backend {
 public:
  void Wake() override {
    {
      const std::lock_guard lock(mutex_);
      woken_ = true;
    }
    changed_.notify_one();
  }
  void WaitEvents(TimeNs deadline, InputSink&) override {
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline));
    changed_.wait_until(lock, until, [this] { return woken_; });
    woken_ = false;
  }
  TimeNs Now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool Open() override { return false; }
  void Present(const Frame&) override {}
  TimeNs TimeOfDay() override { return 0; }
  TimeNs FramePeriod() override { return 0; }
  void WriteConsole(std::string_view) override {}

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
};

// The page a listener gives browsers: --page's; else the browser build's beside the program's
// build (build/ and build-web/ side by side in a source tree); else the installed one. Without
// one (nullptr), browsers cannot join, which is said once on standard error, but programs still
// can. nullptr with `error` set when --page names a file that is no page.
std::shared_ptr<const WebPage> PageToGive(const Options& options, const OnlineLibrary& network,
                                          std::string& error) {
  if (!options.pagePath.empty()) return network.loadWebPage(options.pagePath, error);
  const std::string folder = ExecutableFolder();
  for (const std::string& path :
       {folder.empty() ? std::string() : folder + "/../build-web/trajekton.html",
        std::string(TRAJEKTON_INSTALLED_PAGE)}) {
    if (path.empty()) continue;
    if (path.front() != '/' || access(path.c_str(), R_OK) != 0) continue;
    std::string ignored;
    if (auto page = network.loadWebPage(path, ignored)) return page;
  }
  Print(stderr,
        "trajekton: no page for browsers (--page FILE names one): browsers cannot join, "
        "programs can\n");
  return nullptr;
}

// What a listener (a host, a relay) needs before it listens: its TLS files checked and its page
// read. false, with `error`, when either cannot serve; nothing to do for the others.
bool PrepareToListen(const Options& options, const OnlineLibrary& network,
                     std::shared_ptr<const WebPage>& page, std::string& error) {
  if (!options.relayAt && !options.hostAt) return true;
  if (options.tls.Given()) error = network.checkTlsFiles(options.tls);
  if (error.empty()) page = PageToGive(options, network, error);
  return error.empty();
}

// The desktop's means for an online game: the network library's links in threads of their own,
// whose news wakes the display and the waits before the window; files; standard error and output;
// the title's words and the box of an ending in the player's language.
class DesktopIo final : public OnlineIo {
 public:
  DesktopIo(const OnlineLibrary& network, std::shared_ptr<const WebPage> page, TlsFiles tls,
            Backend& display, const CatalogueWording& words)
      : network_(network),
        page_(std::move(page)),
        tls_(std::move(tls)),
        display_(display),
        words_(words) {}
  std::unique_ptr<Link> Connect(const WebSocketUrl& url, Backend& display) override {
    return network_.connect(url, LinkLimits{}, Waker(display));
  }
  std::unique_ptr<Link> Listen(const Endpoint& where, int admitted, Backend& display,
                               std::string& shown, int& port, std::string& error) override {
    LinkLimits limits = ServerLimits(admitted);
    limits.page = page_;
    limits.tls = tls_;
    auto link = network_.listen(where, limits, Waker(display), port, error);
    shown = network_.addressToJoin(where);
    return link;
  }
  Backend& BeforeWindow() override { return beforeWindow_; }
  std::unique_ptr<LineOutput> RecordTo(const std::string& path, std::string& error) override {
    return RecordingFile::Create(path, error);
  }
  void Notice(const std::string& line) override { Print(stderr, "trajekton: " + line + "\n"); }
  // Standard error keeps the English, which logs keep and bug reports quote; the window's box
  // says it in the player's language, and waits for them to have read it.
  void Ended(const std::string& line) override {
    Notice(line);
    display_.ShowEnding(words_.Entry(Word::kEndingTitle), words_.Say(line));
  }
  // The link, and for a phone on the couch its QR code, when a person is at the terminal (a
  // program reading the line gets the line alone).
  void Say(const std::string& line) override {
    Print(stdout, line + "\n");
    if (isatty(STDOUT_FILENO)) Print(stdout, TerminalQrCode(line));
  }

 private:
  std::function<void()> Waker(Backend& display) {
    return [this, &display] {
      beforeWindow_.Wake();
      display.Wake();
    };
  }
  const OnlineLibrary& network_;
  std::shared_ptr<const WebPage> page_;
  TlsFiles tls_;
  Backend& display_;
  const CatalogueWording& words_;
  PreWindowWait beforeWindow_;
};

// The window's title in the player's language: online play's lines, English as they come, said
// in it.
class WordedStatus final : public BackendWrapper {
 public:
  WordedStatus(Backend& inner, const CatalogueWording& words)
      : BackendWrapper(inner), words_(words) {}
  void ShowStatus(std::string_view text) override { inner_.ShowStatus(words_.Say(text)); }

 private:
  const CatalogueWording& words_;
};

// The game's language where --lang names none: the environment's, as gettext reads it. A replay
// takes its recording's, so it does not ask; a guest's game takes its host's, and this is the
// language of its title and messages only.
Options WithLanguage(Options options) {
  if (!options.language && options.replayPath.empty())
    options.language = LanguageOfEnvironment([](const char* name) { return std::getenv(name); });
  return options;
}

// The network library, loaded for an online option; nullptr, with one line said, without it.
const OnlineLibrary* NetworkLibrary() {
  std::string error;
  const OnlineLibrary* network = LoadOnlineLibrary(error);
  if (!network) Print(stderr, "trajekton: " + error + "\n");
  return network;
}

int RunRelayFor(const Options& options, const OnlineLibrary& network,
                std::shared_ptr<const WebPage> page) {
  RelaySettings settings;
  settings.page = std::move(page);
  settings.tls = options.tls;
  settings.endpoint = *options.relayAt;
  settings.allowedOrigins = options.allowedOrigins;
  settings.trustedProxies = options.trustedProxies;
  settings.shard = options.shard;
  settings.maxRooms = options.maxRooms.value_or(settings.maxRooms);
  settings.roomsPerAddress = options.roomsPerAddress.value_or(settings.roomsPerAddress);
  settings.connectionsPerAddress =
      options.connectionsPerAddress.value_or(settings.connectionsPerAddress);
  if (options.maxMemoryMb)
    settings.maxMemoryBytes = static_cast<size_t>(*options.maxMemoryMb) << 20;
  settings.log = [](const std::string& line) { Print(stderr, "trajekton relay: " + line + "\n"); };
  return RunRelay(settings, network);
}

// The program played on `player` in `language`, its keys written to a new file at `path`.
int PlayRecorded(Backend& player, const std::string& path, const std::string& language) {
  std::string error;
  // Created before the window opens: a file that cannot be written is said at once.
  const auto recorder = Recorder::Create(player, path, language, error);
  if (!recorder) return Fail(error);
  const int exitCode = RunProgramOn(*recorder, language);
  recorder->Finish(exitCode);
  std::string notice;
  const int code = ExitCodeWithRecording(exitCode, path, recorder->writeError(),
                                         recorder->linesWritten(), notice);
  if (!notice.empty()) Print(stderr, "trajekton: " + notice + "\n");
  return code;
}

// Reads the recording to replay; an exit code when the program ends here instead.
std::optional<int> LoadReplay(const std::string& path, Recording& recording) {
  std::string error;
  const bool loaded = LoadRecording(path, recording, error);
  if (TakeQuitSignal()) return kExitBreak;
  if (!loaded) return Fail(error);
  if (!recording.Complete())
    Print(stderr, "trajekton: " + path + ":" + std::to_string(recording.lastLine) +
                      ": the recording stops here, before its exit line (cut short); it is "
                      "replayed up to there\n");
  return std::nullopt;
}

// The program replaying `recording` on `display`, and the verdict on standard output.
int RunReplayed(Backend& display, Recording recording, bool headless) {
  // The texts as they were recorded: the recording names its language.
  const std::string recordedLanguage = recording.language;
  Replayer replayer(display, std::move(recording),
                    headless ? Replayer::Pace::kFastest : Replayer::Pace::kOriginal);
  const Replayer::Verdict verdict = replayer.Finish(RunProgramOn(replayer, recordedLanguage));
  if (!verdict.text.empty()) Print(stdout, verdict.text + "\n");
  return verdict.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine line = ParseCommandLine(args);
  if (!line.error.empty()) return Fail(line.error, true);
  const Options options = WithLanguage(line.options);
  if (options.help) {
    Print(stdout, UsageText());
    return kExitQuit;
  }
  if (options.version) {
    Print(stdout, VersionText());
    return kExitQuit;
  }

  // Only an online game or a relay loads the network library (and what it links).
  const OnlineLibrary* network = nullptr;
  if ((options.relayAt || options.Online()) && !(network = NetworkLibrary()))
    return kExitNoOnlineLibrary;
  std::shared_ptr<const WebPage> page;
  if (std::string why; network && !PrepareToListen(options, *network, page, why)) return Fail(why);
  if (options.relayAt) return RunRelayFor(options, *network, page);

  // From here SIGINT, SIGTERM and SIGHUP end the program with 255, while a recording loads too.
  InstallQuitSignals();
  Recording recording;
  if (!options.replayPath.empty()) {
    if (const auto ended = LoadReplay(options.replayPath, recording)) return *ended;
  }
  std::unique_ptr<Backend> display;
  if (options.headless) {
    display = std::make_unique<HeadlessBackend>();
  } else {
    display = MakeSdlBackend({.fullscreen = options.fullscreen, .scale = options.scale});
  }

  if (options.Online()) {
    const CatalogueWording words(options.language.value_or(std::string(kOriginalLanguage)));
    WordedStatus shown(*display, words);
    DesktopIo io(*network, page, options.tls, shown, words);
    const int code = PlayOnline(options, shown, io);
    // A signal that closed the box of an ending ends the program as a signal does.
    return TakeQuitSignal() ? kExitBreak : code;
  }

  const std::string language = options.language.value_or(std::string(kOriginalLanguage));
  // The computer sits at the keyboard of the display; a recorder above it writes down its keys
  // with everyone else's.
  const std::unique_ptr<Backend> keyboard = ComputerAtKeyboard(*display, options);
  Backend& player = keyboard ? *keyboard : *display;

  if (!options.recordPath.empty()) return PlayRecorded(player, options.recordPath, language);
  if (!options.replayPath.empty())
    return RunReplayed(*display, std::move(recording), options.headless);
  return RunProgramOn(player, language);
}
