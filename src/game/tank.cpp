// Tank and explosion drawing. A tank is erased by drawing it again in colour 0.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/game_state.h"
#include "game/screens.h"
#include "platform/graph.h"
#include "platform/system.h"

namespace {

constexpr int kPivotRow = 451;
constexpr double kBarrelLength = 15.0;

// Truncation toward zero, as every real-to-coordinate conversion of the game.
int Trunc(double value) {
  return static_cast<int>(std::trunc(value));
}

// A ray's end point; the centre may lie at the very end of the 32-bit range.
int Offset(int32_t from, int by) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{from} + by, INT32_MIN, INT32_MAX));
}

}  // namespace

void DrawTank(int16_t centreX, double barrelAngle, int16_t colour) {
  SetColor(colour);
  SetFillStyle(kSolidFill, colour);
  Bar(centreX - 5, kPivotRow, centreX + 5, 455);
  Ellipse(centreX, 456, 0, 360, 10, 3);
  // The barrel is green whatever the body's colour, black only when the whole tank is erased.
  SetColor(colour == 0 ? 0 : 2);
  const double c = std::cos(barrelAngle), s = std::sin(barrelAngle);
  for (int sx = centreX - 1; sx <= centreX + 1; ++sx) {
    Line(sx, kPivotRow, Trunc(static_cast<double>(sx) + kBarrelLength * c),
         Trunc(kPivotRow - kBarrelLength * s));
  }
}

void DrawExplosion(int32_t x, int32_t y) {
  static constexpr int kRayColours[5] = {0, 12, 6, 14, 4};
  Randomize();
  const int rays = Random(10) + 10;
  for (int ray = 0; ray < rays; ++ray) {
    // Four draws per ray, in this order: colour, direction, horizontal and vertical length.
    SetColor(kRayColours[Random(5)]);
    const double a = Radians(10 * Random(18));
    const int dx = Trunc((Random(10) + 15) * std::cos(a));
    const int dy = Trunc((Random(10) + 15) * std::sin(a));
    Line(x, y, Offset(x, dx), Offset(y, -dy));
  }
}
