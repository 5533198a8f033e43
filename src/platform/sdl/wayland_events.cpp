// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/wayland_events.h"

#include <wayland-client.h>

namespace wayland {

int Connection::Descriptor() const {
  return wl_display_get_fd(display_);
}

bool Connection::BeginSleep() {
  // The reading is SDL's: the program only announces that it may read, to learn whether events
  // wait already, and withdraws once it wakes, so that SDL's pump reads and dispatches.
  if (wl_display_prepare_read(display_) != 0) return false;
  wl_display_flush(display_);
  return true;
}

void Connection::EndSleep() {
  wl_display_cancel_read(display_);
}

}  // namespace wayland
