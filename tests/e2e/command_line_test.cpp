// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary's command line: help, version and the errors, all before any window; a game
// recorded in the window replayed in the window and without one; the window options.

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "game_window.h"

namespace e2e {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitDiverged = 3;
constexpr int kExitDisplayLost = 4;
constexpr int kExitMatchesUpToCut = 5;
constexpr int kExitRecordingIncomplete = 6;

struct Ended {
  std::optional<int> exitCode;
  std::string out;
  std::string err;
};

// Runs the binary without any display: whatever it prints, it never got as far as a window
// (which would end it with 1).
Ended RunWithoutDisplay(const TempDir& dir, const std::vector<std::string>& args) {
  GameProcess game(dir.path(), Env{}, args);
  Ended ended;
  ended.exitCode = game.WaitExit(10000ms);
  ended.out = game.Stdout();
  ended.err = game.Stderr();
  return ended;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  TempDir dir;
  const Ended help = RunWithoutDisplay(dir, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: trajekton [OPTION]...\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("  --replay FILE"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const Ended version = RunWithoutDisplay(dir, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("trajekton 1.", 0), 0u) << version.out;
  EXPECT_NE(version.out.find("\nLicense GPL-2.0-or-later"), std::string::npos) << version.out;
  EXPECT_EQ(version.err, "");
}

struct BadLine {
  std::vector<std::string> args;
  std::string error;  // the line before the hint
};

TEST(CommandLine, ABadLineIsNamedWithTheHintAndExit2) {
  const std::vector<BadLine> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--scale", "zero"}, "invalid value 'zero' for --scale (a whole number from 1 to 16)"},
      {{"--level=9"}, "invalid value '9' for --level (1, 2 or 3)"},
      {{"--lang", "fr"}, "invalid value 'fr' for --lang (cs, de, en or sk)"},
      {{"--computer"}, "option '--computer' needs a value"},
      {{"--headless"}, "--headless needs --replay FILE"},
      {{"stray"}, "unexpected argument 'stray'"},
  };
  TempDir dir;
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.error);
    const Ended ended = RunWithoutDisplay(dir, c.args);
    EXPECT_EQ(ended.exitCode, kExitUsage);
    EXPECT_EQ(ended.err, "trajekton: " + c.error + "\nTry 'trajekton --help'.\n");
    EXPECT_EQ(ended.out, "");
  }
}

TEST(CommandLine, FilesThatCannotServeAreNamedWithExit2) {
  TempDir dir;
  WriteFile(dir.path() + "/kept.rec", "precious");
  WriteFile(dir.path() + "/foreign.rec", "GIF89a\n");
  WriteFile(dir.path() + "/broken.rec", "trajekton-recording 1\nprogram 1.0.0\njump 3\n");
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.rec").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--record", "kept.rec"}, "cannot create the recording 'kept.rec': File exists"},
      {{"--record=no/such/dir.rec"},
       "cannot create the recording 'no/such/dir.rec': No such file or directory"},
      {{"--replay", "missing.rec"},
       "missing.rec: cannot read the recording: No such file or directory"},
      {{"--replay", "."}, ".: cannot read the recording: Is a directory"},
      // Neither waits: a FIFO without a writer, a device without an end.
      {{"--replay", "fifo.rec", "--headless"},
       "fifo.rec: not a regular file; a recording is read from a file"},
      {{"--replay", "/dev/zero", "--headless"},
       "/dev/zero: not a regular file; a recording is read from a file"},
      {{"--replay", "foreign.rec", "--headless"}, "foreign.rec:1: not a Trajekton recording"},
      {{"--replay", "broken.rec", "--headless"}, "broken.rec:3: unknown event 'jump'"},
      {{"--replay", "huge.rec", "--headless"}, "huge.rec: larger than 64 MiB, not a recording"},
  };
  WriteFile(dir.path() + "/huge.rec", "");
  ASSERT_EQ(truncate((dir.path() + "/huge.rec").c_str(), (off_t{64} << 20) + 1), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Ended ended = RunWithoutDisplay(dir, c.args);
    EXPECT_EQ(ended.exitCode, kExitUsage);
    EXPECT_EQ(ended.err, "trajekton: " + c.error + "\n");
    EXPECT_EQ(ended.out, "");
  }
  EXPECT_EQ(ReadFile(dir.path() + "/kept.rec"), "precious");
}

