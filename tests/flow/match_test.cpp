// SPDX-License-Identifier: GPL-2.0-or-later
// Whole matches: from the menu's "z" through aiming, flights and the hit banner back to the menu.

#include <algorithm>
#include <optional>
#include <string>

#include "flow_support.h"
#include "game/duel.h"
#include "platform/clock.h"
#include "platform/kamenicky.h"
#include "support/convert.h"

namespace {

std::string Repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

// Keys from the menu on; "k" leaves a match, and "k" again quits from the menu.
class MatchRun : public ProgramRun {
 protected:
  void Keys(const std::string& keys) { backend.Type(keys); }
};

TEST_F(MatchRun, SelfHitAfterDrivingEndsWithTheBannerAndTheFuelLeft) {
  Keys("z" + Repeat('1', 10) + Repeat('8', 45) + "\r");
  Keys("k");  // typed during the flight: waits for the menu
  const MatchScreen match;
  const Stencil banner = BigWordStencil(320, 240, Kam("Zásah"));
  std::optional<int> startX;
  TimeNs bannerFrom = -1, bannerTo = -1;
  backend.onWait = [&] {
    const Picture f = Snapshot();
    // Where the tank stands while "Fight" blinks, before any key is taken.
    if (!startX && match.FightColour(f)) startX = TankColumn(f, kPlayer1Colour).value_or(-1);
    if (ColourOf(f, banner) == 14) {
      if (bannerFrom < 0) bannerFrom = backend.Now();
      bannerTo = backend.Now();
    }
  };
  ASSERT_EQ(Run(), 0);
  ASSERT_TRUE(startX);
  EXPECT_TRUE(game.hit);
  EXPECT_EQ(game.activePlayer, 2) << "the turn was handed over before the hit test";
  EXPECT_EQ(game.players[1].tankX, *startX - 10);
  EXPECT_EQ(game.players[1].angle, 90);
  EXPECT_EQ(game.players[1].fuel, 40);
  EXPECT_EQ(game.fuel, 40);
  EXPECT_GE(bannerFrom, 0) << "the yellow banner at the centre";
  EXPECT_GE(bannerTo - bannerFrom, Ms(2900));
  // The program ended in the menu, which shows the fuel the shooter had left.
  EXPECT_TRUE(ShowsText(Snapshot(), 186, 80, "40", 4));
}

TEST_F(MatchRun, TheNextMatchGivesBothTanksTheFuelTheQuitterHadLeft) {
  Keys("z" + Repeat('3', 5) + "k");  // player 1 drives 5 and leaves
  Keys("zk");                        // the next match: leave at once
  Keys("k");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(game.fuel, 45);
  EXPECT_EQ(game.players[1].fuel, 45);
  EXPECT_EQ(game.players[2].fuel, 45);
}

TEST_F(MatchRun, LeavingStoresNothingIntoThePlayersRecord) {
  Keys("z" + Repeat('8', 7) + Repeat('9', 3) + "k");
  Keys("k");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(game.angle, 52);
  EXPECT_EQ(game.speed, 23.0);
  EXPECT_EQ(game.players[1].angle, 45);
  EXPECT_EQ(game.players[1].speed, 20.0);
}

TEST_F(MatchRun, TheLeftArrowLeavesTheMatchAsTheQuitKey) {
  // Left arrow: 0, then scan code 75 ("K").
  Keys("z");
  backend.AddExtended(75);
  Keys("k");
  const MatchScreen match;
  int matchScreens = 0;
  backend.onWait = [&] { matchScreens += match.FightColour(Snapshot()) > 0; };
  ASSERT_EQ(Run(), 0);
  EXPECT_GT(matchScreens, 0);
  EXPECT_EQ(game.lastKey, 'k');
}

struct AimCase {
  const char* name;
  std::string setup;  // menu keys before "z"
  std::string keys;   // aiming keys, then the match is left
  int angle;
  double speed;
  int fuel;
  int driven;  // tankX change
};

TEST_F(MatchRun, AimingKeysStopAtTheirLimits) {
  const AimCase cases[] = {
      {"angle stops at 180", "", Repeat('8', 136), 180, 20.0, 50, 0},
      {"angle stops at 0", "", Repeat('2', 46), 0, 20.0, 50, 0},
      {"7 at exactly 1.0 gives 0.0, 4 at 0.0 nothing", "", Repeat('7', 20) + "4", 45, 0.0, 50, 0},
      {"7 at 0.5 does nothing", "", Repeat('7', 19) + "44444" + "7", 45,
       1.0 - 0.1 - 0.1 - 0.1 - 0.1 - 0.1, 50, 0},
      {"speed has no upper limit", "", Repeat('9', 100), 45, 120.0, 50, 0},
      {"driving costs one fuel a pixel", "", "111333", 45, 20.0, 44, 0},
      {"fuel 0 stops the tank", "", Repeat('1', 55), 45, 20.0, 0, -50},
      {"no movement: drive keys do nothing", "p", "1133", 45, 20.0, 50, 0},
      {"keys outside the table change nothing", "", "05x \t", 45, 20.0, 50, 0},
  };
  const MatchScreen match;
  for (const AimCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBackend b;
    b.Type(c.setup + "z" + c.keys + "k" + "k");
    std::optional<int> startX;
    b.onWait = [&] {
      const Picture f = Snapshot();
      if (!startX && match.FightColour(f)) startX = TankColumn(f, kPlayer1Colour).value_or(-1);
    };
    ASSERT_EQ(RunProgramOn(b), 0);
    ASSERT_TRUE(startX);
    EXPECT_EQ(game.angle, c.angle);
    EXPECT_EQ(game.speed, c.speed);
    EXPECT_EQ(game.fuel, c.fuel);
    EXPECT_EQ(game.tankX - *startX, c.driven);
  }
}

TEST_F(MatchRun, ATankDrivenOffTheScreenIsClippedAndKeepsItsColumn) {
  Keys("m999z" + Repeat('1', 400) + "k");
  Keys("k");
  ASSERT_EQ(Run(), 0);
  EXPECT_LT(game.tankX, -150);
  EXPECT_EQ(game.fuel, 599);
}

TEST_F(MatchRun, MatchStartPlacesBothTanksAndBlinksFightInColoursOneToEight) {
  const MatchScreen match;
  std::vector<int> fightColours;
  TimeNs blinkStart = -1, blinkEnd = -1;
  uint32_t blinkStartTick = 0, blinkEndTick = 0;
  Picture aiming;
  backend.onWait = [&] {
    if (!aiming.empty()) return;
    const Picture f = Snapshot();
    if (const int colour = match.FightColour(f)) {
      fightColours.push_back(colour);
      if (blinkStart < 0) {
        blinkStart = backend.Now();
        blinkStartTick = ReadTickCounter();
      }
    } else if (match.Aiming(f)) {
      blinkEnd = backend.Now();
      blinkEndTick = ReadTickCounter();
      aiming = f;
      Keys("kk");  // a player who leaves the match as soon as it is up, and then the program
    }
  };
  Keys("z");
  ASSERT_EQ(Run(), 0);
  ASSERT_FALSE(aiming.empty());
  const std::optional<int> tank1 = TankColumn(aiming, kPlayer1Colour);
  const std::optional<int> tank2 = TankColumn(aiming, kPlayer2Colour);
  ASSERT_TRUE(tank1 && tank2);
  EXPECT_GE(*tank1, 20);
  EXPECT_LE(*tank1, 219);
  EXPECT_GE(*tank2, 260);
  EXPECT_LE(*tank2, 459);
  ASSERT_FALSE(fightColours.empty());
  for (const int colour : fightColours) {
    EXPECT_GE(colour, 1);
    EXPECT_LE(colour, 8);
  }
  // Twenty passes of a tick each: a little over a second, from the first "Fight" to its erasure.
  EXPECT_EQ(blinkEndTick - blinkStartTick, 20u);
  EXPECT_GT(blinkEnd - blinkStart, Ms(950));
  EXPECT_LT(blinkEnd - blinkStart, Ms(1150));
}

TEST_F(MatchRun, TheHeadUpDisplayShowsLabelsAndValues) {
  Keys("z");
  const MatchScreen match;
  Picture aiming;
  backend.onWait = [&] {
    // The first pass of the aiming loop waits for a key: the screen is complete.
    const Picture f = Snapshot();
    if (aiming.empty() && match.Aiming(f)) aiming = f;
  };
  ASSERT_EQ(Run(), kExitScriptEnded);
  ASSERT_FALSE(aiming.empty());
  EXPECT_TRUE(ShowsText(aiming, 10, 20, "Rychlost:      m/s", 7));
  EXPECT_TRUE(ShowsText(aiming, 10, 30, "Paliva:", 7));
  EXPECT_TRUE(ShowsText(aiming, 90, 10, "45", 15));
  EXPECT_TRUE(ShowsText(aiming, 90, 20, "20.0", 15));
  EXPECT_TRUE(ShowsText(aiming, 90, 30, "50", 15));
  EXPECT_TRUE(ShowsText(aiming, 90, 40, "9.8", 15));
  // The ground line across the whole screen, the two tanks on it.
  for (int x = 0; x < kScreenWidth; x += 7) EXPECT_EQ(At(aiming, x, 460), 2) << x;
  EXPECT_EQ(At(aiming, game.players[1].tankX, 453), kPlayer1Colour);
  EXPECT_EQ(At(aiming, game.players[2].tankX, 453), kPlayer2Colour);
}

TEST_F(MatchRun, AThousandTurnsRunInALoopWithoutGrowingTheStack) {
  // Speed 0 drops each shell from the barrel tip, 10 or 11 columns beside its own tank: a miss.
  Keys("z" + Repeat('7', 20) + "\r" + Repeat('7', 20) + "\r" + Repeat('\r', 998) + "k");
  Keys("k");
  int turns = 0;
  double lastTime = -1;
  uintptr_t deepestAtTurn2 = 0, deepestLater = UINTPTR_MAX;
  backend.onWait = [&] {
    int marker = 0;
    const auto sp = reinterpret_cast<uintptr_t>(&marker);
    if (game.flightTime < lastTime) ++turns;
    lastTime = game.flightTime;
    if (turns == 2 && deepestAtTurn2 == 0) deepestAtTurn2 = sp;
    if (turns > 900) deepestLater = std::min(deepestLater, sp);
  };
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(game.hit);
  EXPECT_GT(turns, 990);
  ASSERT_NE(deepestAtTurn2, 0u);
  EXPECT_LE(deepestAtTurn2 - std::min(deepestAtTurn2, deepestLater), 4096u)
      << "each turn must not leave a frame on the stack";
}

TEST_F(MatchRun, SettingsSurviveMatches) {
  Keys("g5\rpsr7\r");
  for (int i = 0; i < 3; ++i) Keys("zk");
  Keys("k");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(game.gravity, 5.0);
  EXPECT_FALSE(game.movementAllowed);
  EXPECT_TRUE(game.traceStays);
  EXPECT_EQ(game.stepDelayMs, 7);
}

}  // namespace
