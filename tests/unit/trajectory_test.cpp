// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's path as a pure function: what it predicts is what the flight on the screen draws.

#include "game/trajectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace {

struct PathCase {
  Shot shot;
  FlightEnd end;
  int64_t steps;  // 0: not checked
  int32_t lastColumn, lastRow;
};

TEST(Trajectory, PathsEndLikeTheFlight) {
  const PathCase cases[] = {
      {{45, 20, 9.81, 100}, FlightEnd::Landed, 196, 166, 460},
      {{135, 20, 9.81, 400}, FlightEnd::Landed, 196, 333, 460},
      {{0, 20, 9.81, 100}, FlightEnd::Landed, 68, 142, 460},
      {{60, 30, 9.81, 100}, FlightEnd::Landed, 0, 198, 461},
      // Without gravity: off the screen, or at once for a speed shown as 0.0.
      {{0, 50, 0, 300}, FlightEnd::Stopped, 0, 640, 451},
      {{90, 20.1 - 20 * 1.0 - 0.1, 0, 300}, FlightEnd::Stopped, 1, 300, 436},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shot.angleDeg << " " << c.shot.speed);
    const ShellLanding landing = FollowShell(c.shot);
    EXPECT_EQ(landing.end, c.end);
    if (c.steps) {
      EXPECT_EQ(landing.steps, c.steps);
    }
    EXPECT_EQ(landing.last.columnPx, c.lastColumn);
    EXPECT_EQ(landing.last.rowPx, c.lastRow);
    EXPECT_EQ(ShellColumn(c.shot, landing.last.travelX), landing.last.columnPx);
  }
}

TEST(Trajectory, EachPointInOrderAndAStopWhenAsked) {
  const Shot shot{45, 20, 9.81, 100};
  std::vector<ShellPoint> points;
  const ShellLanding whole = FollowShell(shot, [&](const ShellPoint& p) {
    points.push_back(p);
    return true;
  });
  ASSERT_EQ(points.size(), 196u);
  EXPECT_EQ(points.front().columnPx, 110);
  EXPECT_EQ(points.front().rowPx, 441);
  EXPECT_EQ(points.back().columnPx, whole.last.columnPx);
  // The time is a sum of 0.02 steps, not a product: the game's inexact clock.
  double t = 0;
  for (const ShellPoint& p : points) {
    t = t + 0.02;
    ASSERT_EQ(p.flightTime, t);
  }
  int seen = 0;
  const ShellLanding cut = FollowShell(shot, [&](const ShellPoint&) { return ++seen < 10; });
  EXPECT_EQ(cut.end, FlightEnd::Abandoned);
  EXPECT_EQ(cut.steps, 10);
  EXPECT_EQ(cut.last.columnPx, points[9].columnPx);
}

// Seen point by point, as a recording sees the game's values at each step's wait: only the last
// point ends the flight, and the same way.
TEST(Trajectory, OnlyTheLastPointEndsTheFlight) {
  const Shot shots[] = {{45, 20, 9.81, 100}, {0, 20, 9.81, 100}, {170, 55.5, 3, 600},
                        {0, 50, 0, 300},     {90, 0, 0, 300},    {30, 999, -5, 20}};
  for (const Shot& shot : shots) {
    SCOPED_TRACE(testing::Message() << shot.angleDeg << " " << shot.speed << " " << shot.gravity);
    std::vector<std::optional<FlightEnd>> ends;
    const ShellLanding landing = FollowShell(shot, [&](const ShellPoint& p) {
      ends.push_back(FlightEndsAt(shot, p));
      return true;
    });
    ASSERT_EQ(static_cast<int64_t>(ends.size()), landing.steps);
    EXPECT_EQ(ends.back(), landing.end);
    ends.pop_back();
    EXPECT_EQ(std::count(ends.begin(), ends.end(), std::nullopt),
              static_cast<std::ptrdiff_t>(ends.size()));
  }
}

TEST(Trajectory, HitZoneUsesTheSixteenBitBounds) {
  struct ZoneCase {
    int32_t column;
    int16_t tankX;
    bool hit;
  };
  const ZoneCase cases[] = {
      {91, 100, false}, {92, 100, true},  {108, 100, true},          {109, 100, false},
      {-3, -11, true},  {-3, -12, false}, {32767, INT16_MAX, false},  // right bound wraps
  };
  for (const ZoneCase& c : cases) {
    EXPECT_EQ(InHitZone(c.column, c.tankX), c.hit) << c.column << " " << c.tankX;
  }
}

}  // namespace
