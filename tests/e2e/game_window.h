// SPDX-License-Identifier: GPL-2.0-or-later
// What the e2e tests look for on the game's screens, and a fixture that runs the game in an X
// server of its own.
#pragma once

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "x_harness.h"

namespace e2e {

using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr int kExitBreak = 255;
constexpr uint32_t kWhite = 0xFFFFFF;

// A sanitizer build of the game searches its whole heap for leaks as it exits, which takes time
// of its own: the limits on how fast the program ends are the real build's, and the sanitizer
// build has this much more.
#ifdef TRAJEKTON_E2E_SANITIZED
constexpr long kExitAllowanceMs = 2500;
#else
constexpr long kExitAllowanceMs = 0;
#endif

// Where and how much of one colour a picture holds.
struct Blob {
  int count = 0;
  double x = 0;
  double y = 0;
};

inline Blob Find(const Image& image, uint32_t colour) {
  Blob blob;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) != colour) continue;
      ++blob.count;
      blob.x += x;
      blob.y += y;
    }
  }
  if (blob.count) {
    blob.x /= blob.count;
    blob.y /= blob.count;
  }
  return blob;
}

// Enough of `colour` centred within 30 pixels of (x, y): the word drawn there.
inline bool ShowsAround(const Image& image, uint32_t colour, int x, int y, int minCount = 200) {
  const Blob b = Find(image, colour);
  return b.count >= minCount && std::abs(b.x - x) < 30 && std::abs(b.y - y) < 30;
}

inline bool ShowsLogo(const Image& game) {
  return ShowsAround(game, kMagenta, 320, 100);
}
inline bool ShowsTitle(const Image& game) {
  return ShowsAround(game, kRed, 320, 120);
}
// The settings menu: its light red hotkey letters stand in a column at x = 50.
inline bool ShowsMenu(const Image& game) {
  const Blob hotkeys = Find(game, kLightRed);
  return hotkeys.count >= 20 && std::abs(hotkeys.x - 54) < 8 && hotkeys.y > 40 && hotkeys.y < 140;
}

// The angle and the speed in white at x = 90 (the blink before the first turn shows only the fuel
// and the gravity) and the green ground line: a turn is waiting for keys.
inline bool ShowsAiming(const Image& game) {
  int white = 0;
  for (int y = 6; y <= 23; ++y)
    for (int x = 90; x <= 128; ++x) white += game.At(x, y) == kWhite;
  int ground = 0;
  for (int x = 0; x < kGameWidth; ++x) ground += game.At(x, 460) == 0x00AA00;
  return white > 20 && ground > 600 && Find(game, 0x555555).count + Find(game, 0x0000AA).count > 0;
}
// "Zásah" in yellow over the middle of the battlefield.
inline bool ShowsBanner(const Image& game) {
  return ShowsAround(game, 0xFFFF55, 320, 240, 300) && Find(game, 0x00AA00).count > 500;
}
// The "Cekej" label at the top right: a shell is in the air.
inline bool ShowsFlight(const Image& game) {
  int lit = 0;
  for (int y = 6; y <= 13; ++y)
    for (int x = 580; x < 620; ++x) lit += game.At(x, y) != kBlack;
  return lit > 20;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A recording's checkpoint lines: one for each turn that has ended.
inline std::vector<std::string> CheckpointLines(const std::string& recording) {
  std::vector<std::string> lines;
  std::istringstream in(recording);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("checkpoint ", 0) == 0) lines.push_back(line);
  return lines;
}

inline long ElapsedMs(Clock::time_point from) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - from).count());
}

class GameWindow : public ::testing::Test {
 protected:
  // The X server's screen, "WIDTHxHEIGHTxDEPTH".
  virtual std::string ScreenSize() const { return "1280x1024x24"; }

  // Whether a window manager runs (enough of one for fullscreen).
  virtual bool ManagesWindows() const { return false; }

  void SetUp() override {
    server_ = std::make_unique<XServer>(ScreenSize());
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    if (ManagesWindows()) {
      windowManager_ = std::make_unique<MiniWindowManager>(server_->display());
      ASSERT_TRUE(windowManager_->ok());
    }
    client_ = std::make_unique<XClient>(server_->display());
    ASSERT_TRUE(client_->ok());
  }

  // `locale`: the environment's locale variables, none unless given.
  void Launch(const std::vector<std::string>& args = {}, const Env& locale = {}) {
    // A home of its own: without a Pictures folder there, screenshots land in the current
    // directory, the test's, and never in the pictures of whoever runs the tests.
    Env env{{"DISPLAY", server_->display()}, {"HOME", dir_.path()}};
    env.insert(env.end(), locale.begin(), locale.end());
    game_ = std::make_unique<GameProcess>(dir_.path(), env, args);
    window_ = client_->FindWindow(game_->pid(), 5000ms);
    ASSERT_NE(window_, 0u) << "no window appeared";
    client_->Focus(window_);
  }

  Image Game() { return client_->CaptureGame(window_); }

  bool WaitForScreen(bool (*shows)(const Image&), milliseconds timeout) {
    return WaitFor([&] { return shows(Game()); }, timeout);
  }

  void LaunchToMenu(const std::vector<std::string>& args = {}) {
    ASSERT_NO_FATAL_FAILURE(Launch(args));
    ASSERT_TRUE(WaitForScreen(ShowsMenu, 15000ms)) << "the menu never showed";
  }

  std::vector<std::string> Screenshots() const {
    std::vector<std::string> pngs;
    for (const std::string& f : dir_.Files()) {
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".png") == 0) pngs.push_back(f);
    }
    return pngs;
  }

  // Owned in this order so that the game goes first and the server last.
  std::unique_ptr<XServer> server_;
  std::unique_ptr<MiniWindowManager> windowManager_;
  TempDir dir_;
  std::unique_ptr<XClient> client_;
  std::unique_ptr<GameProcess> game_;
  Window window_ = 0;
};
// A screen the game starts on, for tests run on several: the X server's screen and the size
// the test expects the window to take there.
struct ScreenCase {
  const char* screen;  // "WIDTHxHEIGHTxDEPTH"
  int width;
  int height;
};

inline void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.screen;
}

// A case's name in the test's: "Screen" and the screen's size, e.g. "Screen800x600".
inline std::string ScreenCaseName(const ::testing::TestParamInfo<ScreenCase>& info) {
  const std::string screen = info.param.screen;
  return "Screen" + screen.substr(0, screen.rfind('x'));
}

// The game in an X server with the case's screen.
class OnScreen : public GameWindow, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  std::string ScreenSize() const override { return GetParam().screen; }
};

class Playing : public GameWindow {
 protected:
  // Keys one by one, as a player types them: the PC's type-ahead holds only 15.
  void Type(const std::string& keys) {
    for (const char c : keys) {
      client_->Key(c == '\r' ? XK_Return : static_cast<unsigned long>(c));
      std::this_thread::sleep_for(5ms);
    }
  }
};

}  // namespace e2e
