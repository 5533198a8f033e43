// SPDX-License-Identifier: GPL-2.0-or-later
// The game on Wayland: weston as the compositor, itself a window of the test's X server. The
// waits sleep on the Wayland connection, the signal pipe and their deadline, as on X11: a key and a
// signal each end the program from its sleep.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "game_window.h"

namespace e2e {
namespace {

class OnWayland : public ::testing::Test {
 protected:
  // The game with only the Wayland compositor to go to: no DISPLAY. Each launch has an X server
  // and a compositor of its own: a compositor's window may go on showing the last game's logo
  // for a while after that game has gone, and a key typed then finds no client to go to. The X
  // server's keyboard focus follows the pointer, which stands in the compositor's window from
  // before it opens: the compositor has the keys from its start, and no focus moves while the
  // game runs (weston's X11 backend can drop its client's focus on such a move and not give it
  // back). Returns once the logo shows (a busy machine may take a while to start the game) and
  // the compositor has given the game the keyboard's focus, so that keys typed reach the game.
  std::unique_ptr<GameProcess> LaunchToLogo() {
    client_.reset();
    weston_.reset();
    server_ = std::make_unique<XServer>();
    if (!server_->ok()) ADD_FAILURE() << "Xvfb did not start";
    client_ = std::make_unique<XClient>(server_->display());
    if (HasFailure() || !client_->ok()) return nullptr;
    client_->MovePointer(640, 512);  // the middle of weston's 1280x1024 window
    EXPECT_TRUE(client_->FocusFollowsPointer());
    weston_ = std::make_unique<Weston>(*server_);
    if (!weston_->ok()) ADD_FAILURE() << "weston did not start";
    if (HasFailure()) return nullptr;
    Env env = weston_->ClientEnv();
    env.emplace_back("HOME", dir_.path());
    auto game = std::make_unique<GameProcess>(dir_.path(), env);
    const Window compositor = client_->FindAnyWindow(5000ms);
    EXPECT_NE(compositor, 0u) << "weston shows no window";
    EXPECT_TRUE(
        WaitFor([&] { return Find(client_->Capture(compositor), kMagenta).count > 200; }, 15000ms))
        << "no logo; exit " << game->WaitExit(0ms).value_or(-1) << ": " << game->Stderr();
    EXPECT_TRUE(WaitFor([&] { return weston_->KeyboardFocusOn("trajekton"); }, 15000ms))
        << "weston never gave the game the keyboard; its log:\n"
        << weston_->FocusLog();
    return game;
  }

  // Owned in this order so that the game goes first and the server last.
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

// An online ending nobody chose, with only the compositor to show its box on: SDL shows its box
// there through zenity, and where there is none it shows nothing and the program ends by itself,
// with its line on standard error.
TEST_F(OnWayland, AGuestThatCannotReachItsHostEndsWithItsLineAndNeverHangs) {
  server_ = std::make_unique<XServer>();
  ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
  weston_ = std::make_unique<Weston>(*server_);
  ASSERT_TRUE(weston_->ok()) << "weston did not start";
  if (access("/usr/bin/zenity", X_OK) == 0) GTEST_SKIP() << "zenity would show a box to answer";
  Env env = weston_->ClientEnv();
  env.emplace_back("HOME", dir_.path());
  GameProcess guest(dir_.path(), env, {"--join", "ws://127.0.0.1:1/k3m9x2qa"});
  EXPECT_EQ(guest.WaitExit(15000ms + milliseconds(kExitAllowanceMs)), 7);
  EXPECT_EQ(guest.Stderr(),
            "trajekton: cannot connect to http://127.0.0.1:1/k3m9x2qa: the connection was refused "
            "(nothing listens there)\n");
}

}  // namespace
}  // namespace e2e
