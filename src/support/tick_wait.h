// SPDX-License-Identifier: GPL-2.0-or-later
// Waits measured on the clock-tick counter.
#pragma once

#include <cstdint>

// Holds the program for `ms` milliseconds in whole ticks of the 18.2 Hz counter: returns at the
// first tick at which the count reaches start + ms * 0.01821; 0 returns at once. Sleeps straight
// to that tick, and a wait across midnight, when the counter starts again from 0, still lasts its
// length.
void WaitTicks(uint16_t ms);