// A quit signal that comes while a recording loads ends the program with 255, as everywhere else.
// (Sent while the signal is still blocked, it waits for the program's own handler: the test
// cannot come too early.)
TEST(CommandLine, AQuitSignalWhileARecordingLoadsEndsWith255) {
  TempDir dir;
  const std::string path = std::string(RECORDINGS_DIR) + "/misses_and_leave.rec";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    sigset_t blocked;
    sigset_t before;
    sigemptyset(&blocked);
    sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    GameProcess game(dir.path(), Env{}, {"--replay", path, "--headless"});
    kill(game.pid(), signal);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(game.WaitExit(10000ms), kExitBreak);
    EXPECT_EQ(game.Stdout(), "");
  }
}

class WindowOptions : public GameWindow {};

TEST_F(WindowOptions, ScaleSetsTheStartingSize) {
  ASSERT_NO_FATAL_FAILURE(Launch({"--scale", "1"}));  // 2 would fit this screen
  EXPECT_EQ(client_->Size(window_), std::make_pair(kGameWidth, kGameHeight));
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  EXPECT_EQ(game_->Stderr(), "");
}

// 16 times 640x480 would be a window of 10240x7680: the largest scale that fits is taken instead.
TEST_F(WindowOptions, AScaleLargerThanTheScreenGivesWayToTheLargestThatFits) {
  ASSERT_NO_FATAL_FAILURE(Launch({"--scale", "16"}));
  EXPECT_EQ(client_->Size(window_), std::make_pair(2 * kGameWidth, 2 * kGameHeight));
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
  EXPECT_EQ(game_->Stderr(),
            "trajekton: --scale 16 does not fit the desktop (1280x1024): the window opens at "
            "1280x960\n");
}

class FullscreenOption : public GameWindow {
 protected:
  bool ManagesWindows() const override { return true; }
};

TEST_F(FullscreenOption, StartsFillingTheScreen) {
  ASSERT_NO_FATAL_FAILURE(Launch({"--fullscreen"}));
  EXPECT_TRUE(
      WaitFor([&] { return client_->Size(window_) == client_->ScreenSize() && ShowsLogo(Game()); },
              3000ms));
}

// A game recorded through the real window: a setting changed, two misses, the match left.
class RecordedGame : public Playing {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

  void RecordAGame() {
    ASSERT_NO_FATAL_FAILURE(Launch({"--record", "game.rec"}));
    ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms));
    Type("r10\rz");  // a quicker flight
    // The values in white at the head-up column and no "Cekej": a turn waits for keys. (The
    // ground line is no sign here: the explosions of shells dropped onto it may cover much of it.)
    const auto turnWaits = [&] {
      const Image game = Game();
      return game.Count(kWhite, 90, 6, 128, 23) > 20 && !ShowsFlight(game);
    };
    // At speed 0 the shell drops from the barrel's tip, 10 columns from the tank's centre: a miss
    // wherever the tanks stand.
    const std::string dropShot = std::string(20, '7') + "\r";
    for (const std::string& turn : {dropShot, dropShot}) {
      ASSERT_TRUE(WaitFor(turnWaits, 5000ms));
      Type(turn);
      ASSERT_TRUE(WaitForScreen(ShowsFlight, 3000ms));
    }
    ASSERT_TRUE(WaitFor(turnWaits, 5000ms));
    Type("kk");
    ASSERT_EQ(game_->WaitExit(3000ms), 0);
  }

  // A replay of `file`, with `args` after it, run to its end in this X server.
  Ended Replay(const std::string& file, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"--replay", file};
    all.insert(all.end(), args.begin(), args.end());
    GameProcess replay(dir_.path(), Env{{"DISPLAY", server_->display()}}, all);
    Ended ended;
    ended.exitCode = replay.WaitExit(60000ms);
    ended.out = replay.Stdout();
    ended.err = replay.Stderr();
    return ended;
  }
};

TEST_F(RecordedGame, ReplaysToTheSameTurnsInTheWindowAndWithout) {
  ASSERT_NO_FATAL_FAILURE(RecordAGame());
  const std::string text = ReadFile(Path("game.rec"));
  EXPECT_NE(text.find("\ncheckpoint 2 "), std::string::npos) << text;
  const Ended headless = Replay("game.rec", {"--headless"});
  EXPECT_EQ(headless.out, "matches\n");
  EXPECT_EQ(headless.exitCode, 0);
  const Ended window = Replay("game.rec");
  EXPECT_EQ(window.out, "matches\n");
  EXPECT_EQ(window.exitCode, 0);
  EXPECT_EQ(window.err, "");
}

