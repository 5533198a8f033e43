// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/online_game.h"

#include <chrono>
#include <optional>

#include "app/computer_at_keyboard.h"
#include "app/run_program_on.h"
#include "net/host.h"
#include "net/join.h"
#include "net/live_replayer.h"
#include "net/relayed_link.h"
#include "platform/exit_codes.h"
#include "recording/recorder.h"

namespace {

constexpr std::chrono::milliseconds kAnswerWithin{10000};
// How long either side lets its last lines go out, or waits for the host's, once its game ends.
constexpr TimeNs kFinishNs = 2'000'000'000;

// A recorder above `inner`: into the file the options name, or (with `tap`) for the stream alone.
std::unique_ptr<Recorder> RecorderFor(const Options& options, Backend& inner, RecordingTap* tap,
                                      std::string& error) {
  if (!options.recordPath.empty()) return Recorder::Create(inner, options.recordPath, error, tap);
  if (tap) return Recorder::ToTap(inner, *tap);
  return nullptr;
}

int Finished(const Options& options, Recorder* recorder, int exitCode, const OnlineIo& io) {
  if (!recorder) return exitCode;
  recorder->Finish(exitCode);
  if (!recorder->writeError().empty() && !options.recordPath.empty())
    io.notice("the recording '" + options.recordPath +
              "' is incomplete: " + recorder->writeError());
  return exitCode;
}

}  // namespace

int HostGame(const Options& options, Backend& display, const OnlineIo& io) {
  const auto wake = [&io, &display] {
    if (io.wake) io.wake();
    display.Wake();
  };
  std::unique_ptr<Link> connection;
  std::unique_ptr<RelayedLink> relayed;
  Host* host = nullptr;  // the relay's loss is told to the host, once there is one
  std::string room;
  std::string joinUrl;
  std::string error;
  if (options.hostVia) {
    connection = io.connect(*options.hostVia, wake);
    const auto opened = OpenRoom(*connection, kAnswerWithin, io.await, error);
    if (!opened) {
      io.notice("cannot host through the relay at " + UrlText(*options.hostVia) + ": " + error);
      return kExitNoConnection;
    }
    room = *opened;
    joinUrl = UrlText({options.hostVia->host, options.hostVia->port, room});
    relayed = std::make_unique<RelayedLink>(*connection, room, [&host](const std::string& why) {
      if (host) host->RelayLost(why);
    });
  } else {
    room = NewRoomCode();
    std::string address;
    int port = 0;
    connection = io.listen(*options.hostAt, wake, address, port, error);
    if (!connection) {
      io.notice(error);
      return kExitNoConnection;
    }
    joinUrl = UrlText({address, port, room});
  }
  const std::unique_ptr<Backend> keyboard = ComputerAtKeyboard(display, options);
  HostSettings settings;
  settings.version = TRAJEKTON_VERSION;
  settings.room = room;
  settings.joinUrl = joinUrl;
  settings.maxWatchers = options.maxWatchers.value_or(settings.maxWatchers);
  settings.notice = io.notice;
  Host hosting(keyboard ? *keyboard : display, relayed ? *relayed : *connection, settings);
  host = &hosting;
  const std::unique_ptr<Recorder> recorder = RecorderFor(options, hosting, &hosting, error);
  if (!recorder) {
    io.notice(error);
    return kExitUsage;
  }
  io.say(joinUrl);
  const int exitCode = Finished(options, recorder.get(), RunProgramOn(*recorder), io);
  hosting.Finish(kFinishNs);
  host = nullptr;
  return exitCode;
}

int JoinGame(const Options& options, Backend& display, const OnlineIo& io) {
  const bool watching = options.watchUrl.has_value();
  const WebSocketUrl& url = watching ? *options.watchUrl : *options.joinUrl;
  const auto wake = [&io, &display] {
    if (io.wake) io.wake();
    display.Wake();
  };
  const std::unique_ptr<Link> link = io.connect(url, wake);
  const std::unique_ptr<Backend> keyboard = ComputerAtKeyboard(display, options);
  LiveSettings settings;
  settings.seat = watching ? 0 : Host::kGuestSeat;
  settings.version = TRAJEKTON_VERSION;
  settings.hostUrl = UrlText(url);
  LiveReplayer live(keyboard ? *keyboard : display, *link, settings);
  // Created before the handshake: a file that cannot be written is said at once.
  std::string error;
  const std::unique_ptr<Recorder> recorder = RecorderFor(options, live, nullptr, error);
  if (!recorder && !options.recordPath.empty()) {
    io.notice(error);
    return kExitUsage;
  }
  const Hello hello{TRAJEKTON_VERSION, url.room, watching ? Role::kWatcher : Role::kPlayer};
  const JoinOutcome joined = Join(*link, hello, settings.hostUrl, kAnswerWithin, io.await);
  if (!joined.seated) {
    io.notice(joined.message);
    return joined.exitCode;
  }
  if (joined.seat != settings.seat) {
    io.notice(settings.hostUrl + ": the host gave seat " + std::to_string(joined.seat) +
              ", not the one asked for");
    return kExitNoConnection;
  }
  Backend& top = recorder ? static_cast<Backend&>(*recorder) : live;
  const int programCode = Finished(options, recorder.get(), RunProgramOn(top), io);
  const LiveReplayer::Verdict verdict = live.Finish(programCode, kFinishNs);
  if (!verdict.text.empty()) io.notice(verdict.text);
  return verdict.exitCode;
}
