// SPDX-License-Identifier: GPL-2.0-or-later
// Online play in-process: a guest replaying a host's stream live (the regression recordings as
// streams, given at once or a line at a time), its ends (lost, out of step, its own window
// closed), and its keys going up; the host seating guests, refusing the wrong ones, taking each
// key only where it belongs, and keeping its game whatever a hostile peer sends.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/online_wording.h"
#include "fake_link.h"
#include "flow_support.h"
#include "game/texts.h"
#include "net/host.h"
#include "net/join.h"
#include "net/live_replayer.h"
#include "net/protocol.h"
#include "net/rejoin.h"
#include "platform/backend/backend_wrapper.h"
#include "recording/recorder.h"
#include "recording/recording.h"
#include "recording/replayer.h"
#include "text_output.h"

namespace {

namespace fs = std::filesystem;

constexpr TimeNs kPatienceNs = Ms(100);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Those of every format: the first's in the folder itself, later ones' in format-N/.
std::vector<fs::path> RegressionRecordings() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(RECORDINGS_DIR))
    if (entry.path().extension() == ".rec") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint64_t> Checkpoints(const std::string& text) {
  const ParsedRecording parsed = ParseRecording(text);
  EXPECT_EQ(parsed.errorLine, 0) << parsed.error << "\n" << text;
  std::vector<uint64_t> hashes;
  for (const Checkpoint& c : parsed.recording.checkpoints) hashes.push_back(c.frameHash);
  return hashes;
}

Replayer::Verdict ReplayHeadless(const std::string& text) {
  ParsedRecording parsed = ParseRecording(text);
  ScriptedBackend backend;
  const std::string language = parsed.recording.language;
  Replayer replayer(backend, std::move(parsed.recording), Replayer::Pace::kFastest);
  return replayer.Finish(RunProgramOn(replayer, language));
}

// The network's news as a display's wake-up would bring it: every wait on this backend first
// hands the guest's link the next few lines of the host's stream, and returns.
class Trickle final : public BackendWrapper {
 public:
  Trickle(Backend& inner, FakeLink& link, std::vector<std::string> lines)
      : BackendWrapper(inner), link_(link), lines_(std::move(lines)) {}
  void WaitEvents(TimeNs deadline, InputSink& input) override {
    if (next_ < lines_.size()) {
      link_.Hear(0, lines_[next_++]);
      // A person at this side's keyboard may type meanwhile.
      if (askKeyboard && deadline == kForever) inner_.WaitEvents(deadline, input);
      return;
    }
    if (lostAtEnd) {
      lostAtEnd = false;
      link_.Lose(0, "the connection was lost");
      return;
    }
    inner_.WaitEvents(deadline, input);
  }
  bool lostAtEnd = false;
  bool askKeyboard = false;

 private:
  FakeLink& link_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
};

// A guest (or watcher) playing a stream through to its end.
struct GuestRun {
  int exitCode = 0;
  LiveReplayer::Verdict verdict;
  std::string recording;  // the guest's own
  std::vector<std::string> sent;
  bool headed = false;  // the stream's header came before the game started
  std::string headerError;
  std::string language;
};

enum class Feed { kAtOnce, kLineByLine };

GuestRun PlayStream(const std::vector<std::string>& stream, Feed feed, int seat = 0,
                    bool lostAtEnd = false, ScriptedBackend* ownKeyboard = nullptr) {
  ScriptedBackend quiet;
  ScriptedBackend& keyboard = ownKeyboard ? *ownKeyboard : quiet;
  FakeLink link;
  Trickle trickle(keyboard, link, feed == Feed::kLineByLine ? stream : std::vector<std::string>{});
  trickle.lostAtEnd = lostAtEnd;
  trickle.askKeyboard = ownKeyboard != nullptr;
  if (feed == Feed::kAtOnce) {
    for (const std::string& line : stream) link.Hear(0, line);
    if (lostAtEnd) link.Lose(0, "the connection was lost");
  }
  LiveReplayer live(trickle, link, {seat, TRAJEKTON_VERSION, "ws://host:7000/abcdefgh"});
  GuestRun run;
  // As a guest's composition does, but the game played even without a header, to its end here.
  run.headed = live.AwaitHeader(trickle, kPatienceNs, run.headerError);
  run.language = live.language();
  std::string text;
  std::string error;
  const auto recorder = Recorder::Start(live, std::make_unique<TextOutput>(text), live.language(),
                                        error, live.format());
  run.exitCode = RunProgramOn(*recorder, live.language());
  recorder->Finish(run.exitCode);
  run.verdict = live.Finish(run.exitCode, kPatienceNs);
  run.recording = text;
  run.sent = link.sent[0];
  return run;
}

