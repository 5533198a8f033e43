// SPDX-License-Identifier: GPL-2.0-or-later
// The computer's aim: keys planned with the game's own aiming arithmetic and shell path.

#include "opponent/shot_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

Sight SightOf(int16_t ownX, int16_t opponentX, double gravity, int16_t angleDeg = 45,
              double speed = 20.0, int16_t fuel = 0, bool movementAllowed = false) {
  Sight sight;
  sight.aim = {angleDeg, speed, ownX, fuel};
  sight.opponentX = opponentX;
  sight.gravity = gravity;
  sight.movementAllowed = movementAllowed;
  return sight;
}

// The keys as the game would take them, one by one, and the shell as the game would fly it.
ShellLanding Fire(const Sight& sight, const std::string& keys, Aim& aim) {
  aim = sight.aim;
  for (const char key : keys) {
    if (key == '\r') break;
    aim = AimAfterKey(aim, static_cast<uint8_t>(key), sight.movementAllowed);
  }
  return FollowShell({aim.angleDeg, aim.speed, sight.gravity, aim.tankX});
}

bool Hits(const Sight& sight, const std::string& keys) {
  Aim aim;
  const ShellLanding landing = Fire(sight, keys, aim);
  return landing.end == FlightEnd::Landed && InHitZone(landing.last.columnPx, sight.opponentX) &&
         !InHitZone(landing.last.columnPx, aim.tankX);
}

TEST(SpeedKeys, FewestPressesWithinTheGamesLimits) {
  struct Case {
    double from;
    int tenths;
    std::string keys;
  };
  const Case cases[] = {
      {20, 0, ""},
      {20, 15, "966666"},  // five tenths over: the smaller whole step
      {20, 16, "994444"},
      {20, -3, "444"},
      {20, -195, std::string(19, '7') + "44444"},  // 19 whole steps, then five tenths
      {0.7, -7, "4444444"},                        // below 1 m/s the step of 1 does nothing
      {2.5, -22, "7744"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.tenths);
    EXPECT_EQ(SpeedKeys(c.from, c.tenths), c.keys);
  }
  EXPECT_EQ(AngleKeys(45, 48), "888");
  EXPECT_EQ(AngleKeys(135, 133), "22");
}

struct ReachCase {
  int16_t ownX, opponentX;
  double gravity;
  int16_t angleDeg;
};

TEST(FewestKeysToLand, HitsReachableTargetsUnderEveryGravity) {
  const ReachCase cases[] = {
      {100, 300, 9.81, 45}, {300, 100, 9.81, 135},  {50, 450, 9.81, 45}, {200, 241, 9.81, 45},
      {100, 300, 1, 45},    {100, 300, 5, 45},      {100, 300, 50, 45},  {100, 300, 200, 45},
      {40, 600, 999, 45},   {300, -150, 9.81, 135},  // the other tank off the screen
      {300, 900, 20, 45},   {100, 300, 9.81, 90},    // straight up at the start
  };
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ownX << " -> " << c.opponentX << " g " << c.gravity);
    const Sight sight = SightOf(c.ownX, c.opponentX, c.gravity, c.angleDeg);
    const auto plan = FewestKeysToLand(sight, sight.opponentX);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->keys.back(), '\r');
    EXPECT_TRUE(Hits(sight, plan->keys)) << plan->keys;
    EXPECT_LE(plan->landing.steps, kMaxFlightSteps);
  }
}

