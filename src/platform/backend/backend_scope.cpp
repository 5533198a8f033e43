// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backend/backend_scope.h"

#include "platform/internal/installed_backend.h"
#include "platform/internal/keyboard_buffer.h"
#include "platform/internal/tick_clock.h"
#include "platform/internal/wait_loop.h"

// Makes the backend current, then restarts keyboard buffer, tick clock and wait loop; the
// destructor resets none of these three.
BackendScope::BackendScope(Backend& backend) {
  SetInstalledBackend(&backend);
  TheKeyboardBuffer() = KeyboardBuffer{};
  // Read once so that the tick clock and wait loop start from the same instant.
  const TimeNs now = backend.Now();
  ResetTickClock(now, backend.TimeOfDay());
  ResetWaitLoop(now, backend.FramePeriod());
}

BackendScope::~BackendScope() {
  SetInstalledBackend(nullptr);
}