TEST(LiveReplay, EveryRegressionRecordingPlaysLiveToTheSameTurnsAndEnd) {
  for (const fs::path& file : RegressionRecordings()) {
    const std::string text = ReadFile(file);
    const ParsedRecording host = ParseRecording(text);
    ASSERT_EQ(host.errorLine, 0) << file;
    for (const Feed feed : {Feed::kAtOnce, Feed::kLineByLine}) {
      SCOPED_TRACE(fs::relative(file, RECORDINGS_DIR).string() +
                   (feed == Feed::kAtOnce ? " at once" : " by line"));
      const GuestRun run = PlayStream(Lines(text), feed);
      EXPECT_TRUE(run.headed) << run.headerError;
      EXPECT_EQ(run.language, host.recording.language);
      EXPECT_EQ(run.verdict.exitCode, host.recording.exitCode) << run.verdict.text;
      EXPECT_EQ(run.verdict.text, "");
      // The guest's own recording is a normal one: it replays to "matches", and its turns end
      // with the host's frames.
      EXPECT_EQ(Checkpoints(run.recording), Checkpoints(text));
      EXPECT_EQ(ReplayHeadless(run.recording).text, "matches");
    }
  }
}

// Every line in `lines` (as online play says them, in English) has its entry of the catalogues:
// the desktop says it in German, not as it came.
void ExpectEachWorded(const std::vector<std::string>& lines) {
  const CatalogueWording german("de");
  for (const std::string& line : lines) EXPECT_NE(german.Say(line), line) << line;
}

// The statuses a program above shows, and those the rejoining shows in their place.
class Statuses final : public BackendWrapper {
 public:
  using BackendWrapper::BackendWrapper;
  void ShowStatus(std::string_view text) override { shown.emplace_back(text); }
  std::vector<std::string> shown;
};

// A guest whose connection is lost in the middle of the game connects again by itself: turned
// away first (its relay's lookup held up, the host has not seen the old connection go), then
// welcomed, it takes the rest of the stream and ends as the host's game did. One whose host never
// answers again ends as lost once a minute has gone; one told again and again that there is no
// such room (its relay's room went with its host) ends as lost within seconds.
TEST(LiveReplay, AGuestWhoseConnectionIsLostRejoinsByItselfAndPlaysOn) {
  const std::string text = ReadFile(fs::path(RECORDINGS_DIR) / "misses_and_leave.rec");
  const std::vector<std::string> stream = Lines(text);
  const Hello hello{TRAJEKTON_VERSION, "abcdefgh", Role::kWatcher};
  enum class Then { kHostThere, kHostGone, kRoomGone };
  for (const Then then : {Then::kHostThere, Then::kHostGone, Then::kRoomGone}) {
    const bool comesBack = then == Then::kHostThere;
    SCOPED_TRACE(comesBack                 ? "the host is there"
                 : then == Then::kHostGone ? "the host is gone"
                                           : "the room is gone");
    auto first = std::make_unique<FakeLink>();
    first->Open(0);
    first->Hear(0, "welcome 0");
    for (size_t i = 0; i < stream.size() / 2; ++i) first->Hear(0, stream[i]);
    first->Lose(0, "the connection was lost");
    std::vector<FakeLink*> attempts;
    auto connect = [&]() {
      auto link = std::make_unique<FakeLink>();
      attempts.push_back(link.get());
      if (then == Then::kHostGone) {
        link->Lose(0, "cannot connect to ws://host:7000/abcdefgh");
        return link;
      }
      link->Open(0);
      if (then == Then::kRoomGone) {
        link->Hear(0, "refused room");
        return link;
      }
      // A relay that will not look up so soon after a miss from the same address says there is
      // no such room: once, that is no end.
      if (attempts.size() <= 2) {
        link->Hear(0, attempts.size() == 1 ? "refused room" : "refused full");
        return link;
      }
      link->Hear(0, "welcome 0");
      for (const std::string& line : stream) link->Hear(0, line);
      return link;
    };
    ScriptedBackend machine;
    Statuses statuses(machine);
    Rejoin rejoin(statuses, std::move(first), connect, hello, "ws://host:7000/abcdefgh");
    LiveReplayer live(rejoin, rejoin.link(), {0, TRAJEKTON_VERSION, "ws://host:7000/abcdefgh"});
    ASSERT_TRUE(Join(rejoin.link(), hello, "ws://host:7000/abcdefgh", kPatienceNs, machine).seated);
    rejoin.Arm();
    std::string error;
    ASSERT_TRUE(live.AwaitHeader(machine, kPatienceNs, error)) << error;
    std::string recorded;
    const auto recorder = Recorder::Start(live, std::make_unique<TextOutput>(recorded),
                                          live.language(), error, live.format());
    const int exitCode = RunProgramOn(*recorder, live.language());
    recorder->Finish(exitCode);
    const LiveReplayer::Verdict verdict = live.Finish(exitCode, kPatienceNs);
    ASSERT_FALSE(attempts.empty()) << exitCode << " " << verdict.text;
    if (comesBack) {
      EXPECT_EQ(attempts.back()->sent[0], std::vector<std::string>{HelloLine(hello)});
    }
    ASSERT_FALSE(statuses.shown.empty());
    EXPECT_NE(
        std::find(statuses.shown.begin(), statuses.shown.end(),
                  "the connection to ws://host:7000/abcdefgh was lost; rejoining (60 s left)"),
        statuses.shown.end());
    if (comesBack) {
      EXPECT_EQ(attempts.size(), 3u);  // turned away twice, then welcomed
      EXPECT_EQ(verdict.exitCode, ParseRecording(text).recording.exitCode) << verdict.text;
      EXPECT_EQ(verdict.text, "");
      EXPECT_EQ(Checkpoints(recorded), Checkpoints(text));
      EXPECT_EQ(statuses.shown.back(), "watching ws://host:7000/abcdefgh");
    } else if (then == Then::kRoomGone) {
      EXPECT_EQ(verdict.exitCode, kExitNoConnection);
      EXPECT_NE(verdict.text.find("(the connection was lost; the room is gone)"), std::string::npos)
          << verdict.text;
      EXPECT_LT(machine.Now(), Rejoin::kAttemptEveryNs * (Rejoin::kNoRoomAnswers + 1));
      EXPECT_EQ(statuses.shown.back(), "the connection to ws://host:7000/abcdefgh was lost");
      EXPECT_EQ(attempts.size(), static_cast<size_t>(Rejoin::kNoRoomAnswers));
    } else {
      EXPECT_EQ(verdict.exitCode, kExitNoConnection);
      EXPECT_NE(verdict.text.find("(the connection was lost; it could not rejoin within 60 s)"),
                std::string::npos)
          << verdict.text;
      EXPECT_GE(machine.Now(), Rejoin::kRejoinForNs);
      EXPECT_EQ(statuses.shown.back(), "the connection to ws://host:7000/abcdefgh was lost");
      EXPECT_GE(attempts.size(), 50u);
      ExpectEachWorded({verdict.text});
    }
    ExpectEachWorded(statuses.shown);
  }
}