// Every combination of fewer presses (angle one way, whole and tenth steps each one way) misses.
TEST(FewestKeysToLand, NoShorterKeysHit) {
  const ReachCase cases[] = {
      {100, 170, 9.81, 45}, {100, 300, 9.81, 45}, {400, 250, 20, 135}, {200, 330, 3, 60}};
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ownX << " -> " << c.opponentX << " g " << c.gravity);
    const Sight sight = SightOf(c.ownX, c.opponentX, c.gravity, c.angleDeg);
    const auto plan = FewestKeysToLand(sight, sight.opponentX);
    ASSERT_TRUE(plan.has_value());
    const int best = plan->Presses();
    ASSERT_LE(best, 30) << "the case is meant to be searched exhaustively";
    for (int turn = -best; turn <= best; ++turn)
      for (int coarse = -best; coarse <= best; ++coarse)
        for (int fine = -best; fine <= best; ++fine) {
          if (std::abs(turn) + std::abs(coarse) + std::abs(fine) >= best) continue;
          const std::string keys = AngleKeys(c.angleDeg, c.angleDeg + turn) +
                                   std::string(std::abs(coarse), coarse > 0 ? '9' : '7') +
                                   std::string(std::abs(fine), fine > 0 ? '6' : '4');
          ASSERT_FALSE(Hits(sight, keys)) << keys << " beats " << plan->keys;
        }
  }
}

TEST(FewestKeysToLand, NeverOnItself) {
  // Aiming at a column just beside its own tank: only the part of that zone outside its own.
  const Sight sight = SightOf(200, 400, 9.81);
  for (const int32_t aimX : {206, 212, 190}) {
    SCOPED_TRACE(aimX);
    const auto plan = FewestKeysToLand(sight, aimX);
    ASSERT_TRUE(plan.has_value());
    EXPECT_FALSE(InHitZone(plan->landing.last.columnPx, 200));
    EXPECT_TRUE(InHitZone(plan->landing.last.columnPx, static_cast<int16_t>(aimX)));
  }
}

TEST(FewestKeysToLand, NothingReachesWithoutGravityOrFarBeyond) {
  EXPECT_FALSE(FewestKeysToLand(SightOf(100, 300, 0), 300).has_value());
  EXPECT_FALSE(FewestKeysToLand(SightOf(100, 30000, 999), 30000).has_value());
}

TEST(BestShot, WithoutGravityFiresTheSoonestEndingShot) {
  const Sight sight = SightOf(100, 300, 0);
  const KeyPlan plan = BestShot(sight);
  EXPECT_EQ(plan.landing.end, FlightEnd::Stopped);
  // Typing the speed down to 0.0 (twenty presses) beats a 20 m/s shell crossing the screen.
  const double ms = plan.Presses() * 70.0 + static_cast<double>(plan.landing.steps) * 20;
  const KeyPlan asItStands = PlanFor(sight, "");
  EXPECT_LT(ms, static_cast<double>(asItStands.landing.steps) * 20);
}

TEST(BestShot, DrivesTowardsATargetOutOfReachWhenFuelAllows) {
  // Under gravity 999 a target 1060 columns away needs more than 1000 m/s: out of reach from here,
  // within reach 40 columns closer.
  Sight sight = SightOf(0, 1060, 999, 45, 20, 50, true);
  ASSERT_FALSE(FewestKeysToLand(sight, 1060).has_value());
  const KeyPlan driving = BestShot(sight);
  EXPECT_EQ(driving.keys.substr(0, 40), std::string(40, '3'));
  EXPECT_EQ(driving.aim.tankX, 40);
  EXPECT_EQ(driving.aim.fuel, 10);
  EXPECT_TRUE(Hits(sight, driving.keys)) << "from 40 columns closer it reaches";
  // No fuel, or no driving allowed: the closest miss from where it stands, never on itself.
  for (const auto& [fuel, allowed] : {std::pair<int16_t, bool>{0, true}, {50, false}}) {
    sight.aim.fuel = fuel;
    sight.movementAllowed = allowed;
    const KeyPlan plan = BestShot(sight);
    EXPECT_EQ(plan.aim.tankX, 0);
    EXPECT_EQ(plan.landing.end, FlightEnd::Landed);
    EXPECT_FALSE(InHitZone(plan.landing.last.columnPx, 0));
    EXPECT_GT(plan.landing.last.columnPx, 300) << "it comes as close as it can";
  }
}

}  // namespace
