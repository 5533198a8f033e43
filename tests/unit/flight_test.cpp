// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's flight and the hit test, on the real routines with a virtual clock.

#include "game/flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "game/explosion.h"
#include "game/game_state.h"
#include "game/turn_end.h"
#include "headless_machine.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/text.h"

namespace {

struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};

class FlightTest : public HeadlessMachineTest {
 protected:
  void SetUp() override {
    HeadlessMachineTest::SetUp();
    SetTextJustify(kLeftText, kCenterText);  // the text state a match runs in
    game = GameState{};
    game.gravity = 9.81;
    game.stepDelayMs = 20;
    game.activePlayer = 1;
    // Each flight step waits once with Delay: record the point it has just drawn.
    backend.onWait = [this] {
      if (game.flightTime > lastTime) path.push_back({game.shellX, game.shellY});
      lastTime = game.flightTime;
    };
  }
  void Aim(int angle, double speed, int16_t tankX) {
    game.angle = static_cast<int16_t>(angle);
    game.speed = speed;
    game.tankX = tankX;
  }
  bool Fly() {
    path.clear();
    lastTime = -1;
    return FlyShot();
  }
  int HighestRow() const {
    return std::min_element(path.begin(), path.end(), [](Point a, Point b) { return a.y < b.y; })
        ->y;
  }
  std::vector<Point> path;
  double lastTime = -1;
};

struct FlightCase {
  int angle;
  double speed;
  int tankX;
  Point first;
  int highestRow;
  size_t steps;
  Point last;
};

TEST_F(FlightTest, BallisticPathsFromTheBarrelTip) {
  const FlightCase cases[] = {
      {45, 20, 100, {110, 441}, 431, 196, {166, 460}},
      {135, 20, 400, {389, 441}, 431, 196, {333, 460}},
      {0, 20, 100, {115, 451}, 451, 68, {142, 460}},
      {90, 20, 300, {300, 436}, 416, 253, {300, 460}},
  };
  for (const FlightCase& c : cases) {
    SCOPED_TRACE(c.angle);
    Aim(c.angle, c.speed, static_cast<int16_t>(c.tankX));
    ASSERT_TRUE(Fly());
    ASSERT_EQ(path.size(), c.steps);
    EXPECT_EQ(path.front(), c.first);
    EXPECT_EQ(HighestRow(), c.highestRow);
    EXPECT_NEAR(path.back().x, c.last.x, c.angle == 90 ? 1 : 0);
    EXPECT_EQ(path.back().y, c.last.y);
    EXPECT_NEAR(game.flightTime, 0.02 * static_cast<double>(c.steps), 1e-9);
    EXPECT_EQ(game.pointX, path.back().x);
    EXPECT_EQ(game.pointY, path.back().y);
  }
  // Angle 60, speed 30: the last point is one row below the ground line.
  Aim(60, 30, 100);
  ASSERT_TRUE(Fly());
  EXPECT_EQ(path.back(), (Point{198, 461}));
}

TEST_F(FlightTest, EachStepWaitsTheStepDelay) {
  Aim(45, 20, 100);
  const TimeNs start = backend.Now();
  Fly();
  EXPECT_EQ(backend.Now() - start, 196 * Ms(20));
  game.stepDelayMs = 0;
  const TimeNs again = backend.Now();
  Fly();
  EXPECT_EQ(backend.Now(), again) << "a step delay of 0 does not wait";
}

TEST_F(FlightTest, TraceVanishesOrStaysDarkGrey) {
  // Vanishing: after the flight only the last point is lit, in yellow.
  Aim(45, 20, 100);
  game.traceStays = false;
  Fly();
  for (size_t i = 0; i + 1 < path.size(); ++i)
    if (path[i] != path.back()) {
      ASSERT_EQ(GetPixel(path[i].x, path[i].y), 0);
    }
  EXPECT_EQ(GetPixel(path.back().x, path.back().y), 14);
  // Staying: every earlier point dark grey; the first step drew the previous shot's last point
  // in the trace colour too.
  ClearDevice();
  game.traceStays = true;
  const Point previous = path.back();
  Aim(135, 20, 400);
  Fly();
  EXPECT_EQ(GetPixel(previous.x, previous.y), 8);
  for (size_t i = 0; i + 1 < path.size(); ++i)
    if (path[i] != path.back()) {
      ASSERT_EQ(GetPixel(path[i].x, path[i].y), 8);
    }
  EXPECT_EQ(GetPixel(path.back().x, path.back().y), 14);
}

TEST_F(FlightTest, TheFirstShotSincePowerOnRedrawsTheTopLeftCorner) {
  game.traceStays = true;
  Aim(45, 20, 100);
  Fly();
  EXPECT_EQ(GetPixel(0, 0), 8);
}

TEST_F(FlightTest, HitZoneIsSeventeenColumnsAroundEitherTank) {
  struct HitCase {
    int impactOffset;  // from the tank that is tested
    bool hit;
  };
  const HitCase cases[] = {{-9, false}, {-8, true}, {0, true}, {8, true}, {9, false}};
  for (const int tested : {1, 2}) {
    for (const HitCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "tank " << tested << " offset " << c.impactOffset);
      game.players[1].tankX = 100;
      game.players[2].tankX = 400;
      // A shell straight down from a speed-0 barrel at angle 0 lands at tankX + 15.
      Aim(0, 0, static_cast<int16_t>(game.players[tested].tankX + c.impactOffset - 15));
      game.travelX = 0;
      game.hit = false;
      CheckHit();
      EXPECT_EQ(game.hit, c.hit);
    }
  }
}

