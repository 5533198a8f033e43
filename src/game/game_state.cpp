// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/game_state.h"

GameState game;
