// SPDX-License-Identifier: GPL-2.0-or-later
// The window under faults from outside: descriptors closed at start, screens of odd depths and
// sizes, the display lost while playing, and a flood of input.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game_window.h"

namespace e2e {
namespace {

constexpr int kExitDisplayLost = 4;

// What a picture holds, for a failure's message: its colours and how many pixels of each.
std::string ColoursShown(const Image& image) {
  std::map<uint32_t, int> counts;
  for (const uint32_t p : image.pixels) ++counts[p];
  std::string text = std::to_string(image.width) + "x" + std::to_string(image.height) + ":";
  char entry[32];
  for (const auto& [colour, count] : counts) {
    std::snprintf(entry, sizeof entry, " %06X*%d", colour, count);
    text += entry;
  }
  return text;
}

// One line on standard error, naming the program.
void ExpectOneLineSayingWhy(const std::string& err) {
  EXPECT_EQ(err.rfind("trajekton: ", 0), 0u) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

struct ClosedCase {
  const char* name;
  std::vector<int> fds;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosedDescriptors : public GameWindow, public ::testing::WithParamInterface<ClosedCase> {};

// Launchers may start a program with any of its standard descriptors closed. The game still
// plays, and its console line (here the malformed field's) never goes into the X connection,
// which would end the program at once.
TEST_P(ClosedDescriptors, StartAndPlayWithTheConsoleLineKeptOutOfTheXConnection) {
  const std::vector<int>& fds = GetParam().fds;
  game_ = std::make_unique<GameProcess>(dir_.path(), Env{{"DISPLAY", server_->display()}},
                                        std::vector<std::string>{}, fds);
  window_ = client_->FindWindow(game_->pid(), 5000ms);
  ASSERT_NE(window_, 0u) << "no window appeared; exit code "
                         << game_->WaitExit(0ms).value_or(-1000);
  client_->Focus(window_);
  ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms));
  client_->Key(XK_r);
  client_->Key(XK_Return);
  const bool stdoutOpen = std::find(fds.begin(), fds.end(), 1) == fds.end();
  if (stdoutOpen) {
    EXPECT_TRUE(WaitFor([&] { return game_->Stdout() == "Error at positon: 1\r\n"; }, 2000ms));
  } else {
    usleep(300000);
  }
  EXPECT_TRUE(game_->Running());
  client_->Key(XK_k);
  EXPECT_EQ(game_->WaitExit(2000ms), 0);
}

INSTANTIATE_TEST_SUITE_P(Fds, ClosedDescriptors,
                         ::testing::Values(ClosedCase{"Input", {0}}, ClosedCase{"Output", {1}},
                                           ClosedCase{"Error", {2}}, ClosedCase{"All", {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<ClosedCase>& info) {
                           return std::string(info.param.name);
                         });

// Screens of depths whose pixels SDL's plain window surface cannot take (30) or takes through a
// stand-in (16): the logo shows, and the program ends cleanly, with nothing left unfreed.
class ScreenDepth : public GameWindow, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string ScreenSize() const override { return GetParam(); }
};

TEST_P(ScreenDepth, ShowsTheLogoAndEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  // SDL's renderer, where it stands in for the plain surface, takes a while to start.
  ASSERT_TRUE(WaitForScreen(ShowsLogo, 10000ms)) << "no logo; " << ColoursShown(Game());
  client_->Close(window_);
  EXPECT_EQ(game_->WaitExit(5000ms), 0);
  EXPECT_EQ(game_->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenDepth,
                         ::testing::Values("1280x1024x30", "1280x1024x16", "1280x1024x24"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           const std::string s = info.param;
                           return "Depth" + s.substr(s.rfind('x') + 1);
                         });

// An 8-bit screen offers nothing SDL can draw into: the program says so and ends with 1.
TEST(EightBitScreen, SaysWhyOnStandardErrorAndEndsWith1) {
  XServer server("640x480x8");
  ASSERT_TRUE(server.ok());
  TempDir dir;
  GameProcess game(dir.path(), Env{{"DISPLAY", server.display()}});
  EXPECT_EQ(game.WaitExit(10000ms), 1);
  EXPECT_EQ(game.Stdout(), "");
  ExpectOneLineSayingWhy(game.Stderr());
}

// A screen smaller than the picture: the window fits the screen, centred, and shows the logo
// shrunk.
class SmallScreen : public OnScreen {};

TEST_P(SmallScreen, WindowFitsCentredAndShowsTheLogo) {
  const ScreenCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Launch());
  const auto [width, height] = client_->Size(window_);
  EXPECT_LE(width, c.width);
  EXPECT_LE(height, c.height);
  EXPECT_TRUE(width == c.width || height == c.height) << width << "x" << height;
  const auto [x, y] = client_->Position(window_);
  EXPECT_NEAR(x, (c.width - width) / 2, 1);
  EXPECT_NEAR(y, (c.height - height) / 2, 1);
  EXPECT_TRUE(WaitFor([&] { return Find(client_->Capture(window_), kMagenta).count > 20; }, 3000ms))
      << "no logo";
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreen,
                         ::testing::Values(ScreenCase{"200x150x24", 200, 150},
                                           ScreenCase{"800x400x24", 800, 400}),
                         ScreenCaseName);

// Losing the display while playing is not "no display at start": its own exit code, and one
// line saying so instead of Xlib's messages.
TEST_F(GameWindow, ServerGoneWhilePlayingEndsWithItsOwnCodeAndOneLine) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  client_.reset();
  server_->Kill();
  EXPECT_EQ(game_->WaitExit(3000ms), kExitDisplayLost);
  ExpectOneLineSayingWhy(game_->Stderr());
}

TEST_F(GameWindow, WindowDestroyedByAnotherClientEndsWithItsOwnCodeAndOneLine) {
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  client_->Destroy(window_);
  EXPECT_EQ(game_->WaitExit(3000ms), kExitDisplayLost);
  ExpectOneLineSayingWhy(game_->Stderr());
}

// Thousands of keys at once, faster than anyone types: what the 15-key buffer cannot take is
// lost, as on the PC, and a close request right behind them is honoured at once, with memory
// hardly moving. How many of them wait at once depends on how often the game runs while they
// come; stopped meanwhile, as a busy machine may keep it, it finds all of them waiting.
//
// The limit on memory: the flood is some 15,000 events. Held at once in Xlib's queue (some 220
// bytes each) they would take over 3 MB; what the game lets in stays a few dozen. XCB alone may
// hold all of them for a moment, when a request's reply waits behind them (some 80 bytes each,
// 1.2 MB).
class Flood : public GameWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(Flood, NeitherDeafensTheWindowNorGrowsMemory) {
  constexpr int kKeys = 6000;
  const bool stopped = GetParam();
  ASSERT_NO_FATAL_FAILURE(LaunchToMenu());
  usleep(200000);
  const long restKb = PeakRssKb(game_->pid());
  if (stopped) {
    ASSERT_EQ(kill(game_->pid(), SIGSTOP), 0);
  }
  client_->Flood(kKeys);
  client_->Close(window_);
  if (stopped) {
    ASSERT_EQ(kill(game_->pid(), SIGCONT), 0);
  }
  const auto asked = Clock::now();
  long peakKb = restKb;
  while (game_->Running() && ElapsedMs(asked) < 30000) {
    peakKb = std::max(peakKb, PeakRssKb(game_->pid()));
    usleep(1000);
  }
  const long closeMs = ElapsedMs(asked);
  EXPECT_EQ(game_->WaitExit(0ms), 0);
  EXPECT_LT(closeMs, 100 + kExitAllowanceMs) << "from the close request to the exit";
#ifndef TRAJEKTON_E2E_SANITIZED
  // (A sanitizer build keeps freed memory aside for a while, so its memory says nothing here.)
  EXPECT_LT(peakKb - restKb, 2048) << "kB more than in the idle menu";
#endif
  RecordProperty("flood_close_ms", static_cast<int>(closeMs));
  RecordProperty("flood_memory_rise_kb", static_cast<int>(peakKb - restKb));
}

INSTANTIATE_TEST_SUITE_P(OfKeys, Flood, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WhileTheGameIsStopped"
                                                         : "WhileTheGameRuns");
                         });

}  // namespace
}  // namespace e2e
