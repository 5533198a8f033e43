// SPDX-License-Identifier: GPL-2.0-or-later
// The three levels, each playing shots at a tank that stands still until one hits.

#include "opponent/strategy.h"

#include <gtest/gtest.h>

namespace {

// Plays whole series of shots against a standing target and checks how many each level needs.
// PlayOut asks DecideTurn for a plan, reports the landing through NoteLanding and starts the next
// shot from the aim that the last keys left. The OpponentMemory carries the seed and earlier
// landings from one shot to the next, so each series needs a fresh one. The remaining tests call
// the same functions directly for special positions.
struct Duel {
  int16_t ownX, opponentX;
  double gravity;
};

struct Outcome {
  int shots = 0;  // until the hit; 0 when none came within the limit
  int selfHits = 0;
};

Outcome PlayOut(const Duel& duel, int level, uint64_t seed, int maxShots) {
  Sight sight;
  // The barrel starts on the target's side, 45 degrees to the right or 135 to the left, and the
  // tank has no fuel.
  sight.aim = {duel.ownX < duel.opponentX ? int16_t{45} : int16_t{135}, 20.0, duel.ownX, 0};
  sight.opponentX = duel.opponentX;
  sight.gravity = duel.gravity;
  OpponentMemory memory;
  memory.randomState = seed;
  Outcome outcome;
  for (int shot = 1; shot <= maxShots; ++shot) {
    const KeyPlan plan = DecideTurn(sight, level, memory);
    outcome.selfHits += HitsItself(plan, sight.opponentX);
    // This must come before the next DecideTurn, so that the memory knows where the last shell
    // fell.
    NoteLanding(memory, plan.landing.end == FlightEnd::Landed, plan.landing.last.columnPx);
    if (plan.landing.end == FlightEnd::Landed &&
        InHitZone(plan.landing.last.columnPx, sight.opponentX)) {
      outcome.shots = shot;
      return outcome;
    }
    sight.aim = plan.aim;
  }
  return outcome;
}

// Both directions, distances from 42 to 570 columns and gravities from 1 to 999.
const Duel kDuels[] = {
    {100, 300, 9.81}, {400, 60, 9.81}, {220, 262, 9.81}, {30, 600, 9.81},
    {100, 300, 1},    {100, 300, 30},  {300, 120, 999},  {300, -100, 9.81},  // one off the screen
};

struct LevelCase {
  int level;
  int worstShots;  // a hit always comes within this many
};

TEST(Strategy, EveryLevelHitsInTimeAndNeverItself) {
  const LevelCase levels[] = {{3, 1}, {2, 6}, {1, 25}};
  for (const LevelCase& level : levels) {
    for (const Duel& duel : kDuels) {
      for (uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message()
                     << "level " << level.level << " " << duel.ownX << " -> " << duel.opponentX
                     << " g " << duel.gravity << " seed " << seed);
        const Outcome outcome = PlayOut(duel, level.level, seed, level.worstShots);
        EXPECT_GT(outcome.shots, 0);
        EXPECT_EQ(outcome.selfHits, 0);
      }
    }
  }
}

TEST(Strategy, TheLevelsDifferAsTheyShould) {
  // Over many starts: the best hits at once, the good player soon, the beginner later.
  double total[4] = {};
  int first[4] = {};
  for (const Duel& duel : kDuels)
    for (uint64_t seed = 1; seed <= 20; ++seed)
      for (int level = 1; level <= 3; ++level) {
        const Outcome outcome = PlayOut(duel, level, seed, 40);
        // A series without a hit would add 0 and look better than a quick one. The limit of 40
        // exceeds the 25 shots within which the test above demands a hit from level 1 on the same
        // duels and seeds.
        total[level] += outcome.shots;
        first[level] += outcome.shots == 1;
      }
  EXPECT_LT(total[3], total[2]);
  EXPECT_LT(total[2], total[1]);
  EXPECT_LT(first[1], first[2]);
}

TEST(Strategy, AShotStraightUpAtItselfIsNeverKept) {
  // It stands with the barrel straight up: as it stands, the shell would come down on itself.
  for (int level = 1; level <= 3; ++level) {
    Sight sight;
    sight.aim = {90, 20.0, 200, 0};
    sight.opponentX = 400;
    sight.gravity = 9.81;
    // Makes sure that firing without any key really is a hit on itself; otherwise the check below
    // would prove nothing.
    ASSERT_TRUE(HitsItself(PlanFor(sight, ""), sight.opponentX));
    OpponentMemory memory;
    memory.randomState = 7;
    const KeyPlan plan = DecideTurn(sight, level, memory);
    EXPECT_FALSE(HitsItself(plan, sight.opponentX)) << "level " << level << " " << plan.keys;
  }
}

TEST(Strategy, WithoutGravityEveryLevelFiresAShotThatEnds) {
  for (int level = 1; level <= 3; ++level) {
    Sight sight;
    sight.aim = {45, 20.0, 100, 0};
    sight.opponentX = 300;
    OpponentMemory memory;
    for (int shot = 0; shot < 3; ++shot) {
      const KeyPlan plan = DecideTurn(sight, level, memory);
      EXPECT_EQ(plan.landing.end, FlightEnd::Stopped) << "level " << level;
      // A stopped shell has not landed, so the memory is told false along with the column where it
      // ended.
      NoteLanding(memory, false, plan.landing.last.columnPx);
      sight.aim = plan.aim;
    }
  }
}

TEST(Strategy, ANewMatchForgetsTheLastOne) {
  OpponentMemory memory;
  memory.randomState = 3;
  Sight sight;
  sight.aim = {45, 20.0, 100, 0};
  sight.opponentX = 300;
  sight.gravity = 9.81;
  DecideTurn(sight, 2, memory);
  NoteLanding(memory, true, 280);
  // Shows that there is something to forget, and guards the access to shots[0].
  ASSERT_EQ(memory.shots.size(), 1u);
  EXPECT_TRUE(memory.shots[0].seen);
  ForgetMatch(memory);
  EXPECT_TRUE(memory.shots.empty());
  EXPECT_EQ(memory.errorPx, 0.0);
}

}  // namespace
