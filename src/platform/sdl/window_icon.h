// SPDX-License-Identifier: GPL-2.0-or-later
// The tank of the desktop icons as the window's own icon, for task bars and Alt+Tab.
#pragma once

struct SDL_Window;

// Gives `window` the game's icon; a window that cannot take one keeps the desktop's default.
void SetWindowIcon(SDL_Window* window);
