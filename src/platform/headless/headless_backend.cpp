// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/headless_backend.h"

#include <algorithm>

#include "platform/backend/quit_signals.h"
#include "platform/exit_codes.h"

// Waiting costs no real time: a wait either requests a quit or moves the virtual clock to its
// deadline.
HeadlessBackend::HeadlessBackend(TimeNs timeOfDayNs) : timeOfDay_(timeOfDayNs) {}

void HeadlessBackend::RunClockTo(TimeNs ns) {
  now_ = std::max(now_, ns);
}

void HeadlessBackend::WaitEvents(TimeNs deadline, InputSink& input) {
  // Tested before the clock moves, as kForever would otherwise become the current time.
  if (deadline == kForever || TakeQuitSignal()) {
    input.Quit(kExitBreak);
    return;
  }
  RunClockTo(deadline);
}
