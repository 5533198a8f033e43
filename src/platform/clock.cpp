// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/clock.h"

#include "platform/internal/installed_backend.h"
#include "platform/internal/tick_clock.h"
#include "platform/internal/wait_loop.h"

namespace {

constexpr TimeNs kNsPerMs = 1'000'000;

}  // namespace

void Delay(unsigned ms) {
  WaitUntil(InstalledBackend().Now() + static_cast<TimeNs>(ms) * kNsPerMs, false, WaitEnd::kNear);
}

uint32_t ReadTickCounter() {
  return static_cast<uint32_t>(TicksSinceOrigin(InstalledBackend().Now()) % kTicksPerDay);
}

void WaitForTicksAfter(uint32_t fromTicks, uint32_t ticks) {
  // The latest count since the origin that read `fromTicks`: the reading was taken before now,
  // at most a day ago.
  const int64_t nowTicks = TicksSinceOrigin(InstalledBackend().Now());
  const int64_t sinceReading = (nowTicks % kTicksPerDay - fromTicks + kTicksPerDay) % kTicksPerDay;
  WaitUntil(TickStartNs(nowTicks - sinceReading + ticks));
}
