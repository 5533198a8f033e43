// SPDX-License-Identifier: GPL-2.0-or-later
// Recording a whole run and replaying it: the replay meets every recorded turn whatever the
// timing of the keys, and a changed recording is caught at the turn where the run leaves it.

#include "recording/recording.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "flow_support.h"
#include "platform/backend/end_at_once.h"
#include "platform/backend/quit_signals.h"
#include "platform/headless/headless_backend.h"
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
  std::string Record(const Script& script, int* exitCode = nullptr,
                     std::string_view language = kOriginalLanguage) {
    const fs::path file = dir_ / ("run" + std::to_string(++runs_) + ".rec");
    ScriptedBackend backend;
    script(backend);
    std::string error;
    const auto recorder = Recorder::Create(backend, file.string(), language, error);
    EXPECT_TRUE(recorder) << error;
    if (!recorder) return {};
    const int code = RunProgramOn(*recorder, language);
    recorder->Finish(code);
    if (exitCode) *exitCode = code;
    return ReadFile(file);
  }

  static Replayer::Verdict Replay(const std::string& text,
                                  Replayer::Pace pace = Replayer::Pace::kFastest) {
    ParsedRecording parsed = ParseRecording(text);
    EXPECT_EQ(parsed.errorLine, 0) << parsed.error;
    ScriptedBackend backend;
    // The replay's texts are in the recording's language, as --replay has them.
    const std::string language = parsed.recording.language;
    Replayer replayer(backend, std::move(parsed.recording), pace);
    return replayer.Finish(RunProgramOn(replayer, language));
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

// The exit line of `text`, without its line end.
std::string ExitLineOf(const std::string& text) {
  const size_t at = text.rfind("exit ");
  return text.substr(at, text.find('\n', at) - at);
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
      // What was recorded must be used: a key or a seed the run never took is no match.
      {"a key added that no read ever reaches",
       WithLine(
           text, "exit ", 0,
           key({r.keys.back().moment + 5, {}, r.keys.back().ms}, 'z') + "\n" + ExitLineOf(text)),
       "diverges at turn 4 (line " + std::to_string(r.exitLine) +
           "): the program ended before this key was typed"},
      {"a seed added that is never drawn",
       WithLine(text, "exit ", 0, "seed 5\n" + ExitLineOf(text)),
       "diverges at turn 4 (line " + std::to_string(r.exitLine) +
           "): the program ended before this seed was drawn"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const Replayer::Verdict verdict = Replay(c.text);
    EXPECT_EQ(verdict.text, c.verdict);
    EXPECT_EQ(verdict.exitCode, kExitDiverged);
  }
}

// The language is the recording's: an English game replays in English, and the same keys read as
// a Czech recording (no language line) leave it at the first turn, whose frame has other words.
TEST_F(RecordingRun, ARecordingMadeInEnglishReplaysInEnglish) {
  int exitCode = -100;
  const std::string text = Record(ThreeMisses, &exitCode, "en");
  EXPECT_EQ(exitCode, 0);
  const std::string languageLine = "\nlanguage en\n";
  const size_t at = text.find(languageLine);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(Replay(text).text, "matches");
  std::string czech = text;
  czech.erase(at + 1, languageLine.size() - 1);
  EXPECT_EQ(Replay(czech).text,
            "diverges at turn 1 (line 13): the frame at the end of the turn differs");
}

TEST_F(RecordingRun, AnExistingFileIsNeverOverwritten) {
  const fs::path file = dir_ / "kept.rec";
  std::ofstream(file) << "precious";
  ScriptedBackend backend;
  std::string error;
  EXPECT_FALSE(Recorder::Create(backend, file.string(), kOriginalLanguage, error));
  EXPECT_EQ(error, "cannot create the recording '" + file.string() + "': File exists");
  EXPECT_EQ(ReadFile(file), "precious");
}

TEST_F(RecordingRun, AFileThatCannotBeCreatedIsReportedAtOnce) {
  const fs::path file = dir_ / "no-such-dir" / "x.rec";
  ScriptedBackend backend;
  std::string error;
  EXPECT_FALSE(Recorder::Create(backend, file.string(), kOriginalLanguage, error));
  EXPECT_EQ(error,
            "cannot create the recording '" + file.string() + "': No such file or directory");
}

TEST_F(RecordingRun, EachLineIsInTheFileAsSoonAsItIsKnown) {
  const fs::path file = dir_ / "live.rec";
  ScriptedBackend backend;
  ThreeMisses(backend);
  std::string error;
  const auto recorder = Recorder::Create(backend, file.string(), kOriginalLanguage, error);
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

// The first `lines` lines of `text`, and `extra` bytes of the next: what a crash may leave.
std::string Cut(const std::string& text, int lines, size_t extra = 0) {
  size_t at = 0;
  for (int i = 0; i < lines; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, std::min(text.size(), at + extra));
}

std::string UpTo(int line) {
  return "matches up to line " + std::to_string(line) + ", where the recording stops";
}

// Cut after any line, or within one, a recording replays up to where it stops, with every line
// before that met, at either pace.
TEST_F(RecordingRun, ARecordingCutShortReplaysUpToWhereItStops) {
  const std::string text = Record([](ScriptedBackend& b) {
    b.Type("z2222\r8888\r", Ms(7300));  // typed ahead: some keys share their moments
    b.Type("22\rkk");
  });
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  ASSERT_GT(lines, 20);
  for (int kept = 2; kept < lines; ++kept) {
    SCOPED_TRACE(Cut(text, kept));
    for (const size_t extra : {size_t{0}, size_t{3}}) {
      const Replayer::Verdict verdict = Replay(Cut(text, kept, extra));
      EXPECT_EQ(verdict.text, UpTo(kept));
      EXPECT_EQ(verdict.exitCode, kExitMatchesUpToCut);
    }
  }
  // In the window the picture where it stops stays until the viewer ends the replay.
  for (const int kept : {4, lines / 2, lines - 1}) {
    const Replayer::Verdict verdict = Replay(Cut(text, kept), Replayer::Pace::kOriginal);
    EXPECT_EQ(verdict.text, UpTo(kept));
    EXPECT_EQ(verdict.exitCode, kExitMatchesUpToCut);
  }
}

TEST_F(RecordingRun, ACutRecordingStillDivergesWhereTheRunLeavesIt) {
  const std::string text = Record(ThreeMisses);
  const Recording r = ParseRecording(text).recording;
  const int secondTurn = r.checkpoints.at(1).line;
  // The second turn's first key made another, and the recording cut after the second turn.
  const std::string changed = Cut(
      WithLine(text, "key ", 6,
               "key " + std::to_string(r.keys[6].moment) + " 50 0 " + std::to_string(r.keys[6].ms)),
      secondTurn);
  const Replayer::Verdict verdict = Replay(changed);
  EXPECT_EQ(verdict.text, "diverges at turn 2 (line " + std::to_string(secondTurn) +
                              "): the frame at the end of the turn differs");
  EXPECT_EQ(verdict.exitCode, kExitDiverged);
}

// What a process ended by `body` reports through a pipe (which no file size limit touches), and
// how it ended.
struct ChildEnd {
  int status = -1;
  std::string report;
};

ChildEnd InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string report = body();
    if (write(fds[1], report.data(), report.size()) < 0) _exit(100);
    _exit(0);
  }
  close(fds[1]);
  ChildEnd end;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) end.report.append(buffer, n);
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    end.status = WEXITSTATUS(status);
  return end;
}

