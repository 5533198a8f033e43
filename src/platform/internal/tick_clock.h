// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS clock-tick counter on the backend's clock: one tick every 65536/1193182 s, counted from
// the midnight before the backend was installed.
#pragma once

#include <cstdint>

#include "platform/backend/backend.h"

// The counter's origin: backend time `nowNs` is `timeOfDayNs` after midnight.
void ResetTickClock(TimeNs nowNs, TimeNs timeOfDayNs);
// Ticks since the origin at backend time `nowNs`, not wrapped at the end of the day.
int64_t TicksSinceOrigin(TimeNs nowNs);
// Backend time of the first nanosecond of tick number `tick` since the origin.
TimeNs TickStartNs(int64_t tick);
