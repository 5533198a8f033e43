// SPDX-License-Identifier: GPL-2.0-or-later
// The game played in its real window: menu keys, the information screen, a whole match to a
// hit, and quitting from outside at any moment of it.

#include <signal.h>

#include <algorithm>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game_window.h"
#include "platform/screen.h"
#include "png_image.h"

namespace e2e {
namespace {

// The light grey "press anything" line at the foot of the information screen.
bool ShowsInfo(const Image& game) {
  return ShowsAround(game, 0xAAAAAA, 320, 450, 100);
}

TEST_F(Playing, QuitKeyInTheMenuEndsWith0) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  Type("k");
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
  EXPECT_EQ(game_->Stdout(), "");
}

TEST_F(Playing, InformationScreenThenAnyKeyBackToTheMenu) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  Type("i");
  ASSERT_TRUE(WaitForScreen(ShowsInfo, 2000ms)) << "the information screen never showed";
  EXPECT_FALSE(ShowsMenu(Game()));
  Type("x");
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 2000ms)) << "a key did not lead back to the menu";
  Type("K");
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
}

// The window shows `golden` (a golden screen, its colour indices in the VGA palette) exactly.
bool ShowsGolden(const Image& game, const IndexedImage& golden) {
  if (game.width != golden.width || game.height != golden.height) return false;
  for (int y = 0; y < game.height; ++y)
    for (int x = 0; x < game.width; ++x)
      if (game.At(x, y) != kVgaPalette[golden.pixels[static_cast<size_t>(y) * golden.width + x]])
        return false;
  return true;
}

IndexedImage Golden(const std::string& name) {
  IndexedImage image;
  std::string error;
  EXPECT_TRUE(ReadVgaPng(std::string(GOLDEN_DIR) + "/" + name, image, error)) << error;
  return image;
}

// In English from the command line: the menu and the information screen are the English golden
// screens, pixel for pixel, and the keys are the menu's own.
TEST_F(Playing, InEnglishTheMenuAndTheInformationScreenAreEnglish) {
  const IndexedImage menu = Golden("en/menu.png");
  const IndexedImage info = Golden("en/info.png");
  ASSERT_NO_FATAL_FAILURE(Launch({"--lang", "en"}));
  ASSERT_TRUE(WaitFor([&] { return ShowsGolden(Game(), menu); }, 15000ms))
      << "the English menu never showed";
  Type("i");
  ASSERT_TRUE(WaitFor([&] { return ShowsGolden(Game(), info); }, 2000ms))
      << "the English information screen never showed";
  Type("k");
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
}

// Without --lang the game speaks the environment's language, as gettext finds it; --lang still
// decides where given.
TEST_F(Playing, TheEnvironmentsLanguageUnlessTheCommandLineNamesOne) {
  const IndexedImage menu = Golden("en/menu.png");
  struct Case {
    std::vector<std::string> args;
    Env locale;
  };
  const std::vector<Case> cases = {
      {{}, {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr:en_GB"}}},
      {{"--lang", "en"}, {{"LANG", "de_DE.UTF-8"}}},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Launch(c.args, c.locale));
    ASSERT_TRUE(WaitFor([&] { return ShowsGolden(Game(), menu); }, 15000ms))
        << "the English menu never showed, " << c.locale.front().second;
    Type("k");
    EXPECT_EQ(game_->WaitExit(2000ms), 0);
  }
}

TEST_F(Playing, AMalformedFieldIsReportedOnTheConsoleOnly) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  Type("r\r");
  ASSERT_TRUE(WaitFor([&] { return game_->Stdout() == "Error at positon: 1\r\n"; }, 2000ms))
      << game_->Stdout();
  Type("k");
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
}

TEST_F(Playing, AMatchToASelfHitShowsTheBannerThenTheMenu) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  Type("z");
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 4000ms)) << "no turn began";
  // Straight up: the shell comes down on the shooter's own tank.
  Type(std::string(45, '8') + "\r");
  ASSERT_TRUE(WaitForScreen(ShowsFlight, 2000ms)) << "no flight";
  ASSERT_TRUE(WaitForScreen(ShowsBanner, 9000ms)) << "no banner";
  const auto bannerAt = Clock::now();
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 5000ms)) << "the menu did not follow";
  const long bannerMs = ElapsedMs(bannerAt);
  EXPECT_GT(bannerMs, 2700);
  EXPECT_LT(bannerMs, 3600);
  Type("k");
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
}