// A full disk, as a file size limit makes it: the file keeps every line that went out whole, and
// nothing after the first that did not; it replays up to there. At the start, no file is left.
TEST_F(RecordingRun, AFullDiskKeepsTheWholeLinesBeforeItAndNothingAfter) {
  const std::string whole = Record(ThreeMisses);
  const size_t header = Cut(whole, 3).size();  // the format, the program and the language
  for (const size_t limit :
       {size_t{0}, header - 1, header, header + 40, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE("a limit of " + std::to_string(limit) + " bytes");
    const fs::path file = dir_ / ("full" + std::to_string(limit) + ".rec");
    const ChildEnd end = InChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit bytes{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      setrlimit(RLIMIT_FSIZE, &bytes);
      ScriptedBackend backend;
      ThreeMisses(backend);
      std::string error;
      const auto recorder = Recorder::Create(backend, file.string(), kOriginalLanguage, error);
      if (!recorder) return "not started: " + error;
      recorder->Finish(RunProgramOn(*recorder));
      return recorder->writeError() + " after " + std::to_string(recorder->linesWritten());
    });
    ASSERT_EQ(end.status, 0) << end.report;
    if (limit < header) {
      EXPECT_EQ(end.report,
                "not started: cannot write the recording '" + file.string() + "': File too large");
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    const std::string kept = ReadFile(file);
    const int lines = static_cast<int>(std::count(kept.begin(), kept.end(), '\n'));
    EXPECT_EQ(end.report, "File too large after " + std::to_string(lines));
    EXPECT_EQ(kept, Cut(whole, lines)) << "whole lines only, each as recorded";
    EXPECT_GT(Cut(whole, lines + 1).size(), limit) << "the next line would not have fitted";
    EXPECT_EQ(Replay(kept).text, UpTo(lines));
  }
}

// SIGINT, SIGTERM and SIGHUP during a headless replay stop it as Ctrl+Break would, with 255.
TEST_F(RecordingRun, AQuitSignalStopsAHeadlessReplayWith255) {
  const ParsedRecording parsed = ParseRecording(Record(ThreeMisses));
  ASSERT_EQ(parsed.errorLine, 0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const ChildEnd end = InChild([&] {
      InstallQuitSignals();
      HeadlessBackend backend;
      Replayer replayer(backend, parsed.recording, Replayer::Pace::kFastest);
      raise(signal);
      const Replayer::Verdict verdict = replayer.Finish(RunProgramOn(replayer));
      return std::to_string(verdict.exitCode) + " " + verdict.text;
    });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.report, "255 stopped at turn 1");
  }
}

// The display lost where the program cannot go back to its waits: the recording still gets the
// request to quit and its exit line, and replays to a match.
TEST_F(RecordingRun, AProgramEndedAtOnceStillEndsItsRecording) {
  const fs::path file = dir_ / "lost.rec";
  const ChildEnd end = InChild([&] {
    ScriptedBackend backend;
    ThreeMisses(backend);
    std::string error;
    const auto recorder = Recorder::Create(backend, file.string(), kOriginalLanguage, error);
    if (!recorder) return error;
    int waits = 0;
    backend.onWait = [&] {
      if (++waits == 400) EndProgramAtOnce(kExitDisplayLost);
    };
    RunProgramOn(*recorder);
    return std::string("the program ended by itself");
  });
  ASSERT_EQ(end.status, kExitDisplayLost) << end.report;
  const std::string text = ReadFile(file);
  const ParsedRecording parsed = ParseRecording(text);
  ASSERT_EQ(parsed.errorLine, 0) << parsed.error << "\n" << text;
  ASSERT_TRUE(parsed.recording.quit) << text;
  EXPECT_EQ(parsed.recording.quit->exitCode, kExitDisplayLost);
  EXPECT_EQ(parsed.recording.exitCode, kExitDisplayLost);
  EXPECT_EQ(Replay(text).text, "matches");
}

}  // namespace
