// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's path as one pure function: from the angle, speed and gravity of a shot and the
// shooter's column to every point the flight draws and where it comes down. The flight on the
// screen and anything that predicts a shot both follow it, so both share the game's arithmetic to
// the last bit, its inexact steps of 0.02 s included.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

struct Shot {
  int16_t angleDeg = 0;  // as the game holds it: whole degrees, 0 right, 90 up, 180 left
  double speed = 0.0;    // m/s
  double gravity = 0.0;  // m/s^2
  int16_t tankX = 0;     // the shooter's centre column
};

// One point of the flight, with the values the game keeps of it.
struct ShellPoint {
  double flightTime = 0.0;  // seconds since the shot
  double travelX = 0.0;     // offset from the barrel tip, right positive
  double travelY = 0.0;     // upwards positive
  int32_t columnPx = 0;     // where the point is drawn
  int32_t rowPx = 0;
};

enum class FlightEnd {
  Landed,     // came down below the ground line at the last point's column
  Stopped,    // without gravity: left the screen or stands still; a miss
  Abandoned,  // the caller stopped following it
};

struct ShellLanding {
  FlightEnd end = FlightEnd::Abandoned;
  ShellPoint last;  // the last point drawn: for a landed shell, its column is the impact column
  int64_t steps = 0;
};

// Follows the shell from the barrel tip: calls `eachPoint` with every point the flight draws, in
// order; it returns false to stop following. Without `eachPoint` the whole flight is followed.
ShellLanding FollowShell(const Shot& shot,
                         const std::function<bool(const ShellPoint&)>& eachPoint = nullptr);

// How the flight of `shot` ends with `p`, the point it has just drawn; nullopt when it goes on.
// What FollowShell decides after each point, for whoever sees only the point (the game's values).
std::optional<FlightEnd> FlightEndsAt(const Shot& shot, const ShellPoint& p);

// The column a shell at `travelX` stands on, as the flight and the hit test both compute it.
int32_t ShellColumn(const Shot& shot, double travelX);

// The hit zone: a shell coming down at `columnPx` hits a tank centred at `tankX` strictly within
// kHitHalfWidthPx columns of it. The bounds are the game's 16-bit values, compared with the 32-bit
// column.
constexpr int kHitHalfWidthPx = 9;
bool InHitZone(int32_t columnPx, int16_t tankX);
