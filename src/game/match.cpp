// SPDX-License-Identifier: GPL-2.0-or-later
// Match set-up and aiming. Values on the screen are erased by drawing them again in black, so
// every value is drawn and erased from the same unchanged state.

#include "game/match.h"

#include <string>
#include <string_view>

#include "game/aim_keys.h"
#include "game/course.h"
#include "game/duel.h"
#include "game/game_state.h"
#include "game/tank.h"
#include "game/text_places.h"
#include "game/texts.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/text.h"
#include "support/convert.h"
#include "support/tick_wait.h"

namespace {

constexpr uint8_t kEnter = 13;

// The three head-up values that change during a turn, in the colour already set.
void DrawAimValuesSpeedFirst() {
  OutTextXY(kHudValueColumnPx, 20, FormatReal(game.speed, 2, 1));
  OutTextXY(kHudValueColumnPx, 10, FormatInt(game.angle));
  OutTextXY(kHudValueColumnPx, 30, FormatInt(game.fuel));
}

void DrawAimValuesAngleFirst() {
  OutTextXY(kHudValueColumnPx, 10, FormatInt(game.angle));
  OutTextXY(kHudValueColumnPx, 20, FormatReal(game.speed, 2, 1));
  OutTextXY(kHudValueColumnPx, 30, FormatInt(game.fuel));
}

// A head-up label at its row, and its unit from the unit column on: one text, as the line's
// blanks draw nothing.
void DrawHudLabel(TextId label, std::string_view unit) {
  std::string line(Text(label));
  if (!unit.empty()) line.resize(kHudUnitColumn, ' ');
  OutTextXY(PlaceOf(label).x, PlaceOf(label).y, line + std::string(unit));
}

void ApplyAimKey(uint8_t key) {
  // KEPT(left-arrow-is-k): extended keys arrive as 0 and then their scan code, which acts as the
  // character of the same code: Left (75) is "K" and leaves the match.
  const Aim after =
      AimAfterKey({game.angle, game.speed, game.tankX, game.fuel}, key, game.movementAllowed);
  game.angle = after.angleDeg;
  game.speed = after.speed;
  game.tankX = after.tankX;
  game.fuel = after.fuel;
}

}  // namespace

void StartMatch() {
  game.keysFor = KeysFor::kNobody;
  game.players[1].fuel = game.fuel;
  game.players[2].fuel = game.fuel;
  game.players[1].angle = 45;
  game.players[2].angle = 135;
  game.speed = 20.0;
  game.players[1].speed = game.speed;
  game.players[2].speed = game.speed;
  Randomize();
  game.players[1].tankX = static_cast<int16_t>(Random(200) + 20);
  game.players[2].tankX = static_cast<int16_t>(Random(200) + 260);
  game.activePlayer = 1;
  game.hit = false;

  ClearDevice();
  SetColor(7);
  // KEPT(angle-label): the label says 0 to 90 degrees, although the angle runs from 0 to 180.
  DrawHudLabel(TextId::kHudAngle, kHudAngleUnit);
  DrawHudLabel(TextId::kHudSpeed, kHudSpeedUnit);
  DrawHudLabel(TextId::kHudFuel, {});
  DrawHudLabel(TextId::kHudGravity, kHudGravityUnit);
  SetColor(15);
  OutTextXY(kHudValueColumnPx, 40, FormatReal(game.gravity, 3, 1));
  OutTextXY(kHudValueColumnPx, 30, FormatInt(game.fuel));
  SetColor(2);
  Line(0, kGroundRow, 640, kGroundRow);
  DrawTank(game.players[1].tankX, Radians(game.players[1].angle), kPlayer1Colour);
  DrawTank(game.players[2].tankX, Radians(game.players[2].angle), kPlayer2Colour);

  // Drawn over itself without erasing: only the colour changes, about once a tick.
  const TextPlace& fight = PlaceOf(TextId::kMatchFight);
  for (game.blinkStep = 1; game.blinkStep <= kFightBlinkSteps; ++game.blinkStep) {
    SetTextJustify(kCenterText, kCenterText);
    SetTextStyle(kGothicFont, kHorizDir, 9);
    SetColor(Random(8) + 1);
    OutTextXY(fight.x, fight.y, Text(TextId::kMatchFight));
    WaitTicks(10);
  }
  game.blinkStep = kFightBlinkSteps;  // the loop's last pass, not one past it
  SetColor(0);
  OutTextXY(fight.x, fight.y, Text(TextId::kMatchFight));
  SetTextJustify(kLeftText, kCenterText);
  SetTextStyle(kDefaultFont, kHorizDir, 1);
}

AimEnd AimTurn() {
  game.keysFor = static_cast<KeysFor>(game.activePlayer);
  ++game.aimTurns;
  const PlayerState& saved = ActivePlayerRecord();
  game.angle = saved.angle;
  game.tankX = saved.tankX;
  game.speed = saved.speed;
  game.fuel = saved.fuel;
  DrawTank(game.players[2].tankX, Radians(game.players[2].angle), kPlayer2Colour);

  for (;;) {
    SetColor(15);
    DrawAimValuesSpeedFirst();
    DrawTank(game.tankX, Radians(game.angle), static_cast<int16_t>(ActiveColour()));
    game.lastKey = ReadKey();
    SetColor(0);
    DrawAimValuesAngleFirst();
    DrawTank(game.tankX, Radians(game.angle), 0);
    if (game.lastKey == 'k' || game.lastKey == 'K') return AimEnd::Leave;
    ApplyAimKey(game.lastKey);
    if (game.lastKey == kEnter) return AimEnd::Fire;
  }
}
