// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/trajectory.h"

#include <cmath>

#include "game/duel.h"
#include "game/game_state.h"
#include "platform/screen.h"

namespace {

constexpr double kStepSeconds = 0.02;
constexpr double kLandingMarginPx = 9.0;    // below the pivot row: the ground line
constexpr double kSpeedShownAsZero = 0.05;  // FormatReal(speed, 2, 1) gives "0.0" below it

bool OffScreen(int32_t x, int32_t y) {
  return x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight;
}

int32_t Column(int16_t tankX, double travelX, double cosA) {
  return Trunc32((tankX + travelX) + kBarrelLengthPx * cosA);
}

std::optional<FlightEnd> EndAt(const Shot& shot, const ShellPoint& p, double sinA) {
  if (p.travelY < (0 - kBarrelLengthPx * sinA) - kLandingMarginPx) return FlightEnd::Landed;
  // MENDED(gravity-0): without gravity nothing comes down: a shell that left the screen, or
  // cannot move, would fly for ever. It ends there, as a miss. A speed that shows as 0.0 counts
  // as standing still: steps of 0.1 leave a residue such as 1.4e-15 m/s, which would take ages to
  // leave the screen.
  if (shot.gravity <= 0.0 && (shot.speed < kSpeedShownAsZero || OffScreen(p.columnPx, p.rowPx))) {
    return FlightEnd::Stopped;
  }
  return std::nullopt;
}

}  // namespace

ShellLanding FollowShell(const Shot& shot,
                         const std::function<bool(const ShellPoint&)>& eachPoint) {
  const double a = Radians(shot.angleDeg);
  const double cosA = std::cos(a), sinA = std::sin(a);
  ShellLanding landing;
  ShellPoint& p = landing.last;
  for (;;) {
    p.flightTime = p.flightTime + kStepSeconds;
    p.travelX = (shot.speed * p.flightTime) * cosA;
    p.travelY =
        (shot.speed * p.flightTime) * sinA - ((0.5 * shot.gravity) * p.flightTime) * p.flightTime;
    p.columnPx = Column(shot.tankX, p.travelX, cosA);
    p.rowPx = Saturate32(int64_t{kPivotRow} - Trunc32(kBarrelLengthPx * sinA) - Trunc32(p.travelY));
    ++landing.steps;
    if (eachPoint && !eachPoint(p)) {
      landing.end = FlightEnd::Abandoned;
      return landing;
    }
    if (const std::optional<FlightEnd> end = EndAt(shot, p, sinA)) {
      landing.end = *end;
      return landing;
    }
  }
}

std::optional<FlightEnd> FlightEndsAt(const Shot& shot, const ShellPoint& p) {
  return EndAt(shot, p, std::sin(Radians(shot.angleDeg)));
}

int32_t ShellColumn(const Shot& shot, double travelX) {
  return Column(shot.tankX, travelX, std::cos(Radians(shot.angleDeg)));
}

bool InHitZone(int32_t columnPx, int16_t tankX) {
  const auto left = static_cast<int16_t>(tankX - kHitHalfWidthPx);
  const auto right = static_cast<int16_t>(tankX + kHitHalfWidthPx);
  return left < columnPx && columnPx < right;
}
