// SPDX-License-Identifier: GPL-2.0-or-later
#include "opponent/shot_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "game/radians.h"

namespace {

// Columns either side of a tank's centre where a landing counts as a hit.
constexpr int kHitReach = kHitHalfWidthPx - 1;
// Speeds of an angle's range that are followed through a whole flight, cheapest first, before the
// angle is given up: the shooter's own zone can lie inside the range.
constexpr int kCandidatesPerAngle = 16;
constexpr int kDriveStepPx = 40;  // how far it drives in one turn to get within reach
constexpr int kKeepApartPx = 40;  // never drives closer than this to the other tank
constexpr int64_t kBeyond = std::numeric_limits<int32_t>::max() + int64_t{1};

// +1 when the shell travels right (up to 90 degrees), -1 when left.
int Direction(int angleDeg) {
  return std::cos(Radians(angleDeg)) >= 0 ? 1 : -1;
}

// Speed keys in the order typed: the fewest presses for `tenths`, given how many whole steps down
// the game lets through from `fromSpeed` (a step of 1 needs at least 1 m/s).
struct SpeedSteps {
  int coarse = 0;  // presses of 9 (positive) or 7 (negative)
  int fine = 0;    // presses of 6 (positive) or 4 (negative)
  int Presses() const { return std::abs(coarse) + std::abs(fine); }
};

int CoarseStepsDownAllowed(double fromSpeed, int wanted) {
  if (fromSpeed >= wanted + 0.5) return wanted;  // clear of the limit, inexact sums or not
  Aim aim;
  aim.speed = fromSpeed;
  int n = 0;
  while (n < wanted && !(aim.speed < 1)) {
    aim = AimAfterKey(aim, '7', false);
    ++n;
  }
  return n;
}

SpeedSteps StepsFor(double fromSpeed, int tenths) {
  // Nearest whole step; a tie (five tenths left over) takes the smaller whole step.
  int coarse = tenths / 10;
  const int rest = tenths % 10;
  if (rest > 5) ++coarse;
  if (rest < -5) --coarse;
  if (coarse < 0) coarse = -CoarseStepsDownAllowed(fromSpeed, -coarse);
  return {coarse, tenths - 10 * coarse};
}

Aim AfterKeys(Aim aim, const std::string& keys, bool movementAllowed) {
  for (const char key : keys) aim = AimAfterKey(aim, static_cast<uint8_t>(key), movementAllowed);
  return aim;
}

// The speed `tenths` away, as the game's additions leave it.
double SpeedAfter(double fromSpeed, int tenths) {
  const SpeedSteps steps = StepsFor(fromSpeed, tenths);
  Aim aim;
  aim.speed = fromSpeed;
  for (int i = 0; i < std::abs(steps.coarse); ++i)
    aim = AimAfterKey(aim, steps.coarse > 0 ? '9' : '7', false);
  for (int i = 0; i < std::abs(steps.fine); ++i)
    aim = AimAfterKey(aim, steps.fine > 0 ? '6' : '4', false);
  return aim.speed;
}

// Where the shell comes down, measured along its direction of travel (the column times the
// direction), so that it grows with the speed; kBeyond when it passes `farAlong` (it can only go
// on from there) or would fly too long.
int64_t LandingAlong(const Shot& shot, int direction, int64_t farAlong) {
  int64_t steps = 0;
  const ShellLanding landing = FollowShell(shot, [&](const ShellPoint& p) {
    return ++steps <= kMaxFlightSteps && int64_t{direction} * p.columnPx <= farAlong;
  });
  if (landing.end != FlightEnd::Landed) return kBeyond;
  return int64_t{direction} * landing.last.columnPx;
}

// The speed changes, in tenths, that at most `presses` presses can make from `speed` within the
// game's speeds: each press changes the speed by 1 m/s at most.
std::pair<int, int> TenthsWithinPresses(double speed, int64_t presses) {
  const int tenthsMin = -static_cast<int>(std::lround(speed * 10));
  const int tenthsMax =
      std::max(0, static_cast<int>(std::lround((kMaxSpeed - std::min(speed, kMaxSpeed)) * 10)));
  return {static_cast<int>(std::max<int64_t>(tenthsMin, -10 * presses)),
          static_cast<int>(std::min<int64_t>(tenthsMax, 10 * presses))};
}

// The first speed change of [from, to) at which `reached` holds, or `to`: once it holds for a
// speed, it holds for every faster one. The bisection of std::ranges::partition_point over
// std::views::iota, which the browser build's standard library (libc++ 14) does not have.
int FirstReaching(int from, int to, const auto& reached) {
  int count = to - from;
  while (count > 0) {
    const int half = count / 2;
    if (reached(from + half)) {
      count = half;
    } else {
      from += half + 1;
      count -= half + 1;
    }
  }
  return from;
}

// The speed changes of [rangeMin, rangeMax] whose landing `along` lies within [lo, hi], as the
// lowest and the highest; nothing when there are none. The landing grows with the speed.
std::optional<std::pair<int, int>> TenthsLandingWithin(const auto& along, int rangeMin,
                                                       int rangeMax, int64_t lo, int64_t hi) {
  const auto past = [&](int tenths) { return along(tenths) > hi; };
  if (along(rangeMax) < lo || past(rangeMin)) return std::nullopt;
  const int lowest = FirstReaching(rangeMin, rangeMax, [&](int t) { return along(t) >= lo; });
  if (past(lowest)) return std::nullopt;
  // The zone is narrow in speed: gallop out from its start, then halve.
  int inside = lowest, step = 1;
  while (inside + step <= rangeMax && !past(inside + step)) {
    inside += step;
    step *= 2;
  }
  const int outside = std::min(inside + step, rangeMax + 1);
  return std::pair{lowest, FirstReaching(inside + 1, outside, past) - 1};
}

// Of the speed changes `lowest` to `highest` at `angleDeg`, the cheapest whose whole flight lands
// within the zone around `aimX` with fewer presses than `fewerThan`. Only the cheapest few are
// flown: the shooter's own zone can lie inside the range.
std::optional<KeyPlan> CheapestLanding(const Sight& sight, int32_t aimX, int angleDeg, int lowest,
                                       int highest, int fewerThan) {
  const Aim& from = sight.aim;
  const int anglePresses = std::abs(angleDeg - from.angleDeg);
  std::vector<std::pair<int, int>> byPresses;  // presses, tenths
  for (int tenths = lowest; tenths <= highest; ++tenths) {
    const int presses = anglePresses + StepsFor(from.speed, tenths).Presses();
    if (presses < fewerThan) byPresses.emplace_back(presses, tenths);
  }
  const size_t tries = std::min<size_t>(byPresses.size(), kCandidatesPerAngle);
  std::partial_sort(byPresses.begin(), byPresses.begin() + static_cast<ptrdiff_t>(tries),
                    byPresses.end());
  for (size_t i = 0; i < tries; ++i) {
    const int tenths = byPresses[i].second;
    KeyPlan plan =
        PlanFor(sight, AngleKeys(from.angleDeg, angleDeg) + SpeedKeys(from.speed, tenths));
    if (LandsAt(plan, aimX)) return plan;
  }
  return std::nullopt;
}

// The plan with the fewest presses, and fewer than `fewerThan`, that turns to `angleDeg` and lands
// within the zone around `aimX`; nothing when there is none.
std::optional<KeyPlan> FewestKeysAtAngle(const Sight& sight, int32_t aimX, int angleDeg,
                                         int fewerThan) {
  const Aim& from = sight.aim;
  // Only speeds that could still beat the best plan.
  const int64_t speedPresses = int64_t{fewerThan} - std::abs(angleDeg - from.angleDeg) - 1;
  if (speedPresses < 0) return std::nullopt;
  const auto [rangeMin, rangeMax] = TenthsWithinPresses(from.speed, speedPresses);
  // The zones along the direction of travel: the target's, and beyond both it and the shooter's
  // own the landing no longer matters.
  const int direction = Direction(angleDeg);
  const int64_t lo = direction > 0 ? aimX - kHitReach : -(int64_t{aimX} + kHitReach);
  const int64_t hi = direction > 0 ? aimX + kHitReach : -(int64_t{aimX} - kHitReach);
  const int64_t ownHi = direction > 0 ? from.tankX + kHitReach : -(from.tankX - kHitReach);
  const int64_t far = std::max(hi, ownHi);
  const auto along = [&](int tenths) {
    return LandingAlong(
        {static_cast<int16_t>(angleDeg), SpeedAfter(from.speed, tenths), sight.gravity, from.tankX},
        direction, far);
  };
  const auto tenths = TenthsLandingWithin(along, rangeMin, rangeMax, lo, hi);
  if (!tenths) return std::nullopt;
  return CheapestLanding(sight, aimX, angleDeg, tenths->first, tenths->second, fewerThan);
}

}  // namespace

