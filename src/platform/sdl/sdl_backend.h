// The real window: SDL2 on X11 or Wayland.
#pragma once

#include <memory>

#include "platform/internal/backend.h"

// A backend for the desktop's display; its Open fails when there is no real display.
std::unique_ptr<Backend> MakeSdlBackend();