TEST_F(RecordedGame, OneChangedKeyDivergesAtItsTurn) {
  ASSERT_NO_FATAL_FAILURE(RecordAGame());
  std::string text = ReadFile(Path("game.rec"));
  // The second turn's first '7' (character code 55) becomes a '9' (57): player 2 shoots faster.
  size_t at = text.find("\ncheckpoint 1 ");
  ASSERT_NE(at, std::string::npos);
  at = text.find("\nkey ", at);
  at = text.find(' ', at + 5) + 1;  // past the moment
  ASSERT_EQ(text.compare(at, 3, "55 "), 0) << text.substr(at, 20);
  text.replace(at, 2, "57");
  WriteFile(Path("changed.rec"), text);
  int checkpoint2Line = 1;
  for (size_t i = 0; i < text.find("checkpoint 2 "); ++i) checkpoint2Line += text[i] == '\n';
  const Ended replay = Replay("changed.rec", {"--headless"});
  EXPECT_EQ(replay.out, "diverges at turn 2 (line " + std::to_string(checkpoint2Line) +
                            "): the frame at the end of the turn differs\n");
  EXPECT_EQ(replay.exitCode, kExitDiverged);
}

// The lines of `text` that start with `start`.
int LinesStarting(const std::string& text, const std::string& start) {
  int count = text.rfind(start, 0) == 0;
  for (size_t at = text.find("\n" + start); at != std::string::npos;
       at = text.find("\n" + start, at + 1))
    ++count;
  return count;
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string UpTo(int line) {
  return "matches up to line " + std::to_string(line) + ", where the recording stops\n";
}

TEST_F(RecordedGame, ASignalOrAKillLeavesEveryLineUpToThatMoment) {
  // SIGTERM, and SIGHUP as a closed terminal sends it, end the game with 255 through its quit
  // request: the recording is whole.
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string name = "signal" + std::to_string(signal) + ".rec";
    ASSERT_NO_FATAL_FAILURE(Launch({"--record", name}));
    ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms));
    Type("z");
    ASSERT_TRUE(WaitForScreen(ShowsAiming, 5000ms));
    Type("8888");
    ASSERT_TRUE(WaitFor([&] { return LinesStarting(ReadFile(Path(name)), "key ") == 5; }, 3000ms));
    kill(game_->pid(), signal);
    ASSERT_EQ(game_->WaitExit(3000ms), kExitBreak);
    const std::string signalled = ReadFile(Path(name));
    const size_t quit = signalled.find("\nquit ");
    ASSERT_NE(quit, std::string::npos) << signalled;
    EXPECT_NE(signalled.substr(quit, signalled.find('\n', quit + 1) - quit).find(" 255 "),
              std::string::npos)
        << signalled;
    EXPECT_NE(signalled.find("\nexit 255 "), std::string::npos) << signalled;
    const Ended replay = Replay(name, {"--headless"});
    EXPECT_EQ(replay.out, "matches\n");
    EXPECT_EQ(replay.exitCode, 0);
  }

  // SIGKILL, as a crash would: every line written so far is there, whole, and the replay goes as
  // far as they do.
  ASSERT_NO_FATAL_FAILURE(Launch({"--record", "killed.rec"}));
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms));
  Type("z");
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 5000ms));
  kill(game_->pid(), SIGKILL);
  game_->WaitExit(3000ms);
  const std::string killed = ReadFile(Path("killed.rec"));
  ASSERT_FALSE(killed.empty());
  EXPECT_EQ(killed.back(), '\n');
  EXPECT_NE(killed.find("\nkey 0 122 "), std::string::npos) << killed;
  const Ended cut = Replay("killed.rec", {"--headless"});
  EXPECT_EQ(cut.exitCode, kExitMatchesUpToCut);
  EXPECT_EQ(cut.out, UpTo(Lines(killed)));
  EXPECT_EQ(cut.err, "trajekton: killed.rec:" + std::to_string(Lines(killed)) +
                         ": the recording stops here, before its exit line (cut short); it is "
                         "replayed up to there\n");
}

// The X server gone while recording: the game ends with 4 at once, and the recording still has
// the request to quit and its exit line, so it replays to a match.
TEST_F(RecordedGame, TheDisplayLostLeavesAWholeRecording) {
  ASSERT_NO_FATAL_FAILURE(Launch({"--record", "lost.rec"}));
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms));
  Type("z");
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 5000ms));
  Type("88");
  ASSERT_TRUE(
      WaitFor([&] { return LinesStarting(ReadFile(Path("lost.rec")), "key ") == 3; }, 3000ms));
  client_.reset();
  server_->Kill();
  ASSERT_EQ(game_->WaitExit(3000ms), kExitDisplayLost);
  const std::string text = ReadFile(Path("lost.rec"));
  EXPECT_EQ(LinesStarting(text, "quit "), 1) << text;
  EXPECT_NE(text.find("\nexit 4 "), std::string::npos) << text;
  const Ended replay = Replay("lost.rec", {"--headless"});
  EXPECT_EQ(replay.out, "matches\n");
  EXPECT_EQ(replay.exitCode, 0);
}

