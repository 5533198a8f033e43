// SPDX-License-Identifier: GPL-2.0-or-later
// Random numbers as the game draws them: only the ranges matter to it.
#pragma once

// A whole number drawn evenly from 0 to n - 1 (0 when n <= 0).
int Random(int n);
// Seeds the generator from the backend's seed, the time of day in the real program.
void Randomize();