// The white speed value of the HUD, as a pattern of its lit pixels.
std::vector<bool> SpeedShown(const Image& game) {
  std::vector<bool> lit;
  for (int y = 16; y <= 23; ++y)
    for (int x = 90; x <= 128; ++x) lit.push_back(game.At(x, y) == kWhite);
  return lit;
}

TEST_F(Playing, TheComputerAtLevel3WinsAgainstAPersonWhoFallsShort) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu({"--computer", "2", "--level", "3"}));
  // Under gravity 50 a shell at 20 m/s comes down at most about 31 columns ahead, short of the
  // other tank wherever the tanks stand (at least 41 columns apart): the computer has to type its
  // speed up, by 5 m/s at least.
  Type("g50\rz");
  ASSERT_TRUE(WaitForScreen(ShowsAiming, 4000ms)) << "no turn began";
  // Player 1 slows to 10 m/s: the shell comes down 17 columns ahead, on no tank.
  Type(std::string(10, '7') + "\r");
  ASSERT_TRUE(WaitForScreen(ShowsFlight, 2000ms)) << "no flight";
  ASSERT_TRUE(WaitFor([&] { return !ShowsFlight(Game()) && ShowsAiming(Game()); }, 9000ms))
      << "the computer's turn never began";
  // Nobody touches the keyboard now: the computer types, and its speed changes on the HUD key by
  // key until its shell flies.
  std::vector<std::vector<bool>> speeds;
  const bool fired = WaitFor(
      [&] {
        const Image game = Game();
        if (ShowsFlight(game)) return true;
        const std::vector<bool> shown = SpeedShown(game);
        if (speeds.empty() || speeds.back() != shown) speeds.push_back(shown);
        return false;
      },
      15000ms);
  ASSERT_TRUE(fired) << "the computer never fired";
  EXPECT_GE(speeds.size(), 3u) << "the HUD showed the speed changing as it typed";
  ASSERT_TRUE(WaitForScreen(ShowsBanner, 20000ms)) << "the computer's shell did not hit";
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 5000ms)) << "the menu did not follow";
  Type("k");
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
}

// Quitting from outside: SIGTERM (255) or the window's close button (0) at a random moment of
// each screen, the program gone within 100 ms every time. The tries of a screen run side by side,
// each with its game in an X server of its own: most of a try is the game's own waiting (the
// logo and the title alone take seven seconds), which they then share. A sanitizer build, several
// times slower, tries fewer moments: each way of quitting twice on every screen.
enum class Stage { kLogo, kMenu, kFieldEdit, kAiming, kFlight, kBanner };
const char* const kStageNames[] = {"Logo", "Menu", "FieldEdit", "Aiming", "Flight", "Banner"};
#ifdef TRAJEKTON_E2E_SANITIZED
constexpr int kTriesPerStage = 4;
#else
constexpr int kTriesPerStage = 9;
#endif
// Looking at the screen four times less often than the other tests leaves the processors to the
// games beside: when a screen shows matters here only to within a random wait anyway.
constexpr auto kLookEvery = 40ms;

struct Tried {
  std::string failure;  // empty when all went well
  long quitMs = -1;     // from the request to the exit
};

