// SPDX-License-Identifier: GPL-2.0-or-later
// The framebuffer: the 640x480 colour indices the game draws into, and which of their rows and
// columns changed since the frame presented last. It owns the pixels and calls nobody.
#pragma once

#include <cstdint>

#include "platform/backend/backend.h"

// Sets one pixel to `colour` (0-15), clipped to the screen.
void PlotPixel(int x, int y, int colour);
// Bresenham line in `colour`, both end points drawn, each pixel clipped on its own.
void PlotLine(int x1, int y1, int x2, int y2, int colour);
// Every pixel to `colour`.
void FillFramebuffer(int colour);
// The colour index at (x, y); 0 outside the screen.
int PixelAt(int x, int y);

// The pixels, kScreenWidth * kScreenHeight row by row.
const uint8_t* FramebufferPixels();
// True when anything was drawn since the last ForgetFrameChanges.
bool FrameChanged();
// The pixels with the changes since the last ForgetFrameChanges.
Frame CurrentFrame();
// The frame was presented: nothing has changed since.
void ForgetFrameChanges();
