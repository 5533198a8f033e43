// The program: start-up, the title, then menu and matches until the player quits.
#pragma once

#include "platform/backend.h"

// Runs the whole program on `backend` from a zeroed GameState; returns the exit code (0 quit from
// the menu, 1 no display, 255 Ctrl+Break or a signal, 0 window closed).
int RunProgram(Backend& backend);
