// SPDX-License-Identifier: GPL-2.0-or-later
// What follows Enter: the shot, the hand-over to the other player, the hit test and the banner.
#pragma once

// The flight, the explosion, the hand-over, the hit test and, after a hit, the banner.
void EndTurn();
// Sets `hit` when the shell came down within 8 columns of either tank.
void CheckHit();
