// SPDX-License-Identifier: GPL-2.0-or-later
// The Wayland connection beneath SDL, when SDL runs on Wayland: enough of it to sleep on it as on
// X11, until the compositor sends something, a signal comes or the deadline; SDL's own wait would
// neither wake for a signal nor end between two of its milliseconds.
#pragma once

struct wl_display;

namespace wayland {

class Connection {
 public:
  explicit Connection(wl_display* display) : display_(display) {}

  // The connection's descriptor, readable when the compositor sent something.
  int Descriptor() const;
  // Before a sleep on the descriptor: sends what SDL's requests left unsent. False when events
  // were read already and wait to be dispatched, which the descriptor does not announce again:
  // SDL's pump takes them instead. After true, EndSleep must follow the sleep.
  bool BeginSleep();
  void EndSleep();

 private:
  wl_display* display_ = nullptr;
};

}  // namespace wayland
