// SPDX-License-Identifier: GPL-2.0-or-later
// Where the BIOS clock-tick counter steps on, found as any caller could find it: by reading
// ReadTickCounter() on headless machines started at chosen times of day. Each reading installs a
// machine of its own, so call these only while no other backend is installed.
#pragma once

#include <cstdint>

#include "platform/backend/backend_scope.h"
#include "platform/clock.h"
#include "scripted_backend.h"

inline constexpr TimeNs kNsPerSecond = 1'000'000'000;
inline constexpr TimeNs kNsPerDay = 86400 * kNsPerSecond;

// The counter as a program started at `timeOfDayNs` reads it at once.
inline uint32_t CounterAt(TimeNs timeOfDayNs) {
  ScriptedBackend probe(timeOfDayNs);
  const BackendScope scope(probe);
  return ReadTickCounter();
}

// The first instant after `timeOfDayNs` at which the counter reads something else. A tick is far
// shorter than a second, so within a second the counter has moved on and stays moved on.
inline TimeNs NextCounterStep(TimeNs timeOfDayNs) {
  const uint32_t before = CounterAt(timeOfDayNs);
  TimeNs same = timeOfDayNs, moved = timeOfDayNs + kNsPerSecond;
  while (moved - same > 1) {
    const TimeNs middle = same + (moved - same) / 2;
    (CounterAt(middle) == before ? same : moved) = middle;
  }
  return moved;
}

// The first instant of the day at which the counter reads `tick` (below kTicksPerDay): within a
// day the counter only grows.
inline TimeNs CounterReaches(uint32_t tick) {
  if (tick == 0) return 0;
  TimeNs below = 0, reached = kNsPerDay - 1;
  while (reached - below > 1) {
    const TimeNs middle = below + (reached - below) / 2;
    (CounterAt(middle) < tick ? below : reached) = middle;
  }
  return reached;
}