TEST_F(FlightTest, ShellLandingLeftOfTheScreenIsCutTowardZero) {
  // Impact at -3.7 counts as column -3: a tank at -11 (zone -19..-3) is hit, one at -12 is not.
  game.travelX = -18.7;
  Aim(0, 0, 0);
  game.players[1].tankX = -11;
  game.players[2].tankX = 300;
  CheckHit();
  EXPECT_TRUE(game.hit);
  game.hit = false;
  game.players[1].tankX = -12;
  CheckHit();
  EXPECT_FALSE(game.hit);
}

TEST_F(FlightTest, StraightUpHitsTheShooterItself) {
  game.players[1].tankX = 300;
  game.players[2].tankX = 500;
  game.players[1].angle = 90;
  game.players[1].speed = 20;
  Aim(90, 20, 300);
  game.fuel = 33;
  backend.Type("k");  // pressed during the banner: waits for the menu
  const TimeNs start = backend.Now();
  EndTurn();
  EXPECT_TRUE(game.hit);
  EXPECT_EQ(game.activePlayer, 2);
  EXPECT_EQ(game.players[1].fuel, 33);
  EXPECT_GE(backend.Now() - start, 253 * Ms(20) + Ms(2966)) << "flight, then 3 s of banner";
  ASSERT_TRUE(KeyPressed()) << "the key typed meanwhile is still waiting";
  EXPECT_EQ(ReadKey(), 'k');
  // The value boxes were cleared; the banner stands on the battlefield.
  for (int y = 5; y <= 33; ++y)
    for (int x = 90; x <= 128; ++x) ASSERT_EQ(GetPixel(x, y), 0);
}

TEST_F(FlightTest, AMissHandsTheTurnOverAndKeepsTheActiveCopies) {
  game.players[1].tankX = 100;
  game.players[2].tankX = 400;
  game.fuel = 12;
  game.activePlayer = 2;
  Aim(45, 20, 400);  // comes down at 466, far from both tanks
  EndTurn();
  EXPECT_FALSE(game.hit);
  EXPECT_EQ(game.activePlayer, 1);
  EXPECT_EQ(game.players[2].tankX, 400);
  EXPECT_EQ(game.players[2].fuel, 12);
  EXPECT_EQ(game.tankX, 400) << "the active copies are not reloaded by the hand-over";
}

// Mended faults of the old program.

TEST_F(FlightTest, WithoutGravityAFlightEndsOffTheScreenAsAMiss) {
  game.gravity = 0;
  for (const int angle : {0, 45, 90, 135, 180}) {
    SCOPED_TRACE(angle);
    Aim(angle, 50, 300);
    EXPECT_FALSE(Fly());
    const Point last = path.back();
    EXPECT_TRUE(last.x < 0 || last.x >= kScreenWidth || last.y < 0) << last.x << "," << last.y;
  }
  // A shell that cannot move ends after its first step: speed 0, or what is left of 20.1 after
  // twenty steps of 1 and one of 0.1 (1.4e-15 m/s, shown as 0.0).
  for (const double standing : {0.0, 20.1 - 20 * 1.0 - 0.1, 0.0499}) {
    Aim(90, standing, 300);
    EXPECT_FALSE(Fly()) << standing;
    EXPECT_EQ(path.size(), 1u) << standing;
  }
  // Straight up from above its own tank: the turn goes on as a miss.
  game.players[1].tankX = 300;
  game.players[2].tankX = 500;
  Aim(90, 20, 300);
  EndTurn();
  EXPECT_FALSE(game.hit);
  EXPECT_EQ(game.activePlayer, 2);
}

TEST_F(FlightTest, AnExtremeSpeedSaturatesInsteadOfOverflowing) {
  // Under the strongest gravity the menu allows these shells still come down, but beyond the
  // 32-bit range of the screen coordinates.
  game.gravity = 999;
  game.stepDelayMs = 0;
  Aim(45, 2e6, 100);
  ASSERT_TRUE(Fly());
  EXPECT_EQ(game.shellX, INT32_MAX);
  Aim(135, 2e6, 100);
  ASSERT_TRUE(Fly());
  EXPECT_EQ(game.shellX, INT32_MIN);
  Aim(90, 3e6, 100);
  ASSERT_TRUE(Fly());
  EXPECT_EQ(HighestRow(), 451 - 15 - INT32_MAX);
  EXPECT_NEAR(path.back().x, 100, 1);
}

TEST_F(FlightTest, AShellFarOffTheScreenLightsNoGhostPixels) {
  // Comes down at column 65668, which the 16-bit record holds as 132.
  game.gravity = 1;
  game.stepDelayMs = 0;
  game.traceStays = true;
  Aim(45, 256, 100);
  ASSERT_TRUE(Fly());
  EXPECT_EQ(game.shellX, 65668);
  EXPECT_EQ(game.pointX, 132);
  DrawExplosion(game.shellX, game.shellY);
  // Every lit pixel is a real point of the path (or the "Cekej" label at the top right).
  std::vector<bool> onPath(kScreenWidth * kScreenHeight, false);
  onPath[0] = true;  // the previous shot's point, (0, 0) since power-on, drawn in the trace colour
  for (const Point& p : path)
    if (p.x >= 0 && p.x < kScreenWidth && p.y >= 0 && p.y < kScreenHeight)
      onPath[p.y * kScreenWidth + p.x] = true;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      if (GetPixel(x, y) == 0 || (x >= 580 && y <= 15)) continue;
      ASSERT_TRUE(onPath[y * kScreenWidth + x])
          << "ghost pixel at " << x << "," << y << " colour " << GetPixel(x, y);
    }
}

}  // namespace
