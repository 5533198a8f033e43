// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/online_game.h"

#include <optional>

#include "app/computer_at_keyboard.h"
#include "app/recording_outcome.h"
#include "app/run_program_on.h"
#include "game/texts.h"
#include "net/host.h"
#include "net/join.h"
#include "net/live_replayer.h"
#include "net/rejoin.h"
#include "net/relayed_link.h"
#include "platform/exit_codes.h"
#include "recording/recorder.h"

namespace {

// Ten seconds in nanoseconds. The opening of a room, the join and the wait for the stream's header
// are each handed the whole allowance, so a guest's two waits do not share one.
constexpr TimeNs kAnswerWithinNs = 10'000'000'000;
// How long either side lets its last lines go out, or waits for the host's, once its game ends.
constexpr TimeNs kFinishNs = 2'000'000'000;

// The file --record names, created; nullptr without the option, or with `error` set when it
// cannot be.
std::unique_ptr<LineOutput> RecordingFileFor(const Options& options, OnlineIo& io,
                                             std::string& error) {
  // A null result therefore has two meanings, and callers tell them apart by whether recordPath is
  // empty.
  if (options.recordPath.empty()) return nullptr;
  return io.RecordTo(options.recordPath, error);
}

// The program's exit code as at one keyboard, a recording that stopped short told to `io`.
int WithRecording(const Options& options, int exitCode, const std::string& writeError,
                  int linesWritten, OnlineIo& io) {
  // An empty writeError, as when no file was asked for, passes exitCode through and leaves the
  // notice empty. With an error, kExitQuit becomes kExitRecordingIncomplete, while any other code
  // is kept and only the notice is added.
  std::string notice;
  const int code =
      ExitCodeWithRecording(exitCode, options.recordPath, writeError, linesWritten, notice);
  if (!notice.empty()) io.Notice(notice);
  return code;
}

}  // namespace

int HostGame(const Options& options, Backend& display, OnlineIo& io) {
  HostSettings settings;
  settings.maxWatchers = options.maxWatchers.value_or(settings.maxWatchers);
  std::unique_ptr<Link> connection;
  std::unique_ptr<RelayedLink> relayed;
  std::string room;
  std::string joinUrl;
  std::string error;
  if (options.hostVia) {
    connection = io.Connect(*options.hostVia, display);
    const auto opened = OpenRoom(*connection, kAnswerWithinNs, io.BeforeWindow(), error);
    if (!opened) {
      io.Ended("cannot host through the relay at " + LinkText(*options.hostVia) + ": " + error);
      return kExitNoConnection;
    }
    room = *opened;
    joinUrl =
        LinkText({options.hostVia->host, options.hostVia->port, room, options.hostVia->secure});
    relayed = std::make_unique<RelayedLink>(*connection, room);
  } else {
    room = NewRoomCode();
    std::string address;
    int port = 0;
    // Its watchers and its player, each counted apart: a full house of watchers leaves the seat.
    connection =
        io.Listen(*options.hostAt, settings.maxWatchers + 1, display, address, port, error);
    if (!connection) {
      io.Ended(error);
      return kExitNoConnection;
    }
    joinUrl = LinkText({address, port, room, options.tls.Given()});
  }
  const std::unique_ptr<Backend> keyboard = ComputerAtKeyboard(display, options);
  settings.version = TRAJEKTON_VERSION;
  settings.room = room;
  settings.joinUrl = joinUrl;
  settings.computerPlays2 = options.computerPlayers[Host::kGuestSeat];
  settings.notices = &io;
  Host hosting(keyboard ? *keyboard : display, relayed ? *relayed : *connection, settings);
  std::unique_ptr<LineOutput> file = RecordingFileFor(options, io, error);
  if (!file && !options.recordPath.empty()) {
    io.Notice(error);
    return kExitUsage;
  }
  auto output = std::make_unique<HostOutput>(hosting, std::move(file));
  HostOutput& stream = *output;
  const std::string language = options.language.value_or(std::string(kOriginalLanguage));
  const std::unique_ptr<Recorder> recorder =
      Recorder::Start(hosting, std::move(output), language, error);
  if (!recorder) {
    io.Notice(error);
    return kExitUsage;
  }
  io.Say(joinUrl);
  const int exitCode = RunProgramOn(*recorder, language);
  recorder->Finish(exitCode);
  hosting.Finish(kFinishNs);
  return WithRecording(options, exitCode, stream.fileError(), stream.fileLines(), io);
}