// misses_and_leave.rec of each format, with one of its checkpoints changed.
TEST(LiveReplay, AStreamWhoseTurnEndsElsewhereStopsTheGuestWithTheDivergence) {
  for (const char* file : {"misses_and_leave.rec", "format-2/misses_and_leave.rec"}) {
    SCOPED_TRACE(file);
    std::vector<std::string> stream = Lines(ReadFile(fs::path(RECORDINGS_DIR) / file));
    int line = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
      if (stream[i].rfind("checkpoint 2 ", 0) == 0) {
        stream[i] = "checkpoint 2 0123456789abcdef";
        line = static_cast<int>(i) + 1;
      }
    }
    ASSERT_NE(line, 0);
    const GuestRun run = PlayStream(stream, Feed::kLineByLine);
    EXPECT_EQ(run.verdict.exitCode, kExitDiverged);
    EXPECT_NE(run.verdict.text.find("diverges at turn 2 (line " + std::to_string(line) +
                                    "): the frame at the end of the turn differs"),
              std::string::npos)
        << run.verdict.text;
    EXPECT_EQ(run.sent, std::vector<std::string>{"bye diverged"});
  }
}

// The stream of misses_and_leave.rec up to the Enter that fires its second shot (the first Enter
// ends a menu field), then the
// connection lost: the shot flies to its end, and the game stops when it next waits for a key.
TEST(LiveReplay, ALostHostLetsTheShotInTheAirLandThenEndsWithItsCode) {
  const std::vector<std::string> whole =
      Lines(ReadFile(fs::path(RECORDINGS_DIR) / "misses_and_leave.rec"));
  std::vector<std::string> stream;
  int enters = 0;
  for (const std::string& line : whole) {
    stream.push_back(line);
    if (line.find(" 13 28 ") != std::string::npos && ++enters == 3) break;
  }
  ASSERT_EQ(enters, 3);
  for (const Feed feed : {Feed::kAtOnce, Feed::kLineByLine}) {
    const GuestRun run = PlayStream(stream, feed, 0, true);
    EXPECT_EQ(run.exitCode, kExitNoConnection);
    EXPECT_EQ(run.verdict.exitCode, kExitNoConnection);
    EXPECT_NE(run.verdict.text.find("was lost (the connection was lost)"), std::string::npos)
        << run.verdict.text;
    // Both shots came down: the turn after the second one has begun, waiting for its key.
    EXPECT_EQ(game.aimTurns, 3u);
    EXPECT_EQ(Checkpoints(run.recording).size(), 2u);
    EXPECT_EQ(ReplayHeadless(run.recording).text, "matches");
  }
}

