// SPDX-License-Identifier: GPL-2.0-or-later
// Recording a whole run and replaying it: the replay meets every recorded turn whatever the
// timing of the keys, and a changed recording is caught at the turn where the run leaves it.

#include "recording/recording.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "flow_support.h"
#include "recording/recorder.h"
#include "recording/replayer.h"

namespace {

namespace fs = std::filesystem;
using Script = std::function<void(ScriptedBackend&)>;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RecordingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("trajekton-recording-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The text of a recording of `script` on the headless backend; `exitCode` is the run's.
  std::string Record(const Script& script, int* exitCode = nullptr) {
    const fs::path file = dir_ / ("run" + std::to_string(++runs_) + ".rec");
    ScriptedBackend backend;
    script(backend);
    std::string error;
    const auto recorder = Recorder::Create(backend, file.string(), error);
    EXPECT_TRUE(recorder) << error;
    if (!recorder) return {};
    const int code = RunProgramOn(*recorder);
    recorder->Finish(code);
    if (exitCode) *exitCode = code;
    return ReadFile(file);
  }

  static Replayer::Verdict Replay(const std::string& text,
                                  Replayer::Pace pace = Replayer::Pace::kFastest) {
    ParsedRecording parsed = ParseRecording(text);
    EXPECT_EQ(parsed.errorLine, 0) << parsed.error;
    ScriptedBackend backend;
    Replayer replayer(backend, std::move(parsed.recording), pace);
    return replayer.Finish(RunProgramOn(replayer));
  }

  fs::path dir_;
  int runs_ = 0;
};

// Three shots that miss (each player's barrel lowered, raised, lowered), the match left with K.
void ThreeMisses(ScriptedBackend& b) {
  b.Type("z2222\r8888\r22\rkk");
}

struct Case {
  const char* name;
  Script script;
  size_t turns;  // checkpoints the recording must hold
  int exitCode;
};

TEST_F(RecordingRun, EveryRecordedRunReplaysToTheSameTurnsAndExit) {
  const std::vector<Case> cases = {
      {"three misses, left with K", ThreeMisses, 3, 0},
      {"straight up: a hit on the shooter's own tank",
       [](ScriptedBackend& b) { b.Type("z" + std::string(45, '8') + "\rk"); }, 1, 0},
      {"settings changed, an empty field, gravity 0: the shell leaves the screen",
       [](ScriptedBackend& b) {
         b.Type(
             "g0\rr\rps"
             "z\r\rkk");
       },
       2, 0},
      {"gravity 0, two shells in a row standing still: one-step flights, one checkpoint",
       [](ScriptedBackend& b) {
         b.Type("g0\rz" + std::string(20, '7') + "\r" + std::string(20, '7') + "\rkk");
       },
       1, 0},
      {"keys typed ahead, during the title and the flights",
       [](ScriptedBackend& b) {
         b.Type("z2222\r", Ms(6000));
         b.Type("8888\r", Ms(9000));
         b.Type("kk", Ms(9500));
       },
       2, 0},
      {"the window closed during the second flight",
       [](ScriptedBackend& b) {
         b.Type("z2222\r", Ms(7300));
         b.Type("8888\r", Ms(12000));
         b.AddQuit(kExitWindowClosed, Ms(14000));
       },
       1, kExitWindowClosed},
      {"Ctrl+Break in the menu", [](ScriptedBackend& b) { b.AddQuit(kExitBreak, Ms(8000)); }, 0,
       kExitBreak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int exitCode = -100;
    const std::string text = Record(c.script, &exitCode);
    EXPECT_EQ(exitCode, c.exitCode);
    const ParsedRecording parsed = ParseRecording(text);
    ASSERT_EQ(parsed.errorLine, 0) << parsed.error << "\n" << text;
    EXPECT_EQ(parsed.recording.checkpoints.size(), c.turns) << text;
    EXPECT_EQ(parsed.recording.exitCode, c.exitCode);
    // At the recorded pace too, on the virtual clock: the keys wait for their times as well.
    for (const auto pace : {Replayer::Pace::kFastest, Replayer::Pace::kOriginal}) {
      const Replayer::Verdict verdict = Replay(text, pace);
      EXPECT_EQ(verdict.text, "matches") << text;
      EXPECT_EQ(verdict.exitCode, 0);
    }
  }
}

TEST_F(RecordingRun, KeysTypedAheadShareTheirMoment) {
  const Recording r = ParseRecording(Record([](ScriptedBackend& b) {
                        b.Type("z2222\r", Ms(6000));
                        b.Type("kk", Ms(9500));
                      })).recording;
  ASSERT_EQ(r.keys.size(), 8u);
  // Typed during the title, before any read: all six at moment 0.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.keys[i].moment, 0u) << i;
  // During the flight, after the 'z' and the six aiming reads (a read of the menu's 'z' and,
  // per aiming key, one read).
  EXPECT_EQ(r.keys[6].moment, r.keys[7].moment);
  EXPECT_GT(r.keys[6].moment, 0u);
  // Each seed Randomize drew: the defaults, the match, the explosion.
  EXPECT_EQ(r.seeds.size(), 3u);
}

TEST_F(RecordingRun, KeysLostToAFullBufferAreNotRecorded) {
  const std::string text = Record([](ScriptedBackend& b) {
    b.Type("z" + std::string(19, '8'), Ms(1000));  // during the logo: 15 fit, 5 are lost
    b.Type("\rkk", Ms(12000));
  });
  const Recording r = ParseRecording(text).recording;
  ASSERT_EQ(r.keys.size(), 18u) << text;
  EXPECT_EQ(r.keys[14].key, (PcKey{'8', 0}));
  EXPECT_EQ(r.keys[15].key, (PcKey{'\r', 0}));
  EXPECT_EQ(Replay(text).text, "matches");
}

// The n-th line that starts with `prefix` (from 0), replaced by `line`.
std::string WithLine(const std::string& text, const std::string& prefix, int n,
                     const std::string& line) {
  size_t at = 0;
  for (int seen = -1;; at = text.find('\n', at) + 1) {
    if (text.compare(at, prefix.size(), prefix) == 0 && ++seen == n) break;
  }
  const size_t end = text.find('\n', at);
  return text.substr(0, at) + line + text.substr(end);
}

int LineOf(const std::string& text, const std::string& start) {
  const size_t at = text.find("\n" + start);
  return 2 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

TEST_F(RecordingRun, AChangedRecordingDivergesWhereTheRunLeavesIt) {
  const std::string text = Record(ThreeMisses);
  const Recording r = ParseRecording(text).recording;
  ASSERT_EQ(r.keys.size(), 16u);
  ASSERT_EQ(r.checkpoints.size(), 3u);
  const RecordedKey& up = r.keys[6];  // the second turn's first '8'
  ASSERT_EQ(up.key.ch, '8');
  struct Change {
    const char* name;
    std::string text;
    std::string verdict;
  };
  const auto key = [](const RecordedKey& k, int ch) {
    const std::string line = KeyLine(k.moment, {static_cast<uint8_t>(ch), k.key.scan}, k.ms);
    return line.substr(0, line.size() - 1);
  };
  const std::vector<Change> changes = {
      {"an '8' of the second turn made a '2'", WithLine(text, "key ", 6, key(up, '2')),
       "diverges at turn 2 (line " + std::to_string(LineOf(text, "checkpoint 2 ")) +
           "): the frame at the end of the turn differs"},
      {"the first turn's Enter made a '6': player 1 aims on and fires with the next Enter",
       WithLine(text, "key ", 5, key(r.keys[5], '6')),
       "diverges at turn 1 (line " + std::to_string(r.checkpoints[0].line) +
           "): the frame at the end of the turn differs"},
      {"the last K taken away", WithLine(text, "key ", 15, "seed 1"),
       "diverges at turn 4 (line " + std::to_string(r.exitLine) +
           "): the program waits for a key after the last recorded one"},
      {"another exit code", WithLine(text, "exit ", 0, "exit 1 0000000000000000"),
       "diverges at turn 4 (line " + std::to_string(r.exitLine) + "): exit code 0, recorded 1"},
      {"a seed changed", WithLine(text, "seed ", 1, "seed 12345"),
       "diverges at turn 1 (line " + std::to_string(r.checkpoints[0].line) +
           "): the frame at the end of the turn differs"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const Replayer::Verdict verdict = Replay(c.text);
    EXPECT_EQ(verdict.text, c.verdict);
    EXPECT_EQ(verdict.exitCode, kExitDiverged);
  }
}

TEST_F(RecordingRun, AnExistingFileIsNeverOverwritten) {
  const fs::path file = dir_ / "kept.rec";
  std::ofstream(file) << "precious";
  ScriptedBackend backend;
  std::string error;
  EXPECT_FALSE(Recorder::Create(backend, file.string(), error));
  EXPECT_EQ(error, "cannot create the recording '" + file.string() + "': File exists");
  EXPECT_EQ(ReadFile(file), "precious");
}

TEST_F(RecordingRun, AFileThatCannotBeCreatedIsReportedAtOnce) {
  const fs::path file = dir_ / "no-such-dir" / "x.rec";
  ScriptedBackend backend;
  std::string error;
  EXPECT_FALSE(Recorder::Create(backend, file.string(), error));
  EXPECT_EQ(error,
            "cannot create the recording '" + file.string() + "': No such file or directory");
}

TEST_F(RecordingRun, EachLineIsInTheFileAsSoonAsItIsKnown) {
  const fs::path file = dir_ / "live.rec";
  ScriptedBackend backend;
  ThreeMisses(backend);
  std::string error;
  const auto recorder = Recorder::Create(backend, file.string(), error);
  ASSERT_TRUE(recorder);
  // At the wait after the second turn's checkpoint, the file already holds it and every key read.
  std::string seenMidway;
  backend.onWait = [&] {
    if (seenMidway.empty() && ReadFile(file).find("checkpoint 2 ") != std::string::npos)
      seenMidway = ReadFile(file);
  };
  const int exitCode = RunProgramOn(*recorder);
  ASSERT_FALSE(seenMidway.empty());
  EXPECT_EQ(seenMidway.find("exit "), std::string::npos);
  recorder->Finish(exitCode);
  EXPECT_EQ(ReadFile(file).rfind(seenMidway, 0), 0u) << "the end only appends";
}

}  // namespace
