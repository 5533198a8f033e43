// SPDX-License-Identifier: GPL-2.0-or-later
// A gamepad plays in the real window: a whole match to the banner, its recording replayed; a pad
// plugged in and pulled out mid-match. The pad is SDL's virtual one in the game's own process
// (pad_game.cpp), so no device is needed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_window.h"

namespace e2e {
namespace {

// A white value of the HUD, as a pattern of its lit pixels: the row's eight lines from `top`.
std::vector<bool> ValueShown(const Image& game, int top) {
  std::vector<bool> lit;
  for (int y = top; y < top + 8; ++y)
    for (int x = 90; x <= 128; ++x) lit.push_back(game.At(x, y) == kWhite);
  return lit;
}
std::vector<bool> AngleShown(const Image& game) {
  return ValueShown(game, 6);
}
std::vector<bool> SpeedShown(const Image& game) {
  return ValueShown(game, 16);
}

class PadPlaying : public Playing {
 protected:
  void TearDown() override {
    if (commands_ >= 0) close(commands_);
  }

  void LaunchWithPad(const std::vector<std::string>& args = {}) {
    const std::string fifo = dir_.path() + "/pad";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read and write: opening never waits for the game, and a game that ended leaves no writer
    // blocked.
    commands_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(commands_, 0);
    game_ = std::make_unique<GameProcess>(
        dir_.path(), Env{{"DISPLAY", server_->display()}, {"HOME", dir_.path()}}, args,
        std::vector<int>{}, std::vector<std::string>{PAD_GAME, fifo});
    window_ = client_->FindWindow(game_->pid(), 5000ms);
    ASSERT_NE(window_, 0u) << "no window appeared";
    client_->Focus(window_);
    ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms)) << "the menu never showed";
  }

  void Pad(const std::string& command) {
    const std::string line = command + "\n";
    ASSERT_EQ(write(commands_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  void Tap(const std::string& button, int times = 1) {
    for (int i = 0; i < times; ++i) {
      Pad("press " + button);
      Pad("release " + button);
    }
  }

  // The angle has not changed for half a second (many repeats' worth): nothing is held.
  bool AngleSettles() {
    std::vector<bool> last = AngleShown(Game());
    auto since = Clock::now();
    return WaitFor(
        [&] {
          const std::vector<bool> now = AngleShown(Game());
          if (now != last) {
            last = now;
            since = Clock::now();
          }
          return Clock::now() - since > 500ms;
        },
        10000ms);
  }

  int commands_ = -1;
};

TEST_F(PadPlaying, AWholeMatchToTheBannerAndItsRecordingReplays) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithPad({"--record", "pad.rec"}));
  Pad("plug");
  Tap("start");  // Z: a match
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 5000ms)) << "no turn began";
  // A trigger pressed past half its travel drives, as does the stick held to one side.
  Pad("axis righttrigger 32767");
  Pad("axis righttrigger -32768");
  Pad("axis leftx -32768");
  Pad("axis leftx -100");
  // Straight up, one press a degree: the shell comes down on the shooter's own tank.
  Tap("dpup", 45);
  Tap("a");
  ASSERT_TRUE(WaitForScreen(ShowsFlight, 5000ms)) << "no flight";
  ASSERT_TRUE(WaitForScreen(ShowsBanner, 10000ms)) << "no banner";
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 6000ms)) << "the menu did not follow";
  Tap("back");  // K: the program ends
  ASSERT_EQ(game_->WaitExit(3000ms), 0)
      << game_->Stderr() << std::ifstream(dir_.path() + "/pad.rec").rdbuf();
  EXPECT_EQ(game_->Stderr(), "");

  // What the pad typed, in order, as the recording has it: character and scan code.
  std::vector<std::string> typed;
  std::ifstream lines(dir_.path() + "/pad.rec");
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    std::string order;
    std::string ch;
    std::string scan;
    if (words >> word >> order >> ch >> scan && word == "key") typed.push_back(ch + " " + scan);
  }
  std::vector<std::string> expected = {"122 44", "51 81", "49 79"};  // z, 3, 1
  expected.insert(expected.end(), 45, "56 72");                      // 8
  expected.insert(expected.end(), {"13 28", "107 37"});              // Enter, k
  EXPECT_EQ(typed, expected);

  GameProcess replay(dir_.path(), Env{}, {"--replay", "pad.rec", "--headless"});
  EXPECT_EQ(replay.WaitExit(60000ms), 0);
  EXPECT_EQ(replay.Stdout(), "matches\n");
}

// Held, a direction repeats as a held key does; pulled while held, the pad lets go, and plugged in
// again it plays on. The keyboard plays alongside throughout.
TEST_F(PadPlaying, PluggedInAndPulledOutMidMatch) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithPad());
  Type("z");
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 5000ms)) << "no turn began";
  Pad("plug");
  const std::vector<bool> start = AngleShown(Game());
  // Down from 45 degrees: however many repeats a slow look at the screen lets pass, the barrel
  // ends between flat and 45 degrees, never near straight up, where the shell would come down on
  // the shooter's own tank and end the match.
  Pad("press dpdown");
  // The press, then its repeats: the angle changes again and again.
  std::vector<bool> seen = start;
  int changes = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<bool> now = AngleShown(Game());
        if (now != seen) ++changes;
        seen = now;
        return changes >= 4;
      },
      8000ms))
      << "a held direction did not repeat";
  Pad("pull");
  ASSERT_TRUE(AngleSettles()) << "the pulled pad's held direction still repeats";

  Pad("plug");
  const std::vector<bool> settled = AngleShown(Game());
  Tap("dpup");  // a degree up: the held direction may have left the barrel flat
  ASSERT_TRUE(WaitFor([&] { return AngleShown(Game()) != settled; }, 3000ms))
      << "the pad plugged in again does not play";
  // The keyboard takes the speed from its 20 m/s to 0, one key a step: the shell drops from the
  // barrel's tip, at 45 degrees or flatter at least 7 columns from the tank's centre, a miss
  // wherever the tanks stand.
  for (int step = 0; step < 20; ++step) {
    const std::vector<bool> before = SpeedShown(Game());
    Type("7");
    ASSERT_TRUE(WaitFor([&] { return SpeedShown(Game()) != before; }, 3000ms))
        << "the speed did not go down at step " << step;
  }
  Type("\r");  // the keyboard fires with the pad plugged in
  ASSERT_TRUE(WaitForScreen(ShowsFlight, 5000ms)) << "no flight";
  Pad("pull");
  // The values in white and no "Cekej": the other player's turn waits for keys.
  const auto turnWaits = [&] {
    const Image game = Game();
    return game.Count(kWhite, 90, 6, 128, 23) > 20 && !ShowsFlight(game);
  };
  ASSERT_TRUE(WaitFor(turnWaits, 15000ms)) << "the other player's turn never came";
  Type("kk");
  EXPECT_EQ(game_->WaitExit(3000ms), 0) << game_->Stderr();
}

}  // namespace
}  // namespace e2e
