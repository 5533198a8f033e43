// The shell's flight point by point: each step erases the point before (or leaves it grey as the
// trace), plots the next one and waits the step delay.

#include "game/flight.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/duel.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/kamenicky.h"
#include "platform/random.h"
#include "platform/text.h"

namespace {

constexpr double kStepSeconds = 0.02;
constexpr double kLandingMarginPx = 9.0;  // below the pivot row: the ground line
constexpr int kShellColour = 14;
constexpr double kSpeedShownAsZero = 0.05;  // FormatReal(speed, 2, 1) gives "0.0" below it

bool OffScreen(int32_t x, int32_t y) {
  return x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight;
}

}  // namespace

bool FlyShot() {
  game.travelX = 0.0;
  game.travelY = 0.0;
  game.flightTime = 0.0;
  const double angleRad = Radians(game.angle);
  const double cosA = std::cos(angleRad), sinA = std::sin(angleRad);
  const int traceColour = game.traceStays ? 8 : 0;
  for (;;) {
    // KEPT(black-trace): the previous point, in the first step the last point of the shot before; a
    // black trace pixel punches a hole where it crosses the ground line or a tank.
    PutPixel(game.shellX, game.shellY, traceColour);
    game.flightTime = game.flightTime + kStepSeconds;
    game.travelX = (game.speed * game.flightTime) * cosA;
    game.travelY = (game.speed * game.flightTime) * sinA -
                   ((0.5 * game.gravity) * game.flightTime) * game.flightTime;
    game.shellX = Trunc32((game.tankX + game.travelX) + kBarrelLengthPx * cosA);
    game.shellY =
        Saturate32(int64_t{kPivotRow} - Trunc32(kBarrelLengthPx * sinA) - Trunc32(game.travelY));
    // MENDED(far-off-shells): the record keeps the low 16 bits, as it always did; drawing uses the
    // whole position, so a shell far off the screen can no longer light a ghost pixel on it.
    game.pointX = static_cast<int16_t>(game.shellX);
    game.pointY = static_cast<int16_t>(game.shellY);
    PutPixel(game.shellX, game.shellY, kShellColour);
    SetColor(Random(8) + 1);
    OutTextXY(580, 10, Kam("Cekej"));
    Delay(static_cast<unsigned>(std::max<int>(game.stepDelayMs, 0)));
    if (game.travelY < (0 - kBarrelLengthPx * sinA) - kLandingMarginPx) return true;
    // MENDED(gravity-0): without gravity nothing comes down: a shell that left the screen, or
    // cannot move, would fly for ever. It ends there, as a miss. A speed that shows as 0.0 counts
    // as standing still: steps of 0.1 leave a residue such as 1.4e-15 m/s, which would take ages to
    // leave the screen.
    if (game.gravity <= 0.0 &&
        (game.speed < kSpeedShownAsZero || OffScreen(game.shellX, game.shellY)))
      return false;
  }
}
