// SPDX-License-Identifier: GPL-2.0-or-later
// Whose keys the game reads, for the game's state record and for the view of its course.
#pragma once

#include <cstdint>

// Whose keys the game reads: the menu's (its fields and the information screen included), one
// player's while aiming, or nobody's (the title, the "Fight" blink, a flight, the banner).
enum class KeysFor : uint8_t { kNobody = 0, kPlayer1 = 1, kPlayer2 = 2, kMenu = 3 };
