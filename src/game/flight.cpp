// The end of a turn: the shell's flight point by point, the explosion, the hand-over and the hit
// test, and after a hit the banner.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/game_state.h"
#include "game/screens.h"
#include "platform/graph.h"
#include "platform/kam.h"
#include "platform/system.h"
#include "support/convert.h"
#include "support/tick_wait.h"

namespace {

constexpr int kPivotRow = 451;
constexpr double kBarrelLength = 15.0;
constexpr double kStepSeconds = 0.02;
constexpr double kLandingMargin = 9.0;  // below the pivot row: the ground line
constexpr int kHitHalfWidth = 9;
constexpr int kShellColour = 14;
constexpr double kSpeedShownAsZero = 0.05;  // FormatReal(speed, 2, 1) gives "0.0" below it

// Truncation toward zero to 32 bits. Beyond that range (an extreme speed under a small gravity)
// a plain conversion is undefined; the position saturates instead, far off the screen either way.
int32_t Trunc32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::clamp(std::trunc(value), kMin, kMax));
}

int32_t Saturate32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int ActiveColour() {
  return game.activePlayer == 1 ? kPlayer1Colour : kPlayer2Colour;
}

bool OffScreen(int32_t x, int32_t y) {
  return x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight;
}

void ShowBanner() {
  SetTextJustify(kCenterText, kCenterText);
  SetTextStyle(kGothicFont, kHorizDir, 9);
  SetColor(14);
  OutTextXY(320, 240, Kam("Zásah"));
  WaitTicks(3000);
}

}  // namespace

bool FlyShot() {
  game.travelX = 0.0;
  game.travelY = 0.0;
  game.flightTime = 0.0;
  const double a = Radians(game.angle);
  const double cosA = std::cos(a), sinA = std::sin(a);
  const int traceColour = game.traceStays ? 8 : 0;
  for (;;) {
    // The previous point, in the first step the last point of the shot before.
    PutPixel(game.shellX, game.shellY, traceColour);
    game.flightTime = game.flightTime + kStepSeconds;
    game.travelX = (game.speed * game.flightTime) * cosA;
    game.travelY = (game.speed * game.flightTime) * sinA -
                   ((0.5 * game.gravity) * game.flightTime) * game.flightTime;
    game.shellX = Trunc32((game.tankX + game.travelX) + kBarrelLength * cosA);
    game.shellY =
        Saturate32(int64_t{kPivotRow} - Trunc32(kBarrelLength * sinA) - Trunc32(game.travelY));
    // The record keeps the low 16 bits, as it always did; drawing uses the whole position, so a
    // shell far off the screen can no longer light a ghost pixel on it.
    game.pointX = static_cast<int16_t>(game.shellX);
    game.pointY = static_cast<int16_t>(game.shellY);
    PutPixel(game.shellX, game.shellY, kShellColour);
    SetColor(Random(8) + 1);
    OutTextXY(580, 10, Kam("Cekej"));
    Delay(static_cast<unsigned>(std::max<int>(game.stepDelayMs, 0)));
    if (game.travelY < (0 - kBarrelLength * sinA) - kLandingMargin) return true;
    // Without gravity nothing comes down: a shell that left the screen, or cannot move, would fly
    // for ever. It ends there, as a miss. A speed that shows as 0.0 counts as standing still: steps
    // of 0.1 leave a residue such as 1.4e-15 m/s, which would take ages to leave the screen.
    if (game.gravity <= 0.0 &&
        (game.speed < kSpeedShownAsZero || OffScreen(game.shellX, game.shellY)))
      return false;
  }
}

void CheckHit() {
  const double a = Radians(game.angle);
  const int32_t impactX = Trunc32((game.tankX + game.travelX) + kBarrelLength * std::cos(a));
  for (int k = 1; k <= 2; ++k) {
    // The bounds are 16-bit values, compared with the 32-bit column.
    const auto left = static_cast<int16_t>(game.players[k].tankX - kHitHalfWidth);
    const auto right = static_cast<int16_t>(game.players[k].tankX + kHitHalfWidth);
    if (left < impactX && impactX < right) {
      game.hit = true;
      return;
    }
  }
}

void EndTurn() {
  DrawTank(game.tankX, Radians(game.angle), static_cast<int16_t>(ActiveColour()));
  SetColor(15);
  OutTextXY(90, 10, FormatInt(game.angle));
  OutTextXY(90, 20, FormatReal(game.speed, 2, 1));
  OutTextXY(90, 30, FormatInt(game.fuel));

  const bool landed = FlyShot();
  DrawExplosion(game.shellX, game.shellY);

  SetFillStyle(kSolidFill, 0);
  Bar(90, 5, 128, 33);
  Bar(580, 5, 640, 15);

  PlayerState& shooter = game.players[game.activePlayer == 1 ? 1 : 2];
  shooter.angle = game.angle;
  shooter.tankX = game.tankX;
  shooter.speed = game.speed;
  shooter.fuel = game.fuel;
  game.activePlayer = game.activePlayer == 1 ? 2 : 1;

  if (landed) CheckHit();
  if (game.hit) ShowBanner();
}
