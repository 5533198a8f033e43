// The end of a turn: the shell's flight point by point, the explosion, the hand-over and the hit
// test, and after a hit the banner.

#include <algorithm>
#include <cstdint>

#include "game/game_state.h"
#include "game/screens.h"
#include "game/trajectory.h"
#include "platform/graph.h"
#include "platform/kam.h"
#include "platform/system.h"
#include "support/convert.h"
#include "support/tick_wait.h"

namespace {

constexpr int kShellColour = 14;

int ActiveColour() {
  return game.activePlayer == 1 ? kPlayer1Colour : kPlayer2Colour;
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
  const int traceColour = game.traceStays ? 8 : 0;
  const Shot shot{game.angle, game.speed, game.gravity, game.tankX};
  const ShellLanding landing = FollowShell(shot, [traceColour](const ShellPoint& p) {
    // The previous point, in the first step the last point of the shot before.
    PutPixel(game.shellX, game.shellY, traceColour);
    game.flightTime = p.flightTime;
    game.travelX = p.travelX;
    game.travelY = p.travelY;
    game.shellX = p.columnPx;
    game.shellY = p.rowPx;
    // The record keeps the low 16 bits, as it always did; drawing uses the whole position, so a
    // shell far off the screen can no longer light a ghost pixel on it.
    game.pointX = static_cast<int16_t>(game.shellX);
    game.pointY = static_cast<int16_t>(game.shellY);
    PutPixel(game.shellX, game.shellY, kShellColour);
    SetColor(Random(8) + 1);
    OutTextXY(580, 10, Kam("Cekej"));
    Delay(static_cast<unsigned>(std::max<int>(game.stepDelayMs, 0)));
    return true;
  });
  return landing.end == FlightEnd::Landed;
}

void CheckHit() {
  const int32_t impactX =
      ShellColumn({game.angle, game.speed, game.gravity, game.tankX}, game.travelX);
  for (int k = 1; k <= 2; ++k) {
    if (InHitZone(impactX, game.players[k].tankX)) {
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
