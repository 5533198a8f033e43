// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sdl/window_icon.h"

#include <SDL.h>

#include "platform/sdl/window_icon_pixels.h"

void SetWindowIcon(SDL_Window* window) {
  // SDL reads the pixels only while it copies them into the window's property.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(kWindowIconArgb), kWindowIconSidePx, kWindowIconSidePx, 32,
      kWindowIconSidePx * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}
