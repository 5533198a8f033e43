// SPDX-License-Identifier: GPL-2.0-or-later
// Time as the game's old environment gave it: millisecond delays and the BIOS clock-tick counter.
#pragma once

#include <cstdint>

// Waits `ms` milliseconds, sleeping; the window stays responsive. 0 returns at once.
void Delay(unsigned ms);

// The BIOS clock-tick counter: ticks since midnight, one every 65536/1193182 s.
constexpr uint32_t kTicksPerDay = 1573040;  // the counter runs 0..1573039, then starts again
uint32_t ReadTickCounter();
// Sleeps until the counter, read as `fromTicks` and carried on past midnight, has counted `ticks`
// more (or a quit request ends the program): one sleep to the start of that tick, none between.
void WaitForTicksAfter(uint32_t fromTicks, uint32_t ticks);
