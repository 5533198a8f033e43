// SPDX-License-Identifier: GPL-2.0-or-later
// What the page shows beside the game, followed from outside it: whether a match is on and whose
// aim the game waits for, for two people and against the computer.

#include "app/seat_watch.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flow_support.h"
#include "opponent/opponent_backend.h"

void PrintTo(const SeatView& v, std::ostream* os) {
  *os << (v.inMatch ? "match" : "menu") << ", aiming " << v.aimingPlayer;
}

namespace {

constexpr SeatView kMenu{false, 0};
constexpr SeatView kMatchOnTheClock{true, 0};  // the blink or a flight
constexpr SeatView kPlayer1{true, 1};
constexpr SeatView kPlayer2{true, 2};

// A shot at 10 m/s comes down about 25 columns ahead, where no tank can stand.
const std::string kShortShot = std::string(10, '7') + "\r";

// Each player aims when the page would say it is their turn: the keys are typed at the very wait
// the view changed at, so every turn waits for its player.
TEST(SeatWatch, FollowsTwoPeopleTurnByTurnAndBackToTheMenu) {
  ScriptedBackend backend;
  backend.Type("z");
  std::vector<SeatView> shown;
  SeatWatch watch(backend, [&](const SeatView& view) {
    shown.push_back(view);
    if (view == kPlayer1 || view == kPlayer2) {
      // Both miss once, then player 1 leaves the match with K.
      backend.Type(shown.size() < 6 ? kShortShot : "k");
    } else if (view == kMenu) {
      backend.Type("k");  // quits from the menu
    }
  });
  ASSERT_EQ(RunProgramOn(watch), 0);
  EXPECT_EQ(shown, (std::vector<SeatView>{kMatchOnTheClock, kPlayer1, kMatchOnTheClock, kPlayer2,
                                          kMatchOnTheClock, kPlayer1, kMenu}));
}

// Around the computer, the watch sees the game wait for player 2 while the computer types; the
// computer's shot ends the match with its banner.
TEST(SeatWatch, ShowsTheComputersTurnAndTheEndOfAMatchByAHit) {
  ScriptedBackend backend;
  backend.Type("z");
  OpponentSettings settings;
  settings.players[2] = true;
  settings.level = 3;  // hits with its first shot whenever it can
  OpponentBackend computer(backend, settings);
  std::vector<SeatView> shown;
  SeatWatch watch(computer, [&](const SeatView& view) {
    shown.push_back(view);
    if (view == kPlayer1) backend.Type(kShortShot);
    if (view == kMenu) backend.Type("k");
  });
  ASSERT_EQ(RunProgramOn(watch), 0);
  ASSERT_TRUE(game.hit);
  EXPECT_EQ(shown, (std::vector<SeatView>{kMatchOnTheClock, kPlayer1, kMatchOnTheClock, kPlayer2,
                                          kMatchOnTheClock, kMenu}));
}

}  // namespace
