// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backend/screen_pixels.h"

#include "platform/internal/framebuffer.h"

// Returns the live framebuffer, not a copy, so later drawing shows through.
const uint8_t* ScreenPixels() {
  return FramebufferPixels();
}
