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
#include <string>
#include <vector>

#include "fake_link.h"
#include "flow_support.h"
#include "net/host.h"
#include "net/live_replayer.h"
#include "net/protocol.h"
#include "platform/backend/backend_wrapper.h"
#include "recording/recorder.h"
#include "recording/recording.h"
#include "recording/replayer.h"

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

std::vector<fs::path> RegressionRecordings() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(RECORDINGS_DIR))
    if (entry.path().extension() == ".rec") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// A recorder's lines kept in memory.
class TextTap final : public RecordingTap {
 public:
  void Line(const std::string& lines) override { text += lines; }
  std::string text;
};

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
  Replayer replayer(backend, std::move(parsed.recording), Replayer::Pace::kFastest);
  return replayer.Finish(RunProgramOn(replayer));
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
  TextTap tap;
  const auto recorder = Recorder::ToTap(live, tap);
  GuestRun run;
  run.exitCode = RunProgramOn(*recorder);
  recorder->Finish(run.exitCode);
  run.verdict = live.Finish(run.exitCode, kPatienceNs);
  run.recording = tap.text;
  run.sent = link.sent[0];
  return run;
}

TEST(LiveReplay, EveryRegressionRecordingPlaysLiveToTheSameTurnsAndEnd) {
  for (const fs::path& file : RegressionRecordings()) {
    const std::string text = ReadFile(file);
    const ParsedRecording host = ParseRecording(text);
    ASSERT_EQ(host.errorLine, 0) << file;
    for (const Feed feed : {Feed::kAtOnce, Feed::kLineByLine}) {
      SCOPED_TRACE(file.filename().string() + (feed == Feed::kAtOnce ? " at once" : " by line"));
      const GuestRun run = PlayStream(Lines(text), feed);
      EXPECT_EQ(run.verdict.exitCode, host.recording.exitCode) << run.verdict.text;
      EXPECT_EQ(run.verdict.text, "");
      // The guest's own recording is a normal one: it replays to "matches", and its turns end
      // with the host's frames.
      EXPECT_EQ(Checkpoints(run.recording), Checkpoints(text));
      EXPECT_EQ(ReplayHeadless(run.recording).text, "matches");
    }
  }
}

// misses_and_leave.rec, with one of its checkpoints changed.
TEST(LiveReplay, AStreamWhoseTurnEndsElsewhereStopsTheGuestWithTheDivergence) {
  std::vector<std::string> stream =
      Lines(ReadFile(fs::path(RECORDINGS_DIR) / "misses_and_leave.rec"));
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
