// SPDX-License-Identifier: GPL-2.0-or-later
// A match's start and one player's aiming.
#pragma once

// Starting values, the playing screen and the "Fight" blink.
void StartMatch();

enum class AimEnd { Fire, Leave };
// One player's aiming, from the turn start to Enter (Fire) or the quit key (Leave).
AimEnd AimTurn();
