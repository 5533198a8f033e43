// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's flight point by point: each step erases the point before (or leaves it grey as the
// trace), plots the next one and waits the step delay. The path itself is the trajectory's.

#include "game/flight.h"

#include <algorithm>
#include <cstdint>

#include "game/game_state.h"
#include "game/text_places.h"
#include "game/texts.h"
#include "game/trajectory.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/random.h"
#include "platform/text.h"

namespace {

constexpr int kShellColour = 14;

}  // namespace

bool FlyShot() {
  game.travelX = 0.0;
  game.travelY = 0.0;
  game.flightTime = 0.0;
  const int traceColour = game.traceStays ? 8 : 0;
  const Shot shot{game.angle, game.speed, game.gravity, game.tankX};
  const ShellLanding landing = FollowShell(shot, [traceColour](const ShellPoint& p) {
    // KEPT(black-trace): the previous point, in the first step the last point of the shot before; a
    // black trace pixel punches a hole where it crosses the ground line or a tank.
    PutPixel(game.shellX, game.shellY, traceColour);
    game.flightTime = p.flightTime;
    game.travelX = p.travelX;
    game.travelY = p.travelY;
    game.shellX = p.columnPx;
    game.shellY = p.rowPx;
    // MENDED(far-off-shells): the record keeps the low 16 bits, as it always did; drawing uses the
    // whole position, so a shell far off the screen can no longer light a ghost pixel on it.
    game.pointX = static_cast<int16_t>(game.shellX);
    game.pointY = static_cast<int16_t>(game.shellY);
    PutPixel(game.shellX, game.shellY, kShellColour);
    SetColor(Random(8) + 1);
    OutTextXY(PlaceOf(TextId::kFlightWait).x, PlaceOf(TextId::kFlightWait).y,
              Text(TextId::kFlightWait));
    Delay(static_cast<unsigned>(std::max<int>(game.stepDelayMs, 0)));
    return true;
  });
  return landing.end == FlightEnd::Landed;
}
