// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/internal/tick_clock.h"

namespace {

// The PC's timer: 1193182 Hz divided by 65536.
constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kTimerDivisor = 65536;
constexpr int64_t kNsPerSecond = 1'000'000'000;

TimeNs originNowNs = 0;        // backend time when the backend was installed
TimeNs originTimeOfDayNs = 0;  // the time of day at that moment

}  // namespace

void ResetTickClock(TimeNs nowNs, TimeNs timeOfDayNs) {
  originNowNs = nowNs;
  originTimeOfDayNs = timeOfDayNs;
}

int64_t TicksSinceOrigin(TimeNs nowNs) {
  const auto ns = static_cast<__int128>(originTimeOfDayNs + (nowNs - originNowNs));
  return static_cast<int64_t>(ns * kTimerHz / (kTimerDivisor * kNsPerSecond));
}

TimeNs TickStartNs(int64_t tick) {
  const auto num = static_cast<__int128>(tick) * kTimerDivisor * kNsPerSecond;
  const auto ns = static_cast<TimeNs>((num + kTimerHz - 1) / kTimerHz);
  return ns - originTimeOfDayNs + originNowNs;
}