std::string SpeedKeys(double fromSpeed, int tenths) {
  const SpeedSteps steps = StepsFor(fromSpeed, tenths);
  return std::string(static_cast<size_t>(std::abs(steps.coarse)), steps.coarse > 0 ? '9' : '7') +
         std::string(static_cast<size_t>(std::abs(steps.fine)), steps.fine > 0 ? '6' : '4');
}

std::string AngleKeys(int fromDeg, int toDeg) {
  return std::string(static_cast<size_t>(std::abs(toDeg - fromDeg)), toDeg > fromDeg ? '8' : '2');
}

KeyPlan PlanFor(const Sight& sight, const std::string& keys) {
  KeyPlan plan;
  plan.keys = keys + static_cast<char>(kFireKey);
  plan.aim = AfterKeys(sight.aim, keys, sight.movementAllowed);
  // Followed no longer than a flight that would be chosen, plus one step to tell it apart.
  int64_t steps = 0;
  plan.landing = FollowShell({plan.aim.angleDeg, plan.aim.speed, sight.gravity, plan.aim.tankX},
                             [&](const ShellPoint&) { return ++steps <= kMaxFlightSteps; });
  return plan;
}

bool LandsAt(const KeyPlan& plan, int32_t aimX) {
  if (plan.landing.end != FlightEnd::Landed) return false;
  const int32_t column = plan.landing.last.columnPx;
  // The aim may lie beyond the 16-bit columns only in theory; the zone is the game's.
  return InHitZone(column, static_cast<int16_t>(std::clamp<int32_t>(aimX, INT16_MIN, INT16_MAX))) &&
         !InHitZone(column, plan.aim.tankX);
}

