// SPDX-License-Identifier: GPL-2.0-or-later
// What the page shows beside the game, followed from outside it: whether a match is on and whose
// aim the game waits for, for two people and against the computer.

#include "app/seat_watch.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flow_support.h"
#include "opponent/opponent_backend.h"

void PrintTo(const SeatView& v, std::ostream* os) {
  *os << (v.inMatch ? "match" : "menu") << ", aiming " << v.aimingPlayer << " at " << v.aim.angleDeg
      << " deg, " << v.aim.speedMps << " m/s, fuel " << v.aim.fuel;
}

namespace {

constexpr SeatView kMenu{false, 0, {}};
constexpr SeatView kMatchOnTheClock{true, 0, {}};  // the blink or a flight
constexpr SeatView kPlayer1{true, 1, {}};
constexpr SeatView kPlayer2{true, 2, {}};

// Whose turn the views tell, one after the other, their figures left out: a player's turn once,
// however many keys changed the aim in it.
std::vector<SeatView> Seats(const std::vector<SeatView>& views) {
  std::vector<SeatView> seats;
  for (SeatView view : views) {
    view.aim = {};
    if (seats.empty() || !(seats.back() == view)) seats.push_back(view);
  }
  return seats;
}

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
    if (view.aimingPlayer != 0) {
      // Both miss once, then player 1 leaves the match with K.
      backend.Type(shown.size() < 6 ? kShortShot : "k");
    } else if (view == kMenu) {
      backend.Type("k");  // quits from the menu
    }
  });
  ASSERT_EQ(RunProgramOn(watch), 0);
  EXPECT_EQ(Seats(shown), (std::vector<SeatView>{kMatchOnTheClock, kPlayer1, kMatchOnTheClock,
                                                 kPlayer2, kMatchOnTheClock, kPlayer1, kMenu}));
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
    if (view.aimingPlayer == 1) backend.Type(kShortShot);
    if (view == kMenu) backend.Type("k");
  });
  ASSERT_EQ(RunProgramOn(watch), 0);
  ASSERT_TRUE(game.hit);
  EXPECT_EQ(Seats(shown), (std::vector<SeatView>{kMatchOnTheClock, kPlayer1, kMatchOnTheClock,
                                                 kPlayer2, kMatchOnTheClock, kMenu}));
}

// The aiming player's figures, as the head-up display shows them, at every key that changes them:
// the angle up a degree, the speed up a tenth and down a whole m/s, a drive to the left that
// costs fuel; each view as the game holds the values at that wait.
TEST(SeatWatch, TellsTheAimAtEveryKey) {
  ScriptedBackend backend;
  backend.Type("z");
  const std::string keys = "8691";
  std::vector<SeatView> shown;
  SeatWatch watch(backend, [&](const SeatView& view) {
    shown.push_back(view);
    if (view.aimingPlayer == 0) {
      if (!view.inMatch) backend.Type("k");
      return;
    }
    EXPECT_EQ(view.aim, (AimFigures{game.angle, game.speed, game.fuel}));
    const size_t typed = std::count_if(shown.begin(), shown.end(),
                                       [](const SeatView& v) { return v.aimingPlayer != 0; }) -
                         1;
    backend.Type(typed < keys.size() ? keys.substr(typed, 1) : std::string("k"));
  });
  ASSERT_EQ(RunProgramOn(watch), 0);
  std::vector<AimFigures> aims;
  for (const SeatView& view : shown) {
    if (view.aimingPlayer == 1) aims.push_back(view.aim);
  }
  ASSERT_EQ(aims.size(), keys.size() + 1);
  const AimFigures& start = aims[0];
  EXPECT_GT(start.fuel, 0);
  EXPECT_EQ(aims[1], (AimFigures{start.angleDeg + 1, start.speedMps, start.fuel}));
  EXPECT_EQ(aims[2].angleDeg, start.angleDeg + 1);
  EXPECT_NEAR(aims[2].speedMps, start.speedMps + 0.1, 1e-9);
  EXPECT_NEAR(aims[3].speedMps, start.speedMps + 1.1, 1e-9);
  EXPECT_EQ(aims[4].fuel, start.fuel - 1);
}

}  // namespace
