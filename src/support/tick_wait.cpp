// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/tick_wait.h"

#include <cmath>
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
  // The wait ends at the first count, carried on past midnight when the counter starts again from
  // 0, that reaches the target. Nothing can happen to the count before then, so the program
  // sleeps straight to the start of that tick instead of waking at each one.
  const auto endTicks = static_cast<uint64_t>(std::ceil(targetTicks));
  if (endTicks <= startTicks) return;
  WaitForTicksAfter(startTicks, static_cast<uint32_t>(endTicks - startTicks));
}
