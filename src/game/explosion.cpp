// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/explosion.h"

#include <cmath>

#include "game/duel.h"
#include "game/game_state.h"
#include "platform/graph.h"
#include "platform/random.h"

void DrawExplosion(int32_t x, int32_t y) {
  static constexpr int kRayColours[5] = {0, 12, 6, 14, 4};
  Randomize();
  const int rays = Random(10) + 10;
  for (int ray = 0; ray < rays; ++ray) {
    // Four draws per ray, in this order: colour, direction, horizontal and vertical length.
    SetColor(kRayColours[Random(5)]);
    const double rayAngleRad = Radians(10 * Random(18));
    const int dx = Trunc((Random(10) + 15) * std::cos(rayAngleRad));
    const int dy = Trunc((Random(10) + 15) * std::sin(rayAngleRad));
    // A ray's end point; the centre may lie at the very end of the 32-bit range.
    Line(x, y, Saturate32(int64_t{x} + dx), Saturate32(int64_t{y} - dy));
  }
}