bool HitsItself(const KeyPlan& plan, int16_t opponentX) {
  if (plan.landing.end != FlightEnd::Landed) return false;
  const int32_t column = plan.landing.last.columnPx;
  return InHitZone(column, plan.aim.tankX) && !InHitZone(column, opponentX);
}

std::optional<KeyPlan> FewestKeysToLand(const Sight& sight, int32_t aimX) {
  if (sight.gravity <= 0.0) return std::nullopt;  // nothing ever comes down
  const int fromDeg = sight.aim.angleDeg;
  std::optional<KeyPlan> best;
  int fewest = std::numeric_limits<int>::max();  // the best plan's presses
  const auto tryAngle = [&](int angleDeg) {
    if (auto plan = FewestKeysAtAngle(sight, aimX, angleDeg, fewest)) {
      fewest = plan->Presses();
      best = std::move(plan);
    }
  };
  // Outwards from the angle it has: an angle further off than the best plan so far cannot beat it.
  for (int turn = 0; turn <= 180 && turn < fewest; ++turn) {
    if (fromDeg + turn <= 180) tryAngle(fromDeg + turn);
    if (turn > 0 && fromDeg - turn >= 0 && turn < fewest) tryAngle(fromDeg - turn);
  }
  return best;
}

KeyPlan BestMiss(const Sight& sight, int32_t aimX) {
  const Aim& from = sight.aim;
  const int towards = aimX >= from.tankX ? 45 : 135;
  const int tenthsMin = -static_cast<int>(std::lround(from.speed * 10));
  std::vector<int> speeds = {0, tenthsMin};
  for (int tenths = 10; from.speed + tenths / 10.0 <= kMaxSpeed; tenths *= 2)
    speeds.push_back(tenths);
  std::optional<KeyPlan> best;
  double bestDistance = 0, bestMs = 0;
  for (const int angleDeg : {static_cast<int>(from.angleDeg), towards}) {
    for (const int tenths : speeds) {
      KeyPlan plan =
          PlanFor(sight, AngleKeys(from.angleDeg, angleDeg) + SpeedKeys(from.speed, tenths));
      if (HitsItself(plan, sight.opponentX) || plan.landing.end == FlightEnd::Abandoned) continue;
      const double distance = plan.landing.end == FlightEnd::Landed
                                  ? std::abs(static_cast<double>(plan.landing.last.columnPx) - aimX)
                                  : std::numeric_limits<double>::max();
      const double ms = static_cast<double>(plan.Presses()) * sight.keyIntervalMs +
                        static_cast<double>(plan.landing.steps) * sight.stepDelayMs;
      if (!best || distance < bestDistance || (distance == bestDistance && ms < bestMs)) {
        best = std::move(plan);
        bestDistance = distance;
        bestMs = ms;
      }
    }
  }
  // Every candidate came down on itself or flew too long: as it stands, straight into the ground
  // is not among them, so at least fire.
  return best ? *best : PlanFor(sight, "");
}

KeyPlan BestShot(const Sight& sight) {
  if (auto plan = FewestKeysToLand(sight, sight.opponentX)) return *plan;
  if (sight.gravity > 0.0 && sight.movementAllowed && sight.aim.fuel > 0) {
    // Closer by up to one drive step, never nearer than arm's length.
    const int gap = sight.opponentX - sight.aim.tankX;
    const int room = std::max(0, std::abs(gap) - kKeepApartPx);
    const int drive = std::min({room, kDriveStepPx, static_cast<int>(sight.aim.fuel)});
    if (drive > 0) {
      const std::string driveKeys(static_cast<size_t>(drive), gap > 0 ? '3' : '1');
      Sight moved = sight;
      moved.aim = AfterKeys(sight.aim, driveKeys, true);
      KeyPlan plan =
          FewestKeysToLand(moved, sight.opponentX).value_or(BestMiss(moved, sight.opponentX));
      plan.keys = driveKeys + plan.keys;
      return plan;
    }
  }
  return BestMiss(sight, sight.opponentX);
}
