// SPDX-License-Identifier: GPL-2.0-or-later
// The real binary's command line: help, version and the errors, all before any window; a game
// recorded in the window replayed in the window and without one; the window options.

#include <signal.h>

#include <algorithm>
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
  WriteFile(dir.path() + "/cut.rec", "trajekton-recording 1\nprogram 1.0.0\nkey 0 1");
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
      {{"--replay", "/dev/zero", "--headless"}, "/dev/zero: larger than 64 MiB, not a recording"},
      {{"--replay", "foreign.rec", "--headless"}, "foreign.rec:1: not a Trajekton recording"},
      {{"--replay", "broken.rec", "--headless"}, "broken.rec:3: unknown event 'jump'"},
      {{"--replay", "cut.rec"}, "cut.rec:3: the line is cut off (truncated)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Ended ended = RunWithoutDisplay(dir, c.args);
    EXPECT_EQ(ended.exitCode, kExitUsage);
    EXPECT_EQ(ended.err, "trajekton: " + c.error + "\n");
    EXPECT_EQ(ended.out, "");
  }
  EXPECT_EQ(ReadFile(dir.path() + "/kept.rec"), "precious");
}

class WindowOptions : public GameWindow {};

TEST_F(WindowOptions, ScaleSetsTheStartingSize) {
  ASSERT_NO_FATAL_FAILURE(Launch({"--scale", "1"}));  // 2 would fit this screen
  EXPECT_EQ(client_->Size(window_), std::make_pair(kGameWidth, kGameHeight));
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 3000ms));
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

TEST_F(RecordedGame, ASignalOrAKillLeavesEveryLineUpToThatMoment) {
  // SIGTERM ends the game with 255 through its quit request: the recording is whole.
  ASSERT_NO_FATAL_FAILURE(Launch({"--record", "signal.rec"}));
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms));
  Type("z");
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 5000ms));
  Type("8888");
  const auto keyLines = [&](const std::string& name) {
    const std::string text = ReadFile(Path(name));
    int keys = 0;
    for (size_t at = text.find("\nkey "); at != std::string::npos; at = text.find("\nkey ", at + 1))
      ++keys;
    return keys;
  };
  ASSERT_TRUE(WaitFor([&] { return keyLines("signal.rec") == 5; }, 3000ms));
  kill(game_->pid(), SIGTERM);
  ASSERT_EQ(game_->WaitExit(3000ms), kExitBreak);
  const std::string signalled = ReadFile(Path("signal.rec"));
  const size_t quit = signalled.find("\nquit ");
  ASSERT_NE(quit, std::string::npos) << signalled;
  EXPECT_NE(signalled.substr(quit, signalled.find('\n', quit + 1) - quit).find(" 255 "),
            std::string::npos)
      << signalled;
  EXPECT_NE(signalled.find("\nexit 255 "), std::string::npos) << signalled;
  const Ended replay = Replay("signal.rec", {"--headless"});
  EXPECT_EQ(replay.out, "matches\n");
  EXPECT_EQ(replay.exitCode, 0);

  // SIGKILL, as a crash would: every line written so far is there, whole, and the replay names
  // the file as cut short.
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
  const int lines = static_cast<int>(std::count(killed.begin(), killed.end(), '\n'));
  const Ended cut = Replay("killed.rec", {"--headless"});
  EXPECT_EQ(cut.exitCode, kExitUsage);
  EXPECT_EQ(cut.err, "trajekton: killed.rec:" + std::to_string(lines + 1) +
                         ": the recording ends before its exit line (truncated)\n");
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
