// SPDX-License-Identifier: GPL-2.0-or-later
// A tank is erased by drawing it again in colour 0.

#include "game/tank.h"

#include <cmath>

#include "game/duel.h"
#include "platform/graph.h"

void DrawTank(int16_t centreX, double barrelAngleRad, int16_t colour) {
  SetColor(colour);
  SetFillStyle(kSolidFill, colour);
  Bar(centreX - 5, kPivotRow, centreX + 5, 455);
  Ellipse(centreX, 456, 0, 360, 10, 3);
  // The barrel is green whatever the body's colour, black only when the whole tank is erased.
  SetColor(colour == 0 ? 0 : 2);
  const double c = std::cos(barrelAngleRad), s = std::sin(barrelAngleRad);
  for (int sx = centreX - 1; sx <= centreX + 1; ++sx) {
    Line(sx, kPivotRow, Trunc(static_cast<double>(sx) + kBarrelLengthPx * c),
         Trunc(kPivotRow - kBarrelLengthPx * s));
  }
}
