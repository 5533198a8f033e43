// SPDX-License-Identifier: GPL-2.0-or-later
// A tank: body, tracks and a three-line barrel.
#pragma once

#include <cstdint>

// One tank with its barrel at `barrelAngleRad`; colour 0 erases it.
void DrawTank(int16_t centreX, double barrelAngleRad, int16_t colour);
