// SPDX-License-Identifier: GPL-2.0-or-later
#include "opponent/strategy.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/radians.h"

namespace {

// Level 2's first misjudgement of the distance, as a share of it; and how much of its miss it
// corrects after seeing a landing.
constexpr double kFirstErrorMin = 0.03, kFirstErrorMax = 0.12;
constexpr double kMinJudgedDistancePx = 60.0;
constexpr double kCorrectionMin = 0.6, kCorrectionMax = 1.0;
// Level 1's first guess of the speed is off by up to this share; its first correction is this
// share of its speed, in whole metres a second, halved (down to the smallest) at each change of
// direction.
constexpr double kGuessError = 0.4;
constexpr double kFirstStepMin = 0.08, kFirstStepMax = 0.2;
constexpr double kSmallestStep = 0.2;
constexpr int kSelfHitEscapeTenths = 400;

// splitmix64: the opponent's dice, seeded apart from the game's generator, so the game's own
// random numbers stay exactly as they were.
uint64_t NextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double Uniform(uint64_t& state, double lo, double hi) {
  return lo + (hi - lo) * static_cast<double>(NextRandom(state) >> 11) * 0x1.0p-53;
}

int TenthsBetween(double from, double to) {
  return static_cast<int>(std::lround((to - from) * 10));
}

const ShotMemory* LastSeen(const OpponentMemory& memory) {
  for (auto it = memory.shots.rbegin(); it != memory.shots.rend(); ++it)
    if (it->seen) return &*it;
  return nullptr;
}

// Level 2: the fewest keys to where it believes the tank stands.
KeyPlan GoodPlayer(const Sight& sight, OpponentMemory& memory, int32_t& aimX) {
  const ShotMemory* last = LastSeen(memory);
  if (!last) {
    const double distance = std::max(
        std::abs(static_cast<double>(sight.opponentX) - sight.aim.tankX), kMinJudgedDistancePx);
    const double sign = NextRandom(memory.randomState) & 1 ? 1.0 : -1.0;
    memory.errorPx = sign * distance * Uniform(memory.randomState, kFirstErrorMin, kFirstErrorMax);
  } else if (last->landed) {
    // Where it came down against where the tank stood then: that much the other way.
    const double miss = static_cast<double>(last->landingX) - last->opponentX;
    memory.errorPx -= miss * Uniform(memory.randomState, kCorrectionMin, kCorrectionMax);
  }
  aimX = static_cast<int32_t>(std::lround(sight.opponentX + memory.errorPx));
  if (auto plan = FewestKeysToLand(sight, aimX)) return *plan;
  aimX = sight.opponentX;
  return BestShot(sight);
}

// Level 1: the barrel stays at what it points at (or 45 degrees towards the other tank when it
// points away or almost flat or straight up); only the speed is bracketed.
KeyPlan Beginner(const Sight& sight, OpponentMemory& memory) {
  const int towards = sight.opponentX >= sight.aim.tankX ? 1 : -1;
  int angleDeg = sight.aim.angleDeg;
  const double a = Radians(angleDeg);
  if ((std::cos(a) >= 0 ? 1 : -1) != towards || std::abs(std::sin(2 * a)) < 0.5)
    angleDeg = towards > 0 ? 45 : 135;
  const double distance =
      std::max(std::abs(static_cast<double>(sight.opponentX) - sight.aim.tankX), 1.0);

  // Only its last shot counts: short, more speed; long, less; each change of mind halves the
  // step, which starts at a rough share of the speed.
  double speed;
  uint64_t& dice = memory.randomState;
  const ShotMemory* last = LastSeen(memory);
  if (last && last->landed) {
    const int direction =
        (static_cast<double>(last->landingX) - last->opponentX) * towards < 0 ? 1 : -1;
    if (memory.beginnerStep <= 0) {
      memory.beginnerStep =
          std::max(1.0, std::round(sight.aim.speed * Uniform(dice, kFirstStepMin, kFirstStepMax)));
    } else if (direction != memory.beginnerDirection) {
      memory.beginnerStep = std::max(memory.beginnerStep / 2, kSmallestStep);
    }
    memory.beginnerDirection = direction;
    speed = sight.aim.speed + direction * memory.beginnerStep;
  } else {
    // A rough guess from the range over flat ground, v = sqrt(d g / sin 2a), in whole metres a
    // second.
    const double exact = std::sqrt(distance * std::max(sight.gravity, 0.0) /
                                   std::abs(std::sin(2 * Radians(angleDeg))));
    speed = sight.aim.speed +
            std::round(exact * Uniform(dice, 1 - kGuessError, 1 + kGuessError) - sight.aim.speed);
  }
  speed = std::clamp(speed, 0.0, kMaxSpeed);
  const std::string angleKeys = AngleKeys(sight.aim.angleDeg, angleDeg);
  int tenths = TenthsBetween(sight.aim.speed, speed);
  KeyPlan plan = PlanFor(sight, angleKeys + SpeedKeys(sight.aim.speed, tenths));
  if (HitsItself(plan, sight.opponentX)) {
    // Short enough to come down on itself: a little more speed carries it clear.
    for (int more = 1; more <= kSelfHitEscapeTenths && HitsItself(plan, sight.opponentX); ++more)
      plan = PlanFor(sight, angleKeys + SpeedKeys(sight.aim.speed, tenths + more));
    if (HitsItself(plan, sight.opponentX)) plan = BestShot(sight);
  }
  return plan;
}

}  // namespace

void ForgetMatch(OpponentMemory& memory) {
  memory.shots.clear();
  memory.errorPx = 0.0;
  memory.beginnerStep = 0.0;
  memory.beginnerDirection = 0;
}

KeyPlan DecideTurn(const Sight& sight, int level, OpponentMemory& memory) {
  int32_t aimX = sight.opponentX;
  KeyPlan plan;
  if (level <= 1) {
    plan = Beginner(sight, memory);
  } else if (level == 2) {
    plan = GoodPlayer(sight, memory, aimX);
  } else {
    plan = BestShot(sight);
  }
  // Whatever the level: never on itself while another shot reaches the other tank.
  if (HitsItself(plan, sight.opponentX)) {
    if (auto hit = FewestKeysToLand(sight, sight.opponentX)) plan = *hit;
  }
  memory.shots.push_back({plan.aim, aimX, sight.opponentX, false, false, 0});
  return plan;
}

void NoteLanding(OpponentMemory& memory, bool landed, int32_t landingX) {
  if (memory.shots.empty()) return;
  ShotMemory& shot = memory.shots.back();
  shot.seen = true;
  shot.landed = landed;
  shot.landingX = landingX;
}
