// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard as a DOS program reads it: one queue of PC keystrokes (character code, scan
// code), filled from the backend and drained by ReadKey and KeyPressed.
#pragma once

#include <cstdint>

#include "platform/pc_key.h"

// Waits for a key and returns its character code; a key without a character comes as 0 and,
// on the next call, its scan code.
uint8_t ReadKey();
// True when ReadKey would return at once; takes nothing.
bool KeyPressed();
// Sleeps until a keystroke is waiting and takes nothing: what a DOS program's KeyPressed loop did,
// without spinning.
void WaitForKeystroke();
