// SPDX-License-Identifier: GPL-2.0-or-later
// The game on Wayland: weston as the compositor, itself a window of the test's X server. The
// waits sleep on the Wayland connection, the signal pipe and their deadline, as on X11: a key and a
// signal each end the program from its sleep.

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "game_window.h"

namespace e2e {
namespace {

class OnWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<XServer>();
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    weston_ = std::make_unique<Weston>(*server_);
    ASSERT_TRUE(weston_->ok()) << "weston did not start";
    client_ = std::make_unique<XClient>(server_->display());
    ASSERT_TRUE(client_->ok());
  }

  // The game with only the Wayland compositor to go to: no DISPLAY. Returns once its logo shows
  // in the compositor's window (a busy machine may take a while to start it), which then has the
  // X server's focus, so that keys typed reach the game.
  std::unique_ptr<GameProcess> LaunchToLogo() {
    Env env = weston_->ClientEnv();
    env.emplace_back("HOME", dir_.path());
    auto game = std::make_unique<GameProcess>(dir_.path(), env);
    const Window compositor = client_->FindAnyWindow(5000ms);
    EXPECT_NE(compositor, 0u) << "weston shows no window";
    EXPECT_TRUE(
        WaitFor([&] { return Find(client_->Capture(compositor), kMagenta).count > 200; }, 15000ms))
        << "no logo; exit " << game->WaitExit(0ms).value_or(-1) << ": " << game->Stderr();
    client_->Focus(compositor);
    return game;
  }

  std::unique_ptr<XServer> server_;
  std::unique_ptr<Weston> weston_;
  TempDir dir_;
  std::unique_ptr<XClient> client_;
};

TEST_F(OnWayland, AKeyAndASignalEachEndTheProgramFromItsSleep) {
  // SIGTERM during the logo's three-second sleep.
  auto signalled = LaunchToLogo();
  ASSERT_FALSE(HasFailure());
  const auto sent = Clock::now();
  kill(signalled->pid(), SIGTERM);
  EXPECT_EQ(signalled->WaitExit(3000ms), kExitBreak);
  EXPECT_LT(ElapsedMs(sent), 500 + kExitAllowanceMs);
  EXPECT_EQ(signalled->Stderr(), "");

  // "k" typed during the logo waits for the menu, which it quits.
  auto typed = LaunchToLogo();
  ASSERT_FALSE(HasFailure());
  client_->Key(XK_k);
  EXPECT_EQ(typed->WaitExit(20000ms), 0);
  EXPECT_EQ(typed->Stderr(), "");
}

}  // namespace
}  // namespace e2e