namespace {

// The exit code of a guest that cannot play (told to `io`): not seated, or not in the seat it
// asked for; nullopt when it can.
std::optional<int> TurnedAway(const JoinOutcome& joined, const LiveSettings& settings,
                              OnlineIo& io) {
  if (!joined.seated) {
    io.Ended(joined.message);
    return joined.exitCode;
  }
  if (joined.seat == settings.seat) return std::nullopt;
  io.Ended(settings.hostUrl + ": the host gave seat " + std::to_string(joined.seat) +
           ", not the one asked for");
  return kExitNoConnection;
}

// The guest's game on `live`, recorded to the file of --record when there is one.
int PlayLive(const Options& options, LiveReplayer& live, OnlineIo& io) {
  // Made once seated, before the window opens: a guest turned away leaves no file.
  std::string error;
  std::unique_ptr<Recorder> recorder;
  if (!options.recordPath.empty()) {
    std::unique_ptr<LineOutput> file = RecordingFileFor(options, io, error);
    if (file)
      recorder = Recorder::Start(live, std::move(file), live.language(), error, live.format());
    if (!recorder) {
      io.Notice(error);
      return kExitUsage;
    }
  }
  Backend& top = recorder ? static_cast<Backend&>(*recorder) : live;
  const int programCode = RunProgramOn(top, live.language());
  if (recorder) recorder->Finish(programCode);
  const LiveReplayer::Verdict verdict = live.Finish(programCode, kFinishNs);
  if (!recorder) return verdict.exitCode;
  return WithRecording(options, verdict.exitCode, recorder->writeError(), recorder->linesWritten(),
                       io);
}

}  // namespace

int JoinGame(const Options& options, Backend& display, OnlineIo& io) {
  const bool watching = options.watchUrl.has_value();
  const WebSocketUrl& url = watching ? *options.watchUrl : *options.joinUrl;
  const std::unique_ptr<Backend> keyboard = ComputerAtKeyboard(display, options);
  const Hello hello{TRAJEKTON_VERSION, url.room, watching ? Role::kWatcher : Role::kPlayer};
  // A connection lost in the middle of the game is made again, as long as the host is there.
  Rejoin rejoin(
      keyboard ? *keyboard : display, io.Connect(url, display),
      [&io, &url, &display] { return io.Connect(url, display); }, hello, LinkText(url));
  LiveSettings settings;
  settings.seat = watching ? 0 : Host::kGuestSeat;
  settings.version = TRAJEKTON_VERSION;
  settings.hostUrl = LinkText(url);
  settings.notices = &io;
  LiveReplayer live(rejoin, rejoin.link(), settings);
  const JoinOutcome joined =
      Join(rejoin.link(), hello, settings.hostUrl, kAnswerWithinNs, io.BeforeWindow());
  if (const auto code = TurnedAway(joined, settings, io)) return *code;
  rejoin.Arm();
  if (joined.hostWaiting) live.CatchUpToKeyWait();
  // The game's texts in the host's language, which its stream's header names.
  std::string error;
  if (!live.AwaitHeader(io.BeforeWindow(), kAnswerWithinNs, error)) {
    io.Ended(error);
    return kExitNoConnection;
  }
  return PlayLive(options, live, io);
}

// Anything that is neither join nor watch is taken as hosting, so call this only when
// options.Online() holds.
int PlayOnline(const Options& options, Backend& display, OnlineIo& io) {
  return options.joinUrl || options.watchUrl ? JoinGame(options, display, io)
                                             : HostGame(options, display, io);
}