// A disk that fills up in the middle of a game, as a file size limit (ulimit -f) makes it: the
// game goes on, the recording keeps its whole lines, and the end says so with its own code.
TEST_F(RecordedGame, AFullDiskLeavesWholeLinesAndASayingEnd) {
  constexpr rlim_t kLimitBytes = 300;
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit limited = before;
  limited.rlim_cur = kLimitBytes;
  setrlimit(RLIMIT_FSIZE, &limited);  // the game inherits it; this process writes nothing meanwhile
  game_ = std::make_unique<GameProcess>(dir_.path(), Env{{"DISPLAY", server_->display()}},
                                        std::vector<std::string>{"--record", "full.rec"});
  setrlimit(RLIMIT_FSIZE, &before);
  window_ = client_->FindWindow(game_->pid(), 5000ms);
  ASSERT_NE(window_, 0u);
  client_->Focus(window_);
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms));
  Type("z");
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 5000ms));
  Type(std::string(16, '8'));  // some 300 bytes of key lines
  Type("kk");
  ASSERT_EQ(game_->WaitExit(3000ms), kExitRecordingIncomplete) << game_->Stderr();
  const std::string text = ReadFile(Path("full.rec"));
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), kLimitBytes);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(game_->Stderr(), "trajekton: the recording 'full.rec' stops at line " +
                                 std::to_string(Lines(text)) +
                                 ": File too large; it replays up to there\n");
  const Ended replay = Replay("full.rec", {"--headless"});
  EXPECT_EQ(replay.out, UpTo(Lines(text)));
  EXPECT_EQ(replay.exitCode, kExitMatchesUpToCut);
}

// In the window a recording cut short plays up to where it stops, and its last picture stays
// until the viewer ends the replay.
TEST_F(RecordedGame, ACutRecordingPlaysInTheWindowUpToWhereItStops) {
  // A real game's start: the menu's keys, Z and the match's seed, then nothing.
  const std::string whole = ReadFile(std::string(RECORDINGS_DIR) + "/misses_and_leave.rec");
  size_t end = 0;
  for (int line = 0; line < 9; ++line) end = whole.find('\n', end) + 1;
  WriteFile(Path("cut.rec"), whole.substr(0, end));
  GameProcess replay(dir_.path(), Env{{"DISPLAY", server_->display()}}, {"--replay", "cut.rec"});
  const Window window = client_->FindWindow(replay.pid(), 5000ms);
  ASSERT_NE(window, 0u);
  client_->Focus(window);
  ASSERT_TRUE(WaitFor([&] { return ShowsAiming(client_->CaptureGame(window)); }, 20000ms));
  usleep(300000);
  EXPECT_TRUE(replay.Running()) << "the picture where it stops did not stay";
  client_->Key(XK_k);
  EXPECT_EQ(replay.WaitExit(3000ms), kExitMatchesUpToCut);
  EXPECT_EQ(replay.Stdout(), UpTo(9));
  EXPECT_EQ(replay.Stderr(),
            "trajekton: cut.rec:9: the recording stops here, before its exit line (cut short); "
            "it is replayed up to there\n");
}

// A replay in the window plays at its recorded pace, so whatever the test looks for must stay on
// the screen long enough to be seen on a busy machine: this recording waits three seconds in its
// first turn before it leaves. (Its "8" comes first: a key is played as soon as its moment has
// come when the program polls, as at the end of each of the blink's pauses, and the quit keys
// then wait for a read that only the turn does.) A real key typed during the logo would reach the
// menu first and open the information screen, which takes the recorded "z": no turn would show.
TEST_F(RecordedGame, InTheWindowTheRealKeysOnlyEndTheReplay) {
  ASSERT_NO_FATAL_FAILURE(Launch({"--record", "waits.rec"}));
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms));
  Type("z");
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 5000ms));
  Type("8");
  std::this_thread::sleep_for(3000ms);
  Type("kk");
  ASSERT_EQ(game_->WaitExit(3000ms), 0);

  GameProcess replay(dir_.path(), Env{{"DISPLAY", server_->display()}}, {"--replay", "waits.rec"});
  const Window window = client_->FindWindow(replay.pid(), 5000ms);
  ASSERT_NE(window, 0u);
  client_->Focus(window);
  client_->Key(XK_i);  // during the logo, some seven seconds before the menu reads a key
  ASSERT_TRUE(WaitFor([&] { return ShowsAiming(client_->CaptureGame(window)); }, 20000ms))
      << "the recorded keys did not play; " << replay.Stdout();
  client_->Key(XK_k);
  EXPECT_EQ(replay.WaitExit(3000ms), 0);
  EXPECT_EQ(replay.Stdout(), "stopped at turn 1\n");
}

}  // namespace
}  // namespace e2e
