// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a turn: the values drawn once more, the shot, the explosion, the hand-over and the
// hit test, and after a hit the banner.

#include "game/turn_end.h"

#include <cstdint>

#include "game/duel.h"
#include "game/explosion.h"
#include "game/flight.h"
#include "game/game_state.h"
#include "game/tank.h"
#include "game/text_places.h"
#include "game/texts.h"
#include "game/trajectory.h"
#include "platform/graph.h"
#include "platform/text.h"
#include "support/convert.h"
#include "support/tick_wait.h"

namespace {

// Plays a turn from the last aim to the hand-over, with its values passed through the shared
// `game` state. EndTurn redraws the shooter's values, runs the flight and the explosion, and
// stores the aim in the shooter's record before switching players. CheckHit may then set
// `game.hit`, which decides whether the banner is shown.
void ShowBanner() {
  SetTextJustify(kCenterText, kCenterText);
  SetTextStyle(kGothicFont, kHorizDir, 9);
  SetColor(14);
  const TextPlace& banner = PlaceOf(TextId::kHitBanner);
  OutTextXY(banner.x, banner.y, Text(TextId::kHitBanner));
  WaitTicks(3000);
}

}  // namespace

void CheckHit() {
  const int32_t impactX =
      ShellColumn({game.angle, game.speed, game.gravity, game.tankX}, game.travelX);
  // The shooter's own tank counts too; one centred at 100 is hit by columns 92 to 108.
  for (int k = 1; k <= 2; ++k) {
    if (InHitZone(impactX, game.players[k].tankX)) {
      game.hit = true;
      return;
    }
  }
}

void EndTurn() {
  game.keysFor = KeysFor::kNobody;
  DrawTank(game.tankX, Radians(game.angle), static_cast<int16_t>(ActiveColour()));
  SetColor(15);
  OutTextXY(kHudValueColumnPx, 10, FormatInt(game.angle));
  OutTextXY(kHudValueColumnPx, 20, FormatReal(game.speed, 2, 1));
  OutTextXY(kHudValueColumnPx, 30, FormatInt(game.fuel));

  const bool landed = FlyShot();
  DrawExplosion(game.shellX, game.shellY);

  SetFillStyle(kSolidFill, 0);
  // Rows 5 to 33 cover the values drawn at 10, 20 and 30, while the gravity at 40 stays.
  Bar(kHudValueColumnPx, 5, 128, 33);
  Bar(580, 5, 640, 15);

  // Must come before the switch of activePlayer, or the values would land in the other player's
  // record.
  PlayerState& shooter = ActivePlayerRecord();
  shooter.angle = game.angle;
  shooter.tankX = game.tankX;
  shooter.speed = game.speed;
  shooter.fuel = game.fuel;
  game.activePlayer = game.activePlayer == 1 ? 2 : 1;

  if (landed) CheckHit();
  if (game.hit) ShowBanner();
}
