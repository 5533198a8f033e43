// SPDX-License-Identifier: GPL-2.0-or-later
// The information screen: the key map and the credits.
#pragma once

// Shown until a key is waiting; the key is left for the menu.
void ShowInfoScreen();