// One try: the game brought to `stage`, then asked to quit at a random moment of it.
Tried TryQuitting(Stage stage, bool bySignal, unsigned seed) {
  XServer server;
  if (!server.ok()) return {"Xvfb did not start"};
  XClient client(server.display());
  if (!client.ok()) return {"no connection to Xvfb"};
  TempDir dir;
  GameProcess game(dir.path(), Env{{"DISPLAY", server.display()}, {"HOME", dir.path()}});
  const Window window = client.FindWindow(game.pid(), 10000ms);
  if (!window) return {"no window appeared"};
  client.Focus(window);
  const auto shows = [&](bool (*screen)(const Image&), milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      if (screen(client.CaptureGame(window))) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kLookEvery);
    }
  };
  const auto type = [&](const std::string& keys) {
    for (const char c : keys) {
      client.Key(c == '\r' ? XK_Return : static_cast<unsigned long>(c));
      std::this_thread::sleep_for(5ms);
    }
  };
  std::mt19937 random(seed);
  const auto within = [&](int maxMs) {
    std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(0, maxMs)(random)));
  };
  // From the menu into the first turn, past the "Fight" blink.
  const auto toAiming = [&] {
    if (!shows(ShowsMenu, 20000ms)) return false;
    type("z");
    return shows(ShowsAiming, 6000ms);
  };
  switch (stage) {
    case Stage::kLogo:
      if (!shows(ShowsLogo, 5000ms)) return {"no logo"};
      within(2500);
      break;
    case Stage::kMenu:
      if (!shows(ShowsMenu, 20000ms)) return {"no menu"};
      within(500);
      break;
    case Stage::kFieldEdit:
      if (!shows(ShowsMenu, 20000ms)) return {"no menu"};
      type("g1");
      within(500);
      break;
    case Stage::kAiming:
      if (!toAiming()) return {"no turn"};
      within(500);
      break;
    case Stage::kFlight:
      if (!toAiming()) return {"no turn"};
      type("\r");  // 45 degrees at 20 m/s: almost four seconds in the air
      if (!shows(ShowsFlight, 3000ms)) return {"no flight"};
      within(3000);
      break;
    case Stage::kBanner:
      if (!toAiming()) return {"no turn"};
      // 60 degrees at speed 0: the shell drops from the muzzle onto its own tank.
      type(std::string(15, '8') + std::string(20, '7') + "\r");
      if (!shows(ShowsBanner, 8000ms)) return {"no banner"};
      within(2500);
      break;
  }
  if (!game.Running()) return {"ended before it was asked to"};
  const auto asked = Clock::now();
  if (bySignal) {
    kill(game.pid(), SIGTERM);
  } else {
    client.Close(window);
  }
  const std::optional<int> code = game.WaitExit(3000ms);
  const long tookMs = ElapsedMs(asked);
  const std::string how = bySignal ? "SIGTERM" : "close";
  if (code != (bySignal ? kExitBreak : 0)) {
    return {how + ": exit code " + (code ? std::to_string(*code) : "none within 3 s"), tookMs};
  }
  if (tookMs >= 100 + kExitAllowanceMs)
    return {how + ": " + std::to_string(tookMs) + " ms", tookMs};
  if (!game.Stderr().empty()) return {how + ": " + game.Stderr(), tookMs};
  return {"", tookMs};
}

class QuitAnyMoment : public ::testing::TestWithParam<Stage> {};

TEST_P(QuitAnyMoment, EndsWithin100ms) {
  const Stage stage = GetParam();
  std::vector<std::future<Tried>> tries;
  for (int i = 0; i < kTriesPerStage; ++i) {
    const unsigned seed = static_cast<unsigned>(static_cast<int>(stage) * kTriesPerStage + i);
    tries.push_back(
        std::async(std::launch::async, TryQuitting, stage, i % 2 == 0, seed * 7919u + 17u));
  }
  long slowestMs = 0;
  for (int i = 0; i < kTriesPerStage; ++i) {
    const Tried tried = tries[i].get();
    EXPECT_EQ(tried.failure, "") << "try " << i << " during "
                                 << kStageNames[static_cast<int>(stage)];
    slowestMs = std::max(slowestMs, tried.quitMs);
  }
  RecordProperty("slowest_quit_ms", static_cast<int>(slowestMs));
}

INSTANTIATE_TEST_SUITE_P(Tries, QuitAnyMoment,
                         ::testing::Values(Stage::kLogo, Stage::kMenu, Stage::kFieldEdit,
                                           Stage::kAiming, Stage::kFlight, Stage::kBanner),
                         [](const ::testing::TestParamInfo<Stage>& info) {
                           return std::string(kStageNames[static_cast<int>(info.param)]);
                         });

}  // namespace
}  // namespace e2e
