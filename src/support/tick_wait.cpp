#include "support/tick_wait.h"

#include <cstdint>

#include "platform/clock.h"

namespace {

constexpr double kTicksPerMs = 0.01821;

}  // namespace

void WaitTicks(uint16_t ms) {
  // Each reading is one 32-bit value handed over by the platform, so it is consistent by
  // construction: no halves of two different counts can meet in it.
  const uint32_t startTicks = ReadTickCounter();
  const double targetTicks =
      static_cast<double>(ms) * kTicksPerMs + static_cast<double>(startTicks);
  // The counter starts again from 0 at midnight; the count is carried on past kTicksPerDay so a
  // target beyond the end of the day is still reached.
  uint64_t dayOffsetTicks = 0;
  uint32_t previousTicks = startTicks;
  for (;;) {
    const uint32_t ticks = ReadTickCounter();
    if (ticks < previousTicks) dayOffsetTicks += kTicksPerDay;
    previousTicks = ticks;
    if (static_cast<double>(dayOffsetTicks + ticks) >= targetTicks) return;
    // The count can only change at the next tick: sleep until then instead of polling.
    WaitForNextTick();
  }
}