TEST(LiveReplay, AMalformedOrForeignLineFromTheHostEndsTheGameAsLost) {
  const std::vector<std::string> whole =
      Lines(ReadFile(fs::path(RECORDINGS_DIR) / "misses_and_leave.rec"));
  for (const std::string bad : {"key 5 300 0 100", "welcome 2", "seed", "checkpoint 9 zz",
                                "program 0.9.0", "bye", "refused version 2.0.0"}) {
    SCOPED_TRACE(bad);
    std::vector<std::string> stream(whole.begin(), whole.begin() + 6);
    if (bad.rfind("program", 0) == 0)
      stream[1] = bad;
    else
      stream.push_back(bad);
    const GuestRun run = PlayStream(stream, Feed::kLineByLine);
    EXPECT_EQ(run.verdict.exitCode, kExitNoConnection);
    EXPECT_NE(run.verdict.text.find("the host sent"), std::string::npos) << run.verdict.text;
  }
}

// misses_and_leave.rec is played by player 1 and player 2 at one keyboard; as player 2's guest
// this side types its own keys all the while, whenever its buffer is empty: only those typed in
// player 2's turns go up, each with that turn, and none of them enters this side's game.
TEST(LiveReplay, AGuestsKeysGoUpInItsOwnTurnsOnlyAndNeverIntoItsOwnGame) {
  const std::string text = ReadFile(fs::path(RECORDINGS_DIR) / "misses_and_leave.rec");
  ScriptedBackend keyboard;
  keyboard.Type(std::string(20000, '6'));  // far more than the game waits for
  const GuestRun run = PlayStream(Lines(text), Feed::kAtOnce, Host::kGuestSeat, false, &keyboard);
  EXPECT_EQ(run.verdict.text, "");
  EXPECT_EQ(Checkpoints(run.recording), Checkpoints(text));
  ASSERT_FALSE(run.sent.empty());
  // Player 2 aims in the even turns of this recording.
  for (const std::string& line : run.sent) {
    const auto parsed = ParseGuestLine(line);
    ASSERT_TRUE(parsed) << line;
    ASSERT_EQ(parsed->kind, GuestLine::Kind::kKey) << line;
    EXPECT_EQ(parsed->turn % 2, 0u) << line;
    EXPECT_EQ(parsed->key.ch, '6');
  }
}

// The stream up to player 2's first turn, and then nothing yet: a key typed goes up and counts as
// waiting in the buffer until it comes back, so the next is not typed before.
TEST(LiveReplay, AGuestsKeyCountsAsWaitingUntilTheStreamBringsItBack) {
  std::vector<std::string> stream;
  for (const std::string& line :
       Lines(ReadFile(fs::path(RECORDINGS_DIR) / "misses_and_leave.rec"))) {
    stream.push_back(line);
    if (line.rfind("checkpoint 1 ", 0) == 0) break;
  }
  ScriptedBackend keyboard;
  keyboard.typesWhenAsked = true;
  keyboard.Type(std::string(100, '6'));
  const GuestRun run = PlayStream(stream, Feed::kAtOnce, Host::kGuestSeat, false, &keyboard);
  // The typist waits for the buffer to empty; this test's keyboard ends the run there instead.
  EXPECT_EQ(run.exitCode, kExitScriptEnded);
  EXPECT_EQ(run.sent, (std::vector<std::string>{"key 2 54 0", "bye left"}));
}

TEST(LiveReplay, AGuestWhoseWindowClosesLeavesWithItsOwnCodeAndSaysBye) {
  const std::string text = ReadFile(fs::path(RECORDINGS_DIR) / "misses_and_leave.rec");
  ScriptedBackend keyboard;
  keyboard.AddQuit(kExitWindowClosed);
  const GuestRun run = PlayStream(Lines(text), Feed::kAtOnce, Host::kGuestSeat, false, &keyboard);
  EXPECT_EQ(run.verdict.exitCode, kExitWindowClosed);
  EXPECT_EQ(run.verdict.text, "");
  EXPECT_EQ(run.sent, std::vector<std::string>{"bye left"});
}

}  // namespace

namespace {

constexpr std::string_view kRoom = "abcdefgh";

// The person at the host's keyboard: the keys for the stage the game is in, once a stage, typed
// one at a time when the game waits for a key; and a look at every wait, where a test plays the
// guests' side.
class HostKeyboard final : public HeadlessBackend {
 public:
  std::function<std::string(const GameState&)> keysFor;  // what to type in this stage, in order
  std::function<void()> onWait;
  std::string duringFlights;  // typed at every wait of a flight, one key a wait
  std::vector<std::string> statuses;

  void WaitEvents(TimeNs deadline, InputSink& input) override {
    if (onWait) onWait();
    if (!duringFlights.empty() && game.keysFor == KeysFor::kNobody && game.flightTime > 0) {
      input.Keystroke({static_cast<uint8_t>(duringFlights.front()), 0});
      duringFlights += duringFlights.front();
      duringFlights.erase(0, 1);
    }
    if (WaitsForKey(deadline, input)) {
      const auto stage = std::make_tuple(game.keysFor, game.aimTurns, game.stepDelayMs);
      if (pending_.empty() && keysFor && stage != typedFor_) {
        pending_ = keysFor(game);
        typedFor_ = stage;
      }
      if (!pending_.empty()) {
        input.Keystroke({static_cast<uint8_t>(pending_.front()), 0});
        pending_.erase(0, 1);
        return;
      }
    }
    if (deadline == kForever) {
      input.Quit(kExitScriptEnded);
      return;
    }
    RunClockTo(deadline);
  }
  void ShowStatus(std::string_view text) override { statuses.emplace_back(text); }

