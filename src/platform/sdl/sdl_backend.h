// SPDX-License-Identifier: GPL-2.0-or-later
// The real window: SDL2 on X11 or Wayland.
#pragma once

#include <memory>

#include "platform/backend/backend.h"

// How the window starts.
struct WindowSettings {
  bool fullscreen = false;
  int scale = 0;  // times 640x480; 0: the largest whole number that fits the desktop
};

// A backend for the desktop's display; its Open fails when there is no real display.
std::unique_ptr<Backend> MakeSdlBackend(WindowSettings settings = {});