 private:
  std::string pending_;
  std::tuple<KeysFor, uint32_t, int16_t> typedFor_{KeysFor::kNobody, UINT32_MAX, -1};
};

// A short game: R 0 in the menu (shells fly in no time), a match, player 1 raising the barrel
// and firing, player 2 (when the host's keyboard plays it) lowering it and firing, then K to the
// menu in the third turn and K to quit.
std::string ShortGame(const GameState& g) {
  switch (g.keysFor) {
    case KeysFor::kMenu:
      return g.aimTurns == 0 ? (g.stepDelayMs == 0 ? "z" : "r0\r") : "k";
    case KeysFor::kPlayer1:
      return g.aimTurns >= 3 ? "k" : "8\r";
    case KeysFor::kPlayer2:
      return "2\r";
    case KeysFor::kNobody:
      break;
  }
  return "";
}

struct Told final : Notices {
  void Notice(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

struct HostRun {
  HostKeyboard keyboard;
  FakeLink link;
  Told told;
  std::unique_ptr<Host> host;
  int exitCode = 0;
  bool seated_ = false;
  std::string language = std::string(kOriginalLanguage);

  explicit HostRun(int maxWatchers = 8, bool computerPlays2 = false) {
    keyboard.keysFor = ShortGame;
    HostSettings settings;
    settings.version = TRAJEKTON_VERSION;
    settings.room = kRoom;
    settings.joinUrl = "ws://here:7000/" + std::string(kRoom);
    settings.maxWatchers = maxWatchers;
    settings.computerPlays2 = computerPlays2;
    settings.notices = &told;
    host = std::make_unique<Host>(keyboard, link, settings);
  }
  void Run() {
    std::string error;
    const auto recorder =
        Recorder::Start(*host, std::make_unique<HostOutput>(*host, nullptr), language, error);
    exitCode = RunProgramOn(*recorder, language);
    recorder->Finish(exitCode);
  }
  // Player 2 seated as peer 1, at the first call.
  void SeatPlayerOnce() {
    if (seated_) return;
    seated_ = true;
    link.Open(1, "/" + std::string(kRoom));
    link.Hear(1, HelloLine({TRAJEKTON_VERSION, std::string(kRoom), Role::kPlayer}));
  }
  const std::vector<std::string>& Stream() const { return host->stream(); }
  std::string StreamText() const {
    std::string text;
    for (const std::string& line : host->stream()) text += line + "\n";
    return text;
  }
  // The keys of the stream with character `ch`.
  int KeysWith(uint8_t ch) const {
    const ParsedRecording parsed = ParseRecording(StreamText());
    return static_cast<int>(std::count_if(parsed.recording.keys.begin(),
                                          parsed.recording.keys.end(),
                                          [ch](const RecordedKey& k) { return k.key.ch == ch; }));
  }
};

std::string HelloFor(Role role, std::string_view version = TRAJEKTON_VERSION,
                     std::string_view room = kRoom) {
  return HelloLine({std::string(version), std::string(room), role});
}

// The same short game without any guest: what every other run's stream is compared with.
std::vector<std::string> AloneStream() {
  HostRun alone;
  alone.Run();
  return alone.Stream();
}

// Stream lines without the moments and times of their keys, which depend on how many reads
// the game made, for comparing runs whose keys came the same way.
TEST(Hosting, TheShortGameAloneIsAWholeRecordingThatReplays) {
  HostRun alone;
  alone.Run();
  EXPECT_EQ(alone.exitCode, kExitQuit);
  EXPECT_EQ(ReplayHeadless(alone.StreamText()).text, "matches");
  EXPECT_EQ(alone.KeysWith('2'), 1);  // the host's keyboard played player 2
  EXPECT_EQ(alone.keyboard.statuses.front(),
            "hosting ws://here:7000/abcdefgh - waiting for player 2");
}

TEST(Hosting, AWatcherWhoJoinsLateGetsTheWholeStreamFromItsFirstLine) {
  HostRun run;
  bool joined = false;
  run.keyboard.onWait = [&] {
    if (joined || game.aimTurns < 2) return;
    joined = true;
    run.link.Open(7, "/" + std::string(kRoom));
    run.link.Hear(7, HelloFor(Role::kWatcher));
  };
  run.Run();
  ASSERT_TRUE(joined);
  std::vector<std::string> expected = {"welcome 0"};
  expected.insert(expected.end(), run.Stream().begin(), run.Stream().end());
  EXPECT_EQ(run.link.sent[7], expected);
  EXPECT_EQ(run.link.admitted.count(7), 1u);
  EXPECT_EQ(run.Stream(), AloneStream());
}

// A watcher who joins while the host's game waits for a key (in its menu, at the start) is told
// so; one who joins while the host's game runs on by itself (a flight) is not.
TEST(Hosting, AWelcomeSaysWhetherTheHostsGameWaitsForAKey) {
  struct Case {
    const char* what;
    bool (*now)();
    std::string welcome;
  };
  const std::vector<Case> cases = {
      {"in the menu", [] { return game.keysFor == KeysFor::kMenu; }, "welcome 0 waiting"},
      {"during a flight", [] { return game.keysFor == KeysFor::kNobody && game.aimTurns >= 1; },
       "welcome 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostRun run;
    bool joined = false;
    run.keyboard.onWait = [&] {
      if (joined || !c.now()) return;
      joined = true;
      run.link.Open(7, "/" + std::string(kRoom));
      run.link.Hear(7, HelloFor(Role::kWatcher));
    };
    run.Run();
    ASSERT_TRUE(joined);
    ASSERT_FALSE(run.link.sent[7].empty());
    EXPECT_EQ(run.link.sent[7].front(), c.welcome);
  }
}

// Where and when, on the machine's clock, the program first waited for a key with no deadline.
class FirstKeyWait final : public BackendWrapper {
 public:
  using BackendWrapper::BackendWrapper;
  void WaitEvents(TimeNs deadline, InputSink& input) override {
    if (deadline == kForever && !atNs) {
      atNs = inner_.Now();
      keysFor = game.keysFor;
    }
    inner_.WaitEvents(deadline, input);
  }
  std::optional<TimeNs> atNs;
  KeysFor keysFor = KeysFor::kNobody;
};

// A watcher of a host waiting in its menu, told so by its welcome, goes through the logo and the
// title at full speed; one not told goes at their pace, as a game at one keyboard does.
TEST(LiveReplay, AGuestOfAHostWaitingInItsMenuReachesTheMenuAtFullSpeed) {
  std::vector<std::string> atMenu;  // the host's stream as it stands in its menu, before any key
  {
    HostRun host;
    host.keyboard.onWait = [&] {
      if (atMenu.empty() && game.keysFor == KeysFor::kMenu) atMenu = host.Stream();
    };
    host.Run();
  }
  ASSERT_FALSE(atMenu.empty());
  for (const bool told : {true, false}) {
    SCOPED_TRACE(told ? "told the host waits" : "not told");
    ScriptedBackend machine;
    FirstKeyWait watch(machine);
    FakeLink link;
    for (const std::string& line : atMenu) link.Hear(0, line);
    LiveReplayer live(watch, link, {0, TRAJEKTON_VERSION, "ws://host:7000/abcdefgh"});
    if (told) live.CatchUpToKeyWait();
    std::string error;
    ASSERT_TRUE(live.AwaitHeader(watch, kPatienceNs, error)) << error;
    RunProgramOn(live, live.language());
    ASSERT_TRUE(watch.atNs);
    EXPECT_EQ(watch.keysFor, KeysFor::kMenu);
    if (told) {
      EXPECT_LT(*watch.atNs, Ms(100));
    } else {
      EXPECT_GT(*watch.atNs, Ms(7000));
    }
  }
}

struct Refused {
  std::string path;
  std::string hello;
  std::string answer;
};

TEST(Hosting, GuestsOfAnotherVersionRoomOrBeyondTheSeatsAreRefusedAndTheGameGoesOn) {
  const std::string room = "/" + std::string(kRoom);
  const std::vector<Refused> cases = {
      {room, HelloFor(Role::kPlayer, "0.9.9"), "refused version " TRAJEKTON_VERSION},
      {"/zzzzzzzz", HelloFor(Role::kPlayer), "refused room"},
      {room, HelloFor(Role::kWatcher, TRAJEKTON_VERSION, "zzzzzzzz"), "refused room"},
      {room, HelloFor(Role::kWatcher), "welcome 0 waiting"},  // the host waits in its menu
      {room, HelloFor(Role::kWatcher), "refused watchers"},   // one watcher at most here
  };
  HostRun run(1);
  bool asked = false;
  run.keyboard.onWait = [&] {
    if (asked || game.keysFor != KeysFor::kMenu) return;
    asked = true;
    for (size_t i = 0; i < cases.size(); ++i) {
      run.link.Open(static_cast<int>(i) + 1, cases[i].path);
      run.link.Hear(static_cast<int>(i) + 1, cases[i].hello);
    }
  };
  run.Run();
  for (size_t i = 0; i < cases.size(); ++i) {
    const int peer = static_cast<int>(i) + 1;
    SCOPED_TRACE(cases[i].hello + " at " + cases[i].path);
    ASSERT_FALSE(run.link.sent[peer].empty());
    EXPECT_EQ(run.link.sent[peer].front(), cases[i].answer);
    EXPECT_EQ(run.link.closed.count(peer), cases[i].answer.rfind("welcome", 0) == 0 ? 0u : 1u);
  }
  EXPECT_EQ(run.exitCode, kExitQuit);
  EXPECT_EQ(run.Stream(), AloneStream());
}

// What the seated player sends, and when: in the stage and turn given (`turnShift` added to the
// game's aiming turn), one line.
struct PlayerLine {
  const char* what;
  KeysFor stage;
  int turnShift;
  std::string line;  // "%": the turn
  bool closes;
};

std::string WithTurn(std::string line, uint32_t turn) {
  const size_t at = line.find('%');
  if (at != std::string::npos) line.replace(at, 1, std::to_string(turn));
  return line;
}

// Every honest and hostile line of a seated player, each in a short game of its own: what the
// game does with it, and that nothing but a key of its own turn ever acts.
TEST(Hosting, ASeatedPlayersKeysActInItsOwnTurnOnlyAndHostileLinesCloseItsConnection) {
  const std::vector<PlayerLine> cases = {
      {"its aim and shot in its turn", KeysFor::kPlayer2, 0, "key % 54 0", false},
      {"a key typed in its last turn", KeysFor::kPlayer2, -1, "key % 54 0", false},
      {"a key arriving during a flight", KeysFor::kNobody, 0, "key % 54 0", false},
      {"a key in the menu (the host's)", KeysFor::kMenu, 0, "key % 54 0", false},
      {"a key for a turn still to come", KeysFor::kPlayer2, 1, "key % 54 0", true},
      {"a key in the host's turn", KeysFor::kPlayer1, 0, "key % 54 0", true},
      {"a key with a code beyond a byte", KeysFor::kPlayer2, 0, "key % 256 0", true},
      {"a hello again", KeysFor::kPlayer2, 0, HelloFor(Role::kPlayer), true},
      {"something else", KeysFor::kPlayer2, 0, "checkpoint 1 0000000000000000", true},
  };
  for (const PlayerLine& c : cases) {
    SCOPED_TRACE(c.what);
    HostRun run;
    bool said = false;
    bool fired = false;
    run.keyboard.onWait = [&] {
      run.SeatPlayerOnce();
      if (!said && game.keysFor == c.stage && game.aimTurns >= 1) {
        said = true;
        run.link.Hear(1, WithTurn(c.line, game.aimTurns + c.turnShift));
      }
      // An honest guest's own shot in its turn, so that the game goes on.
      if (!fired && game.keysFor == KeysFor::kPlayer2 && !run.link.closed.count(1) &&
          (said || c.stage != KeysFor::kPlayer2)) {
        fired = true;
        run.link.Hear(1, WithTurn("key % 13 28", game.aimTurns));
      }
    };
    run.Run();
    ASSERT_TRUE(said);
    EXPECT_EQ(run.link.closed.count(1), c.closes ? 1u : 0u);
    const bool acts = c.stage == KeysFor::kPlayer2 && c.turnShift == 0 && !c.closes;
    EXPECT_EQ(run.KeysWith('6'), acts ? 1 : 0);
    EXPECT_EQ(ReplayHeadless(run.StreamText()).text, "matches");
    EXPECT_EQ(run.exitCode, kExitQuit);
    // A player closed for what it sent has left its seat, and the host is told so.
    ASSERT_FALSE(run.told.lines.empty());
    const std::string& last = run.told.lines.back();
    EXPECT_EQ(last.rfind("player 2 was dropped (", 0) == 0, c.closes) << last;
    EXPECT_EQ(last == "player 2 joined", !c.closes) << last;
    EXPECT_EQ(run.host->playerSeated(), !c.closes);
    if (c.closes) {
      EXPECT_EQ(run.keyboard.statuses.back(),
                "hosting ws://here:7000/abcdefgh - player 2 left, your keyboard plays both");
    }
  }
}

// While player 2 is seated, the host's keyboard does not play its turns; once it has gone, it does.
TEST(Hosting, TheHostsKeysPlayPlayer2sTurnOnlyWhileNoPlayerIsSeated) {
  struct Case {
    const char* what;
    bool leaves;
    bool computerPlays2;  // at the host's keyboard
    std::string says;     // once the player has left, its notice and the status line's end
  };
  const std::vector<Case> cases = {
      {"the player stays", false, false, ""},
      {"the player leaves before its turn", true, false, "your keyboard plays both"},
      {"it leaves a host whose computer plays 2", true, true, "the computer plays player 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostRun run(8, c.computerPlays2);
    bool fired = false;
    run.keyboard.onWait = [&] {
      run.SeatPlayerOnce();
      if (c.leaves && game.keysFor == KeysFor::kPlayer1 && !run.link.closed.count(1)) {
        run.link.Hear(1, "bye left");
      }
      if (!c.leaves && !fired && game.keysFor == KeysFor::kPlayer2) {
        fired = true;
        run.link.Hear(1, WithTurn("key % 13 28", game.aimTurns));
      }
    };
    run.Run();
    EXPECT_EQ(run.KeysWith('2'), c.leaves ? 1 : 0);
    EXPECT_EQ(run.exitCode, kExitQuit);
    if (c.leaves) {
      EXPECT_EQ(run.told.lines,
                std::vector<std::string>({"player 2 joined", "player 2 left; " + c.says}));
      EXPECT_EQ(run.keyboard.statuses.back(),
                "hosting ws://here:7000/abcdefgh - player 2 left, " + c.says);
    }
    ExpectEachWorded(run.keyboard.statuses);
  }
}

// Keys typed at the host during player 1's shot: at one keyboard they would wait for player 2's
// turn; online they are dropped.
TEST(Hosting, KeysTypedDuringAFlightNeverReachTheNextTurn) {
  HostRun run;
  int typedInFlight = 0;
  run.keyboard.onWait = [&] {
    if (game.keysFor == KeysFor::kNobody && game.flightTime > 0 && game.aimTurns == 1)
      ++typedInFlight;
  };
  run.keyboard.duringFlights = "8";
  run.Run();
  EXPECT_GT(typedInFlight, 0);
  EXPECT_EQ(run.KeysWith('8'), 1);  // player 1's own, in its turn
  EXPECT_EQ(run.Stream(), AloneStream());
}

// A key without a character is one keystroke, 0 and its scan code: the seated player's Left
// arrow (Num Lock off) leaves the match in its own turn, as it does at one keyboard.
TEST(Hosting, ASeatedPlayersLeftArrowLeavesTheMatchInItsTurn) {
  HostRun run;
  bool sent = false;
  bool player1AimedAgain = false;
  run.keyboard.onWait = [&] {
    run.SeatPlayerOnce();
    if (!sent && game.keysFor == KeysFor::kPlayer2) {
      sent = true;
      run.link.Hear(1, WithTurn("key % 0 75", game.aimTurns));
    }
    if (sent && game.keysFor == KeysFor::kPlayer1) player1AimedAgain = true;
  };
  run.Run();
  ASSERT_TRUE(sent);
  EXPECT_FALSE(player1AimedAgain);
  EXPECT_EQ(run.link.closed.count(1), 0u);
  const ParsedRecording parsed = ParseRecording(run.StreamText());
  EXPECT_TRUE(std::any_of(parsed.recording.keys.begin(), parsed.recording.keys.end(),
                          [](const RecordedKey& k) {
                            return k.key == PcKey{0, 75};
                          }));
  EXPECT_EQ(ReplayHeadless(run.StreamText()).text, "matches");
  EXPECT_EQ(run.exitCode, kExitQuit);
}

// The host's texts in English: its stream's header says so, and a guest's game is in English too,
// frame for frame (the same game in Czech ends its turns on other frames).
TEST(Hosting, TheHostsLanguageGoesInItsStreamAndTheGuestsGameIsInIt) {
  HostRun english;
  english.language = "en";
  english.Run();
  ASSERT_EQ(english.exitCode, kExitQuit);
  EXPECT_EQ(ParseRecording(english.StreamText()).recording.language, "en");
  const GuestRun guest = PlayStream(english.Stream(), Feed::kLineByLine);
  EXPECT_TRUE(guest.headed) << guest.headerError;
  EXPECT_EQ(guest.language, "en");
  EXPECT_EQ(guest.verdict.text, "");
  EXPECT_EQ(Checkpoints(guest.recording), Checkpoints(english.StreamText()));
  EXPECT_EQ(ParseRecording(guest.recording).recording.language, "en");
  HostRun czech;
  czech.Run();
  EXPECT_NE(Checkpoints(czech.StreamText()), Checkpoints(english.StreamText()));
}

// A stream that breaks off before its header is through: no game, and why.
TEST(LiveReplay, NoGameStartsWithoutTheStreamsHeader) {
  const std::vector<std::string> headerOnly = Lines(HeaderLines(TRAJEKTON_VERSION, "en"));
  const GuestRun whole = PlayStream(headerOnly, Feed::kAtOnce, 0, true);
  EXPECT_TRUE(whole.headed) << whole.headerError;
  const GuestRun cut = PlayStream({headerOnly[0], headerOnly[1]}, Feed::kAtOnce, 0, true);
  EXPECT_FALSE(cut.headed);
  EXPECT_EQ(cut.headerError,
            "the game at ws://host:7000/abcdefgh was lost (the connection was lost)");
  const GuestRun foreign = PlayStream({headerOnly[0], "program 0.0.1"}, Feed::kAtOnce, 0, true);
  EXPECT_FALSE(foreign.headed);
  EXPECT_EQ(foreign.headerError,
            "the game at ws://host:7000/abcdefgh was lost (the host sent the "
            "game of version 0.0.1, this is " TRAJEKTON_VERSION ")");
}

}  // namespace
